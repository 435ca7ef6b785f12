// Hidden characters in a store's text: what is shown in their place, in the window (symbols) and
// for a terminal (escapes), by the labels' writer and by the whole-text form alike.
#include "KtoText.h"
#include "TextWriter.h"
#include "VisibleText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarnel::ControlCharacters;

struct Case {
    const char* what;
    std::u16string text;
    std::u16string symbols; // in the window
    std::u16string escapes; // for a terminal
};

// Each hidden kind, the characters just beside each range (which show as themselves), and text
// that only looks unusual.
std::vector<Case> cases() {
    const std::u16string tagA = {0xDB40, 0xDC41};     // U+E0041, TAG LATIN CAPITAL LETTER A
    const std::u16string pastTags = {0xDB44, 0xDC00}; // U+E1000
    const std::u16string musicEnd = {0xD834, 0xDD7A}; // U+1D17A, the last musical format mark
    const std::u16string musicNext = {0xD834, 0xDD7B};
    const std::u16string emoji = {0xD83D, 0xDE00};
    return {
        {"plain text", u"Server 01", u"Server 01", u"Server 01"},
        {"letters beyond ASCII", u"\u00E9\u05D0\u00FF" + emoji, u"\u00E9\u05D0\u00FF" + emoji,
         u"\u00E9\u05D0\u00FF" + emoji},
        {"a newline and a terminal's colour", u"A\n\x1b[31mB", u"A\u240A\u241B[31mB",
         u"A\\x0A\\x1B[31mB"},
        {"NUL, DEL and a C1 control", std::u16string(u"\0\x7F\u009B", 3), u"\u2400\u2421\\x9B",
         u"\\x00\\x7F\\x9B"},
        {"a right-to-left override in a file name", u"invoice\u202Efdp.exe",
         u"invoice\\u202Efdp.exe", u"invoice\\u202Efdp.exe"},
        {"every embedding and override", u"\u202A\u202B\u202C\u202D",
         u"\\u202A\\u202B\\u202C\\u202D", u"\\u202A\\u202B\\u202C\\u202D"},
        {"isolates", u"\u2066a\u2067b\u2068c\u2069", u"\\u2066a\\u2067b\\u2068c\\u2069",
         u"\\u2066a\\u2067b\\u2068c\\u2069"},
        {"marks", u"\u200E\u200F\u061C", u"\\u200E\\u200F\\u061C", u"\\u200E\\u200F\\u061C"},
        {"zero-width characters", u"ad\u200Bmi\u200Dn\u2060\uFEFF",
         u"ad\\u200Bmi\\u200Dn\\u2060\\uFEFF", u"ad\\u200Bmi\\u200Dn\\u2060\\uFEFF"},
        {"a soft hyphen and fillers", u"\u00AD\u3164\u115F\uFFA0", u"\\xAD\\u3164\\u115F\\uFFA0",
         u"\\xAD\\u3164\\u115F\\uFFA0"},
        {"a variation selector", u"\u2764\uFE0F", u"\u2764\\uFE0F", u"\u2764\\uFE0F"},
        {"line and paragraph separators", u"a\u2028b\u2029", u"a\\u2028b\\u2029",
         u"a\\u2028b\\u2029"},
        {"annotation marks", u"\uFFF9x\uFFFAy\uFFFB", u"\\uFFF9x\\uFFFAy\\uFFFB",
         u"\\uFFF9x\\uFFFAy\\uFFFB"},
        {"a tag character beyond the first plane", u"a" + tagA, u"a\\U000E0041", u"a\\U000E0041"},
        {"a musical format mark", musicEnd, u"\\U0001D17A", u"\\U0001D17A"},
        {"the characters beside the ranges", u"\u00AC\u00AE\u2027\u202F\u205F\u2070\uFFFC",
         u"\u00AC\u00AE\u2027\u202F\u205F\u2070\uFFFC",
         u"\u00AC\u00AE\u2027\u202F\u205F\u2070\uFFFC"},
        {"beside the ranges beyond the first plane", musicNext + pastTags, musicNext + pastTags,
         musicNext + pastTags},
        // A lone half is no character: the conversion shows it as U+FFFD.
        {"lone halves of a pair",
         {0xDB40, u'a', 0xDC41},
         {0xDB40, u'a', 0xDC41},
         {0xDB40, u'a', 0xDC41}},
    };
}

std::string printable(const std::u16string& text) {
    return kto::toUtf8(tarnel::VisibleText(text, ControlCharacters::Escapes));
}

std::u16string written(const std::u16string& text, ControlCharacters shown, std::size_t capacity) {
    tarnel::SetControlCharacters(shown);
    std::vector<char16_t> buffer(capacity);
    tarnel::TextWriter writer(buffer.data(), buffer.size());
    writer.visible(text);
    tarnel::SetControlCharacters(ControlCharacters::Symbols);
    return std::u16string(writer.view());
}

TEST(VisibleText, EachHiddenCharacterIsShownAndAllElseIsLeftAlone) {
    for (const Case& c : cases()) {
        EXPECT_EQ(tarnel::VisibleText(c.text, ControlCharacters::Symbols), c.symbols)
            << c.what << ": " << printable(tarnel::VisibleText(c.text, ControlCharacters::Symbols));
        EXPECT_EQ(tarnel::VisibleText(c.text, ControlCharacters::Escapes), c.escapes) << c.what;
        EXPECT_EQ(tarnel::HasHiddenCharacters(c.text), c.text != c.escapes) << c.what;
        // The labels' writer shows them the same way.
        EXPECT_EQ(written(c.text, ControlCharacters::Symbols, 256), c.symbols) << c.what;
        EXPECT_EQ(written(c.text, ControlCharacters::Escapes, 256), c.escapes) << c.what;
    }
}

TEST(VisibleText, AShownFormIsKeptWholeOrCutWhole) {
    const std::u16string tagA = {0xDB40, 0xDC41};
    struct Cut {
        std::u16string text;
        std::size_t capacity; // counting the terminator
        std::u16string kept;
    };
    const Cut cuts[] = {
        {u"abc\u202Ed", 9, u"abc"},         // six units of form, five of room
        {u"abc\u202Ed", 10, u"abc\\u202E"}, // the form fits, then nothing after it
        {u"ab" + tagA + u"c", 12, u"ab"},   // ten units of form, nine of room
        {u"ab" + tagA + u"c", 13, u"ab\\U000E0041"},
        {u"ab\x1b"
         u"c",
         3, u"ab"}, // even a one-unit symbol
        {u"ab\u202E", 1, u""},
    };
    for (const Cut& cut : cuts) {
        EXPECT_EQ(written(cut.text, ControlCharacters::Symbols, cut.capacity), cut.kept)
            << printable(cut.text) << " in " << cut.capacity;
    }
}

} // namespace
