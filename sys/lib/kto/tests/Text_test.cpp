/*
 * Checks that splitting a DN undoes the escaping of its names, and how the UTF-8 and UTF-16
 * conversions treat sound and malformed input.
 */
#include "KtoText.h"

#include <gtest/gtest.h>

namespace {

TEST(DnText, SplitUndoesEscapeForEveryName) {
    const std::u16string names[] = {u"plain", u"a/b", u"back\\slash", u"\\/", u"ä €", u"x"};
    std::u16string dn;
    for (const auto& name : names) {
        // Only the separator goes in unescaped, so a slash or backslash within a name must not
        // split it.
        dn += (dn.empty() ? u"" : u"/") + kto::escapeDnName(name);
    }
    std::vector<std::u16string> split;
    ASSERT_TRUE(kto::splitDn(dn, split));
    EXPECT_EQ(split, std::vector<std::u16string>(std::begin(names), std::end(names)));
}

TEST(DnText, MalformedDnsAreRefused) {
    std::vector<std::u16string> split;
    for (const char16_t* dn : {u"a//b", u"/a", u"a/", u"a\\"}) {
        EXPECT_FALSE(kto::splitDn(dn, split));
    }
    // No names at all is well formed, unlike an empty name beside a slash.
    EXPECT_TRUE(kto::splitDn(u"", split));
    EXPECT_TRUE(split.empty());
}

TEST(Utf, RoundTripsAndReplacesIllFormedInput) {
    const std::string text = "ASCII, ä, €, 😀";
    EXPECT_EQ(kto::toUtf8(kto::toUtf16(text)), text);
    EXPECT_EQ(kto::toUtf16("\xC3"), u"\uFFFD");
    EXPECT_EQ(kto::toUtf16("\xC0\xAF"), u"\uFFFD");    // overlong
    EXPECT_EQ(kto::toUtf8(u"\xD800"), "\xEF\xBF\xBD"); // lone surrogate
}

} // namespace
