// The one order of labels and rows, in trees and lists alike.
#pragma once

#include <string_view>

namespace tarnel {

// Case-insensitive first, then by code unit, so the order is total and the same everywhere.
// A space sorts before any letter or digit, so " Attr" labels lead their siblings.
int compareLabels(std::u16string_view a, std::u16string_view b) noexcept;

struct LabelLess {
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
        return compareLabels(a, b) < 0;
    }
};

} // namespace tarnel
