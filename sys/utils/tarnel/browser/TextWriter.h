// Bounded UTF-16 text into a caller's fixed buffer: never writes past it, always terminates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnel {

class TextWriter {
public:
    // `capacity` counts the terminator; text beyond capacity - 1 code units is cut.
    TextWriter(char16_t* out, std::size_t capacity) noexcept;
    template <std::size_t N>
    explicit TextWriter(char16_t (&out)[N]) noexcept : TextWriter(out, N) {}

    TextWriter& text(std::u16string_view text) noexcept;
    // At least `minDigits` hex digits, more when the value needs them.
    TextWriter& hex(std::uint64_t value, int minDigits, bool upperCase) noexcept;
    TextWriter& decimal(std::uint64_t value) noexcept;

    std::u16string_view view() const noexcept { return {out_, size_}; }

private:
    char16_t* out_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

} // namespace tarnel
