// The one order of labels and rows, in trees and lists alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnel {

// Case-insensitive first, then by code unit, so the order is total and the same everywhere.
// A space sorts before any letter or digit, so " Attr" labels lead their siblings.
int compareLabels(std::u16string_view a, std::u16string_view b) noexcept;

// The folding the order uses: the letters of ASCII and Latin-1 to lower case, whatever the
// process locale.
constexpr char16_t foldLabelUnit(char16_t c) noexcept {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<char16_t>(c + 0x20);
    }
    return c;
}

// Eight folded units of a label from `from` on, packed so that two keys order as their labels
// do wherever the labels differ in those units; labels alike that far need compareLabels.
struct LabelKey {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    friend bool operator==(LabelKey a, LabelKey b) noexcept {
        return a.head == b.head && a.tail == b.tail;
    }
    friend bool operator!=(LabelKey a, LabelKey b) noexcept { return !(a == b); }
    friend bool operator<(LabelKey a, LabelKey b) noexcept {
        return a.head != b.head ? a.head < b.head : a.tail < b.tail;
    }
};
LabelKey labelKeyAt(std::u16string_view label, std::size_t from) noexcept;

// How much of `shared` units, at most, `label` has in common with `first`: folded over all
// labels of a batch, the prefix they share, which decides nothing of their order.
std::size_t sharedPrefix(std::u16string_view first, std::u16string_view label,
                         std::size_t shared) noexcept;

struct LabelLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
        return compareLabels(a, b) < 0;
    }
};

} // namespace tarnel
