// Long texts in a list's cells cut in the middle, measured one unit a character (an ellipsis
// too), so each case reads as the cell would.
#include "MiddleCut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int units(std::u16string_view text) {
    return static_cast<int>(text.size());
}

std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        if (unit == tarnel::kEllipsis) {
            out += "\u2026";
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            out += "?";
        }
    }
    return out;
}

TEST(MiddleCutTest, ALongDnKeepsItsLastNamesAndAsMuchOfItsStartAsFits) {
    struct Case {
        std::u16string text;
        int width;
        std::string shown;
    };
    const Case cases[] = {
        // Fits: whole, to the last unit.
        {u"ServerNeighborhoods/Ctx0017779/leaf", 35, "ServerNeighborhoods/Ctx0017779/leaf"},
        // The last names, and the start to the width.
        {u"ServerNeighborhoods/Ctx0017779/leaf", 28, "ServerNeigh\u2026/Ctx0017779/leaf"},
        {u"ServerNeighborhoods/Ctx0017779/leaf", 34, "ServerNeighborhoo\u2026/Ctx0017779/leaf"},
        // Too narrow for both of the last names and a third to spare: the last one.
        {u"ServerNeighborhoods/Ctx0017779/leaf", 20, "ServerNeighbor\u2026/leaf"},
        // One name wider than the room: as much of each end as fits.
        {u"ServerNeighborhoodsCtx0017779leaf", 11, "Serve\u20269leaf"},
        // Rows alike but for their ends stay apart.
        {u"Zone1/Site7766/SRV190313/WxApp0153062", 24, "Zone1/Site\u2026/WxApp0153062"},
        {u"Zone1/Site7766/SRV190313/WxApp0153063", 24, "Zone1/Site\u2026/WxApp0153063"},
        // No room but for the ellipsis, or not even that.
        {u"abcdef", 1, "\u2026"},
        {u"abcdef", 0, "\u2026"},
        {u"", 0, ""},
        // A pair of surrogates (one character) is never split.
        {u"ab\U0001F600cd/ef", 7, "ab\u2026/ef"},
    };
    for (const Case& c : cases) {
        const std::u16string shown = tarnel::MiddleCut(c.text, c.width, units);
        EXPECT_EQ(utf8(shown), c.shown) << utf8(c.text) << " in " << c.width;
        if (c.width > 0) {
            EXPECT_LE(units(shown), c.width) << utf8(c.text);
        }
    }
}

} // namespace
