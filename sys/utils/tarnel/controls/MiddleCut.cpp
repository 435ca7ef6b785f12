#include "MiddleCut.h"

#include "KtoSurrogates.h"

namespace tarnel {
namespace {

// The most units of `text`'s start (first) or end (!first) that fit in `room`, a pair of
// surrogates counted whole.
std::size_t fitting(std::u16string_view text, int room, bool first, const TextWidth& measure) {
    const auto part = [&](std::size_t units) {
        return first ? text.substr(0, units) : text.substr(text.size() - units);
    };
    std::size_t low = 0; // fits
    std::size_t high = text.size() + 1;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (measure(part(middle)) <= room) {
            low = middle;
        } else {
            high = middle;
        }
    }
    // Not between the two halves of a pair.
    if (low > 0 && low < text.size()) {
        const char16_t edge = first ? text[low - 1] : text[text.size() - low];
        if (first ? kto::isHighSurrogate(edge) : kto::isLowSurrogate(edge)) {
            --low;
        }
    }
    return low;
}

} // namespace

std::u16string MiddleCut(std::u16string_view text, int width, const TextWidth& measure) {
    if (measure(text) <= width) {
        return std::u16string(text);
    }
    const std::u16string_view ellipsis(&kEllipsis, 1);
    const int room = width - measure(ellipsis);
    if (room <= 0) {
        return std::u16string(ellipsis);
    }
    // The last names that leave a third of the room to the start.
    std::size_t tail = 0;
    for (std::size_t slash = text.rfind(u'/'); slash != std::u16string_view::npos && slash > 0;
         slash = text.rfind(u'/', slash - 1)) {
        if (measure(text.substr(slash)) > room * 2 / 3) {
            break;
        }
        tail = text.size() - slash;
    }
    if (tail == 0) {
        tail = fitting(text, room / 2, false, measure);
    }
    const std::u16string_view end = text.substr(text.size() - tail);
    const std::u16string_view rest = text.substr(0, text.size() - tail);
    const std::size_t head = fitting(rest, room - measure(end), true, measure);
    std::u16string cut(rest.substr(0, head));
    cut.append(ellipsis).append(end);
    return cut;
}

} // namespace tarnel
