// A text too wide for its cell, cut in the middle so that both ends show: a DN keeps its last
// names, which tell rows apart, and as much of its first ones as fits ("ServerNeigh…/Ctx0017779/
// leaf"), where a cut at the end would leave many rows looking alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnel {

inline constexpr char16_t kEllipsis = u'\u2026';

// The width of a text as it would be drawn; it grows as the text does.
using TextWidth = std::function<int(std::u16string_view)>;

// `text` whole when it fits in `width`, else its start, an ellipsis and its end. The end is the
// longest run of last names (from a '/') that leaves a third of the room to the start, or, when
// even the last name is wider, as much of the end as half the room holds. A pair of surrogates
// is never split.
std::u16string MiddleCut(std::u16string_view text, int width, const TextWidth& measure);

} // namespace tarnel
