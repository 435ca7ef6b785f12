/*
 * Checks how attribute values and directory entries are turned into display text, and that text
 * cut to a fixed buffer never ends on half a surrogate pair. Values are built as little-endian
 * bytes and formatted directly, without a store. Entries take the longer way: a test writes them
 * to a temporary store, then the fixture opens it, searches it and formats what comes back, so the
 * store has to be written before the labels are asked for. Expected texts are compared whole, down
 * to padding and trailing spaces.
 */
#include "NodeRecord.h"
#include "NodeText.h"
#include "TestStore.h"
#include "TextWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using kto::Bytes;
using kto::littleEndian;
using kto::testing::DataSources;
using kto::testing::keyOfKind;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

// Used for failure messages only, so losing everything outside ASCII to a question mark does not
// affect a comparison.
std::string narrow(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::u16string valueText(std::uint32_t type, const Bytes& bytes) {
    char16_t out[tarnel::kLabelCapacity];
    // A copy of exactly the value's size, so that a read past it is an error under the sanitizer.
    const auto exact = std::make_unique<std::uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    std::copy(bytes.begin(), bytes.end(), exact.get());
    // The size passed is the value's own, so an empty value is formatted with size 0 although one
    // byte was allocated for it. The result is read back up to its terminator.
    tarnel::FormatValueText(type, exact.get(), static_cast<std::uint32_t>(bytes.size()), out);
    return out;
}

// Low byte first, as the formatter reads it: ü (0x00FC) becomes FC 00. Without the terminator the
// byte count alone ends the string, which is how the tests show that nothing past it is read.
Bytes utf16(const std::u16string& text, bool terminated = true) {
    Bytes bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (terminated) {
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

TEST(ValueText, EveryTypeReadsItsBytesInItsFormat) {
    struct Case {
        std::uint32_t type;
        Bytes bytes;
        std::u16string expected;
    };
    // Types 13 and 14 are sign-extended to 32 bits before printing, so 0x80 shows as 0xFFFFFF80
    // while 0x7F keeps two digits; type 17 is padded with zeros to eight. The byte-list form gives
    // the number of bytes shown, at most 8, then each in hex without padding and with a space
    // after it. For the masked codes, 0xFFFF0011 leaves 0x11, which is type 17. An odd last byte
    // of a string is half a unit and is dropped, so 41 00 42 reads as A.
    const Case cases[] = {
        {5, littleEndian(0x100, 8), u"0x0000000000000100"},
        {6, littleEndian(0xDEADBEEF, 4), u"0xDEADBEEF"},
        {12, littleEndian(1, 4), u"0x00000001"},
        {15, littleEndian(0xABC, 4), u"0x00000ABC"},
        {22, littleEndian(0, 4), u"0x00000000"},
        {7, utf16(u"hello"), u"hello"},
        {23, utf16(u"Grüße"), u"Grüße"},
        {7, utf16(u""), u"[empty string]"},
        {23, utf16(u""), u"[empty string]"},
        {10, {0xAB}, u"0xAB"},
        {11, littleEndian(0x1234, 2), u"0x1234"},
        {18, littleEndian(0xF, 2), u"0x000F"},
        {13, {0x80}, u"0xFFFFFF80"},
        {13, {0x7F}, u"0x7F"},
        {14, littleEndian(0x8000, 2), u"0xFFFF8000"},
        {14, littleEndian(0x0123, 2), u"0x0123"},
        {17, littleEndian(0x1234, 2), u"0x00001234"},
        {20, littleEndian(0xFEDCBA9876543210, 8), u"0xFEDCBA9876543210"},
        {21, littleEndian(0x15, 8), u"0x0000000000000015"},
        {8, {0x01, 0x00, 0xFF, 0x0A, 0, 0, 0, 0}, u"[8] 1 0 ff a 0 0 0 0 "},
        {0, {1, 2, 3, 4, 5, 6, 7, 8}, u"[8] 1 2 3 4 5 6 7 8 "},
        {4, {0xFF, 0, 0, 0, 0, 0, 0, 0}, u"[8] ff 0 0 0 0 0 0 0 "},
        {9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, u"[8] 1 2 3 4 5 6 7 8 "}, // only the first 8
        {16, littleEndian(0x10, 8), u"[8] 10 0 0 0 0 0 0 0 "},
        {19, littleEndian(0x19, 8), u"[8] 19 0 0 0 0 0 0 0 "},
        {24, littleEndian(0x18, 8), u"[8] 18 0 0 0 0 0 0 0 "},
        // Only the low 16 bits of the type code count.
        {0x10007, utf16(u"seven"), u"seven"},
        {0xFFFF0011, littleEndian(0x1234, 2), u"0x00001234"},
        {0x20005, littleEndian(1, 8), u"0x0000000000000001"},
        // Values shorter than their type's width show the bytes they have.
        {5, {1, 2, 3}, u"[3] 1 2 3 "},
        {6, {0xAA, 0xBB}, u"[2] aa bb "},
        {10, {}, u"[0] "},
        {11, {0x34}, u"[1] 34 "},
        {13, {}, u"[0] "},
        {14, {0x80}, u"[1] 80 "},
        {17, {0x12}, u"[1] 12 "},
        {20, {1, 2, 3, 4, 5, 6, 7}, u"[7] 1 2 3 4 5 6 7 "},
        {8, {0x0A, 0x0B}, u"[2] a b "},
        // Strings stop at their bytes when no terminator comes.
        {7, utf16(u"abc", false), u"abc"},
        {7, {0x41, 0x00, 0x42}, u"A"},
        {7, {}, u"[empty string]"},
        {23, utf16(std::u16string(u"cut\0after", 9), false), u"cut"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueText(c.type, c.bytes), c.expected)
            << "type " << c.type << ": " << narrow(valueText(c.type, c.bytes));
    }
}

TEST(ValueText, LongStringsAreCutAtTheBuffer) {
    // 5000 units are far more than the buffer holds; the one unit missing from the expected size
    // is the terminator.
    const std::u16string text = valueText(7, utf16(std::u16string(5000, u'x')));
    EXPECT_EQ(text.size(), tarnel::kLabelCapacity - 1);
}

// Every place that cuts text to a fixed size: the record's DN, an attribute label, a value's
// text. Each case is built around the cutter's room (the units it keeps before the terminator).
TEST(TextCuts, NoCutEndsOnTheFirstHalfOfAPair) {
    // Together these two units encode one character, U+1F600; either one alone is not valid
    // UTF-16.
    constexpr char16_t kHigh = 0xD83D;
    constexpr char16_t kLow = 0xDE00;
    struct Case {
        const char* what;
        std::size_t leading; // 'a's before the tail, counted from the room
        std::u16string tail;
        std::size_t keptFromRoom; // units kept: room minus this
    };
    // The lengths depend on the room, so the same seven cases hit the edge of each buffer. Only a
    // first half that would be left as the last unit of a shortened text costs a unit. A second
    // half beyond the cut, or a first half ending a text that fits whole, changes nothing.
    const auto cases = [&](std::size_t room) {
        return std::vector<Case>{
            {"a pair across the cut", room - 1, {kHigh, kLow}, 1},
            {"a pair just after the cut", room, {kHigh, kLow}, 0},
            {"a pair just before the cut", room - 2, {kHigh, kLow, u'b'}, 0},
            {"a lone first half that fits is not a cut", room - 1, {kHigh}, 0},
            {"a lone first half across the cut", room - 1, {kHigh, u'b'}, 1},
            {"a second half at the cut", room, {kLow, u'b'}, 0},
            {"plain text", room, u"bc", 0},
        };
    };
    using Cutter = std::function<std::u16string(const std::u16string&)>;
    // Each pair holds a room, which is the capacity less the terminator, and a function that sends
    // text through one cutter and returns what survived. String values are tried both with a
    // terminator (type 7) and ended by their byte count (type 23).
    const std::pair<std::size_t, Cutter> cutters[] = {
        {tarnel::kPathCapacity - 1,
         [](const std::u16string& dn) {
             tarnel::NodeRecord record;
             record.setPath(dn);
             // The record keeps the full DN apart from the fixed-size path, so only the path view
             // may be shorter.
             EXPECT_EQ(record.dn(), dn); // all of it, whatever the cut
             return std::u16string(record.pathView());
         }},
        {tarnel::kAttributeLabelCapacity - 1,
         [](const std::u16string& name) {
             char16_t label[tarnel::kAttributeLabelCapacity];
             tarnel::TextWriter writer(label);
             writer.text(name).text(u")"); // nothing follows a cut
             std::u16string kept(writer.view());
             if (!kept.empty() && kept.back() == u')') {
                 kept.pop_back();
             }
             return kept;
         }},
        {tarnel::kLabelCapacity - 1,
         [](const std::u16string& text) { return valueText(7, utf16(text)); }},
        {tarnel::kLabelCapacity - 1,
         [](const std::u16string& text) { return valueText(23, utf16(text, false)); }},
    };
    for (const auto& [room, cut] : cutters) {
        for (const Case& c : cases(room)) {
            const std::u16string text = std::u16string(c.leading, u'a') + c.tail;
            // With a room of 1023, a pair across the cut means 1022 leading units and 1024 in all;
            // 1023 would end on the first half, so 1022 are expected. The result must be a plain
            // prefix, with nothing put in place of what was cut.
            const std::size_t kept = std::min(text.size(), room - c.keptFromRoom);
            EXPECT_EQ(cut(text), text.substr(0, kept)) << c.what << ", room " << room;
        }
    }
}

class EntryLabelTest : public ::testing::Test {
protected:
    // Labels of every entry at the root, by relative name.
    std::map<std::u16string, std::u16string> labels() {
        // Declared before the directory and the search, so it is destroyed after both of them.
        DataSources sources(dir, dir / "labels.db");
        KTO_PS_Directory directory;
        EXPECT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        KTO_DIR_SearchHelper search(directory, 1, u"", 1, u"*", u"*");
        std::uint32_t count = 0;
        EXPECT_EQ(search.Search(count), KTO_OK);
        std::map<std::u16string, std::u16string> out;
        KTOString name;
        KTO_DIR_Entry entry;
        // Any code other than 0 ends the walk, so a failed read shows up as entries missing from
        // the map rather than as an error here.
        for (auto rc = search.GetFirstEntry(name, entry); rc == 0;
             rc = search.GetNextEntry(name, entry)) {
            char16_t label[tarnel::kLabelCapacity];
            tarnel::FormatEntryLabel(entry, name.view(), label);
            // The label is copied out of the buffer, which lasts for one pass only. Names must
            // differ within a store, since a repeated one would overwrite the earlier label.
            out[std::u16string(name.view())] = label;
        }
        return out;
    }
    TempDir dir;
};

TEST_F(EntryLabelTest, EveryKindReadsItsNameAttribute) {
    // Each attribute belongs to the entry named just before it. The kind in the key picks the
    // attribute to read: AppCtx has the class of a context node but kind 6, so it shows the
    // application name. Ctx, with kind 0, falls back to its class and gets the cid form. Kind 7
    // has no name attribute, so Plain ends after its number even though it carries one. In
    // HighBits the upper half of the key is 0xFFFF000B, whose low 16 bits are 11, the server kind.
    StoreBuilder(dir / "labels.db")
        .entry("App", "CLASS-Application", 0x2A, keyOfKind(6))
        .text("KTOAppBrowserName", "Billing")
        .entry("Wx", "CLASS-WxApplication", 0xFF, keyOfKind(9))
        .text("WxAppBrowserName", "Console")
        .entry("Srv", "CLASS-Server", 0, keyOfKind(11))
        .text("KTOSrvBrowserName", "north-01")
        .entry("WxSrv", "CLASS-WxServer", 0x10, keyOfKind(12))
        .text("WXServerName", "gw")
        .entry("Fta", "CLASS-FTA", 1, keyOfKind(401))
        .text("FTAName", "nightly")
        .entry("Ctx", "CLASS-ContextNode", 0xABCDEF01, keyOfKind(0))
        .text("ATTRIBUTE-contextNodeID", "00000012")
        .entry("AppCtx", "CLASS-ContextNode", 3, keyOfKind(6))
        .text("KTOAppBrowserName", "kind wins")
        .entry("Missing", "CLASS-Application", 7, keyOfKind(6))
        .text("Other", "x")
        .entry("CtxMissing", "CLASS-ContextNode", 8)
        .entry("Plain", "CLASS-Container", 9, keyOfKind(7))
        .text("KTOAppBrowserName", "unused")
        .entry("HighBits", "CLASS-Server", 10, (std::uint64_t{0xFFFF000B} << 32))
        .text("KTOSrvBrowserName", "low 16 bits")
        .entry("NotText", "CLASS-Server", 11, keyOfKind(11))
        .u64("KTOSrvBrowserName", 0x0042004100)
        .write();
    // The second bracket is the entry's number in hex without padding, so 10 shows as a. A missing
    // name attribute gives Error inside the usual form instead of dropping it. NotText holds the
    // bytes 00 41 00 42 and then zeros, which pair up as the units 0x4100 and 0x4200 before the
    // NUL.
    const std::map<std::u16string, std::u16string> expected = {
        {u"App", u"App[CLASS-Application][2a] (Billing)"},
        {u"Wx", u"Wx[CLASS-WxApplication][ff] (Console)"},
        {u"Srv", u"Srv[CLASS-Server][0] (north-01)"},
        {u"WxSrv", u"WxSrv[CLASS-WxServer][10] (gw)"},
        {u"Fta", u"Fta[CLASS-FTA][1] (nightly)"},
        {u"Ctx", u"Ctx[CLASS-ContextNode][abcdef01] (cid:0x00000012)"},
        {u"AppCtx", u"AppCtx[CLASS-ContextNode][3] (kind wins)"},
        {u"Missing", u"Missing[CLASS-Application][7] (Error)"},
        {u"CtxMissing", u"CtxMissing[CLASS-ContextNode][8] (cid:0xError)"},
        {u"Plain", u"Plain[CLASS-Container][9]"},
        {u"HighBits", u"HighBits[CLASS-Server][a] (low 16 bits)"},
        // Eight bytes read as code units: stops at the NUL, within the value.
        {u"NotText", u"NotText[CLASS-Server][b] (\u4100\u4200)"},
    };
    // Comparing whole maps also catches an entry that is missing or one too many.
    EXPECT_EQ(labels(), expected);
}

TEST_F(EntryLabelTest, OverLongTextIsCutAtTheBuffer) {
    const std::string longName(3000, 'n');
    // The name alone overfills the buffer, so the class, the number and the equally long attribute
    // must be left out without writing past the end.
    StoreBuilder(dir / "labels.db")
        .entry(longName, "CLASS-Server", 1, keyOfKind(11))
        .text("KTOSrvBrowserName", std::string(3000, 'v'))
        .write();
    const auto all = labels();
    ASSERT_EQ(all.size(), 1u);
    const std::u16string& label = all.begin()->second;
    EXPECT_EQ(label.size(), tarnel::kLabelCapacity - 1);
    // Only the name's own characters remain: 1023 of its 3000, with no part of a bracket after
    // them.
    EXPECT_EQ(label, std::u16string(1023, u'n'));
}

} // namespace
