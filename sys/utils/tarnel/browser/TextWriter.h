// Bounded UTF-16 text into a caller's fixed buffer: never writes past it, always terminates.
#pragma once

#include "KtoSurrogates.h"
#include "VisibleText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnel {

using kto::isHighSurrogate;

// How many leading units of `text` to keep in `room` units: all when they fit, else as many as
// fit short of a pair's first half, so that a cut never splits a character in two.
constexpr std::size_t unitsThatFit(std::u16string_view text, std::size_t room) noexcept {
    if (text.size() <= room) {
        return text.size();
    }
    return room > 0 && isHighSurrogate(text[room - 1]) ? room - 1 : room;
}

// How visible() shows control characters (VisibleText.h): symbols, as in the window, unless the
// program writes for a terminal.
void SetControlCharacters(ControlCharacters shown) noexcept;
ControlCharacters ShownControlCharacters() noexcept;

class TextWriter {
public:
    // `capacity` counts the terminator; text beyond capacity - 1 code units is cut, never
    // between the halves of a pair, and nothing more is written after a cut.
    TextWriter(char16_t* out, std::size_t capacity) noexcept;
    template <std::size_t N>
    explicit TextWriter(char16_t (&out)[N]) noexcept : TextWriter(out, N) {}

    TextWriter& text(std::u16string_view text) noexcept;
    // The same for text shown to a person: each hidden character (a control, a bidirectional
    // control, an invisible format character; VisibleText.h) is shown, not obeyed, so a name
    // cannot break a row in two, drive a terminal or read as another. Its shown form is kept
    // whole or cut whole.
    TextWriter& visible(std::u16string_view text) noexcept;
    // At least `minDigits` hex digits, more when the value needs them.
    TextWriter& hex(std::uint64_t value, int minDigits, bool upperCase) noexcept;
    TextWriter& decimal(std::uint64_t value) noexcept;

    std::u16string_view view() const noexcept { return {out_, size_}; }

private:
    char16_t* out_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool cut_ = false;
};

} // namespace tarnel
