/*
 * Labels are ordered by folded units, then length, then raw units; labelKeyAt packs those folded
 * units into integers, so a sort needs compareLabels only where keys tie.
 */
#include "LabelOrder.h"

#include <algorithm>

namespace tarnel {

int compareLabels(std::u16string_view a, std::u16string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t x = foldLabelUnit(a[i]);
        const char16_t y = foldLabelUnit(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // Reached only when the folded labels are equal: "Ab" against "ab" gives -1, as 0x41 is below
    // 0x61.
    const int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

LabelKey labelKeyAt(std::u16string_view label, std::size_t from) noexcept {
    LabelKey key;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = from + i;
        // Zero past the end puts "ab" before "abc", as compareLabels does.
        const std::uint64_t unit = at < label.size() ? foldLabelUnit(label[at]) : 0u;
        std::uint64_t& half = i < 4 ? key.head : key.tail;
        // The earliest unit ends in the highest bits, so comparing integers compares units in
        // order.
        half = (half << 16) | unit;
    }
    return key;
}

std::size_t sharedPrefix(std::u16string_view first, std::u16string_view label,
                         std::size_t shared) noexcept {
    shared = std::min(shared, label.size());
    while (shared > 0 && label.compare(0, shared, first, 0, shared) != 0) {
        --shared;
    }
    return shared;
}

} // namespace tarnel
