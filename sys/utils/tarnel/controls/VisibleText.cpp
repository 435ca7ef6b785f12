/*
 * Finds the characters that would mislead a reader and spells them out. HiddenUnits judges the
 * character at the start of a text and gives its length in UTF-16 units. VisibleText steps through
 * a text with it, copies the plain stretches whole and puts ShownForm's result between them.
 * HasHiddenCharacters asks the same question and stops at the first hit.
 */
#include "VisibleText.h"

#include "KtoSurrogates.h"

#include <algorithm>
#include <cstdint>

namespace tarnel {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Above the C0 and C1 controls and DEL, ascending: Unicode's default-ignorable code points,
// the annotation marks and the two separators.
constexpr Range kHidden[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool isHidden(char32_t code) noexcept {
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
        return true;
    }
    if (code < kHidden[0].first) {
        return false;
    }
    // Finds the first range starting above `code`; as the ranges ascend without overlap, only the
    // one before it can hold the code. For 0x200C that is {0x2028, 0x202E}, and one step back
    // gives {0x200B, 0x200F}, which does.
    const Range* range =
        std::upper_bound(std::begin(kHidden), std::end(kHidden), code,
                         [](char32_t value, const Range& r) { return value < r.first; });
    return range != std::begin(kHidden) && code <= (range - 1)->last;
}

using kto::isHighSurrogate;
using kto::isLowSurrogate;

// 0xDB40 with 0xDC41 gives 0x10000 + (0x340 << 10) + 0x41 = 0xE0041.
char32_t codeOfPair(char16_t high, char16_t low) noexcept {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

} // namespace

std::size_t HiddenUnits(std::u16string_view text) noexcept {
    if (text.empty()) {
        return 0;
    }
    const char16_t unit = text[0];
    if (unit >= 0x20 && unit < 0x7F) {
        return 0; // most text, at once
    }
    if (isHighSurrogate(unit) && text.size() > 1 && isLowSurrogate(text[1])) {
        return isHidden(codeOfPair(unit, text[1])) ? 2 : 0;
    }
    // A lone half of a pair is no character; the conversion to UTF-8 shows it as U+FFFD.
    return !isHighSurrogate(unit) && !isLowSurrogate(unit) && isHidden(unit) ? 1 : 0;
}

std::u16string_view ShownForm(std::u16string_view character, ControlCharacters shown,
                              char16_t (&form)[kShownFormMax]) noexcept {
    if (character.empty()) {
        return {};
    }
    // Two units are taken for a pair unchecked, so the caller must pass exactly what HiddenUnits
    // measured.
    const char32_t code =
        character.size() == 2 ? codeOfPair(character[0], character[1]) : char32_t(character[0]);
    if (shown == ControlCharacters::Symbols && code < 0x20) {
        form[0] = static_cast<char16_t>(0x2400 + code);
        return {form, 1};
    }
    if (shown == ControlCharacters::Symbols && code == 0x7F) {
        form[0] = u'\u2421';
        return {form, 1};
    }
    const std::size_t digits = code <= 0xFF ? 2 : code <= 0xFFFF ? 4 : 8;
    form[0] = u'\\';
    form[1] = code <= 0xFF ? u'x' : code <= 0xFFFF ? u'u' : u'U';
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (std::size_t i = 0; i < digits; ++i) {
        // Filled from the last digit backwards: for 0x202E the E goes to form[5] and the leading 2
        // to form[2]. Eight digits end at form[9], the last place there is.
        form[1 + digits - i] = kDigits[(code >> (4 * i)) & 0xF];
    }
    return {form, 2 + digits};
}

bool HasHiddenCharacters(std::u16string_view text) noexcept {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (HiddenUnits(text.substr(at)) != 0) {
            return true;
        }
    }
    return false;
}

std::u16string VisibleText(std::u16string_view text, ControlCharacters shown) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t plain = 0; // start of the units not yet copied
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t hidden = HiddenUnits(text.substr(at));
        if (hidden == 0) {
            // One unit is enough even at a plain pair: its low half, met next, counts as not
            // hidden, so the pair is copied whole.
            ++at;
            continue;
        }
        out.append(text.substr(plain, at - plain));
        char16_t form[kShownFormMax];
        out.append(ShownForm(text.substr(at, hidden), shown, form));
        at += hidden;
        plain = at;
    }
    out.append(text.substr(plain));
    return out;
}

} // namespace tarnel
