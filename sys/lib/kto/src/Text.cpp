/*
 * Converts text between UTF-8 and UTF-16, and splits and escapes the names in a DN. The
 * conversions never report failure: malformed input becomes U+FFFD and decoding carries on after
 * it. Splitting does report failure, and it undoes the escaping, so names escaped here and joined
 * with slashes come apart unchanged as long as none is empty.
 */
#include "KtoText.h"

#include "KtoSurrogates.h"

#include <cstdint>

namespace kto {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give D83D and the low ten, 0x200,
        // give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one UTF-16 unit.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        // The smallest code point that needs this length; anything lower is an overlong form, such
        // as C0 80 for zero.
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // Counts the lead and the continuation bytes accepted. A byte that breaks the sequence is
        // not counted, so it is decoded afresh: E2 82 41 gives one U+FFFD, then A.
        std::size_t taken = 1;
        bool ok = true;
        for (; ok && taken <= extra; ++taken) {
            if (i + taken >= utf8.size()) {
                ok = false;
                break;
            }
            const auto next = static_cast<std::uint8_t>(utf8[i + taken]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            appendUtf16(out, kReplacement);
            i += taken;
            continue;
        }
        appendUtf16(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    appendUtf8(out, utf16);
    return out;
}

void appendUtf8(std::string& out, std::u16string_view utf16) {
    // Only a lower bound: units from 0x80 up take more bytes.
    out.reserve(out.size() + utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // A surrogate without its partner has no UTF-8 form, so this text does not convert
            // back to the same units.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
}

// An empty DN succeeds with no names. On false, names may still hold those split off before the
// fault.
bool splitDn(std::u16string_view dn, std::vector<std::u16string>& names) {
    names.clear();
    if (dn.empty()) {
        return true;
    }
    std::u16string current;
    for (std::size_t i = 0; i < dn.size(); ++i) {
        const char16_t c = dn[i];
        if (c == u'\\') {
            if (i + 1 == dn.size()) {
                return false;
            }
            // Whatever follows the backslash is taken literally, so a\/b/c gives a/b and c.
            current.push_back(dn[++i]);
        } else if (c == u'/') {
            if (current.empty()) {
                return false;
            }
            names.push_back(std::move(current));
            // A moved-from string has no specified content, so it must be emptied before reuse.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // Catches a trailing slash, which leaves no name after it.
    if (current.empty()) {
        return false;
    }
    names.push_back(std::move(current));
    return true;
}

std::u16string escapeDnName(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (const char16_t c : name) {
        if (c == u'/' || c == u'\\') {
            out.push_back(u'\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace kto
