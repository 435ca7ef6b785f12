/*
 * Appends UTF-16 text and numbers to a buffer that the caller owns, with room kept for a closing
 * zero. Numbers are built in a small local buffer and go through the same append as plain text.
 * The first piece that does not fit sets a mark, and later calls then add nothing. How hidden
 * characters are shown is one atomic setting shared by all writers.
 */
#include "TextWriter.h"

#include <atomic>
#include <cstring>

namespace tarnel {
namespace {

std::atomic<ControlCharacters> controlCharacters{ControlCharacters::Symbols};

} // namespace

void SetControlCharacters(ControlCharacters shown) noexcept {
    controlCharacters = shown;
}

ControlCharacters ShownControlCharacters() noexcept {
    return controlCharacters;
}

TextWriter::TextWriter(char16_t* out, std::size_t capacity) noexcept
    : out_(out), capacity_(capacity) {
    if (capacity_ > 0) {
        out_[0] = 0;
    }
}

TextWriter& TextWriter::text(std::u16string_view text) noexcept {
    if (capacity_ == 0 || cut_) {
        return *this;
    }
    // A capacity of 8 with 5 units written leaves room for 2, as one is held for the zero.
    const std::size_t taken = unitsThatFit(text, capacity_ - 1 - size_);
    cut_ = taken < text.size();
    std::memcpy(out_ + size_, text.data(), taken * sizeof(char16_t));
    size_ += taken;
    out_[size_] = 0;
    return *this;
}

TextWriter& TextWriter::visible(std::u16string_view text) noexcept {
    // Read once, so one call does not mix two forms.
    const ControlCharacters shown = controlCharacters;
    while (!text.empty() && !cut_) {
        std::size_t plain = 0;
        std::size_t hidden = 0;
        while (plain < text.size()) {
            if (text[plain] >= 0x20 && text[plain] < 0x7F) {
                ++plain; // printable ASCII, most text, hides nothing
            } else if ((hidden = HiddenUnits(text.substr(plain))) == 0) {
                ++plain;
            } else {
                break;
            }
        }
        this->text(text.substr(0, plain));
        if (cut_ || plain == text.size()) {
            break;
        }
        char16_t buffer[kShownFormMax];
        const std::u16string_view form = ShownForm(text.substr(plain, hidden), shown, buffer);
        text.remove_prefix(plain + hidden);
        // A shown form goes in whole or not at all.
        if (capacity_ == 0 || capacity_ - 1 - size_ < form.size()) {
            cut_ = true;
            break;
        }
        this->text(form);
    }
    return *this;
}

TextWriter& TextWriter::hex(std::uint64_t value, int minDigits, bool upperCase) noexcept {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char16_t buffer[16];
    int count = 0;
    // Filled from the end: 0x1F with four digits gives "001F", and zero still gives one digit.
    do {
        buffer[15 - count++] = static_cast<char16_t>(digits[value & 0xF]);
        value >>= 4;
    } while (value != 0 && count < 16);
    while (count < minDigits && count < 16) {
        buffer[15 - count++] = u'0';
    }
    return text({buffer + 16 - count, static_cast<std::size_t>(count)});
}

TextWriter& TextWriter::decimal(std::uint64_t value) noexcept {
    // The largest 64-bit value has 20 digits.
    char16_t buffer[20];
    int count = 0;
    do {
        buffer[19 - count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return text({buffer + 20 - count, static_cast<std::size_t>(count)});
}

} // namespace tarnel
