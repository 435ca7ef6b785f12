#include "TextWriter.h"

#include <atomic>
#include <cstring>

namespace tarnel {
namespace {

std::atomic<ControlCharacters> controlCharacters{ControlCharacters::Symbols};

bool isControl(char16_t unit) noexcept {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

} // namespace

void SetControlCharacters(ControlCharacters shown) noexcept {
    controlCharacters = shown;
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
    const std::size_t taken = unitsThatFit(text, capacity_ - 1 - size_);
    cut_ = taken < text.size();
    std::memcpy(out_ + size_, text.data(), taken * sizeof(char16_t));
    size_ += taken;
    out_[size_] = 0;
    return *this;
}

TextWriter& TextWriter::visible(std::u16string_view text) noexcept {
    const bool symbols = controlCharacters == ControlCharacters::Symbols;
    while (!text.empty() && !cut_) {
        std::size_t plain = 0;
        while (plain < text.size() && !isControl(text[plain])) {
            ++plain;
        }
        this->text(text.substr(0, plain));
        if (plain == text.size()) {
            break;
        }
        const char16_t unit = text[plain];
        text.remove_prefix(plain + 1);
        if (symbols && unit < 0x20) {
            const auto symbol = static_cast<char16_t>(0x2400 + unit);
            this->text({&symbol, 1});
        } else if (symbols && unit == 0x7F) {
            this->text(u"\u2421");
        } else {
            static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
            const char16_t escape[] = {u'\\', u'x', kDigits[unit >> 4], kDigits[unit & 0xF]};
            if (capacity_ == 0 || capacity_ - 1 - size_ < 4) {
                cut_ = true;
                break;
            }
            this->text({escape, 4});
        }
    }
    return *this;
}

TextWriter& TextWriter::hex(std::uint64_t value, int minDigits, bool upperCase) noexcept {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char16_t buffer[16];
    int count = 0;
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
    char16_t buffer[20];
    int count = 0;
    do {
        buffer[19 - count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return text({buffer + 20 - count, static_cast<std::size_t>(count)});
}

} // namespace tarnel
