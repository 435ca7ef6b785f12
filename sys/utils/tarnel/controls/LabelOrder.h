// The one order of labels and rows, in trees and lists alike.
#pragma once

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

struct LabelLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
        return compareLabels(a, b) < 0;
    }
};

} // namespace tarnel
