/*
 * Runs the value readers over small byte sequences: text that ends at a NUL, at the length or at a
 * unit limit, little-endian numbers, and the test of whether bytes suit a form. The table-driven
 * tests pass each input as a heap copy with its length beside it. The last test goes through the
 * status codes in numeric order and checks their wording.
 */
#include "KtoSystem.h"
#include "KtoValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A copy on the heap of exactly `bytes.size()` bytes, so a read past the end is a real over-read.
std::unique_ptr<std::uint8_t[]> exactly(const Bytes& bytes) {
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
}

TEST(ValueText, ReadsUpToTheNulNeverPastTheLengthOrTheLimit) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Counted in UTF-16 units, so a surrogate pair takes two.
        std::size_t maxUnits;
        std::u16string expected;
    };
    // A limit between the halves of a pair drops the high half too: 0x0041 0xD83D 0xDE00 cut at 2
    // gives "A". A lone high surrogate stays when the value ends there or a NUL follows, since no
    // text was cut off.
    const Case cases[] = {
        {"terminated", {0x41, 0, 0x42, 0, 0, 0}, 16, u"AB"},
        {"no terminator", {0x41, 0, 0x42, 0}, 16, u"AB"},
        {"odd last byte unread", {0x41, 0, 0x42}, 16, u"A"},
        {"embedded NUL ends it", {0x41, 0, 0, 0, 0x42, 0}, 16, u"A"},
        {"empty", {}, 16, u""},
        {"cut at the limit", {0x41, 0, 0x42, 0, 0x43, 0}, 2, u"AB"},
        {"cut inside a pair steps back", {0x41, 0, 0x3D, 0xD8, 0x00, 0xDE}, 2, u"A"},
        {"cut after a whole pair keeps it", {0x3D, 0xD8, 0x00, 0xDE, 0x41, 0}, 2, u"\xD83D\xDE00"},
        {"pair that fits whole", {0x41, 0, 0x3D, 0xD8, 0x00, 0xDE}, 3, u"A\xD83D\xDE00"},
        {"lone high at the real end stays", {0x41, 0, 0x3D, 0xD8}, 2, u"A\xD83D"},
        {"lone high before the NUL stays", {0x3D, 0xD8, 0, 0}, 1, u"\xD83D"},
        {"lone high cut before a letter goes too", {0x3D, 0xD8, 0x41, 0}, 1, u""},
        {"no room", {0x41, 0}, 0, u""},
    };
    for (const Case& c : cases) {
        const auto value = exactly(c.bytes);
        // The '#' fill makes a unit that was counted but never written show up in the comparison.
        std::u16string out(c.maxUnits + 1, u'#');
        const std::size_t units = kto::readValueString(
            value.get(), static_cast<std::uint32_t>(c.bytes.size()), out.data(), c.maxUnits);
        out.resize(units);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(ValueNumbers, LittleEndianReadsStopAtTheLength) {
    const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const auto value = exactly(bytes);
    EXPECT_EQ(kto::readLittleEndian(value.get(), 8), 0x0807060504030201u);
    EXPECT_EQ(kto::readLittleEndian(value.get(), 9), 0x0807060504030201u); // beyond 8: ignored
    EXPECT_EQ(kto::readLittleEndian(value.get(), 2), 0x0201u);
    const auto shortValue = exactly({0x34, 0x12});
    // Here the value's length and the width wanted are separate: two bytes present of eight asked
    // for give 0x1234, the absent high bytes counting as zero.
    EXPECT_EQ(kto::readLittleEndian(shortValue.get(), std::uint32_t{2}, 8), 0x1234u);
    EXPECT_EQ(kto::readLittleEndian(shortValue.get(), std::uint32_t{0}, 8), 0u);
}

TEST(ValueForms, TextFitsOnlyWhenItsTextWritesTheSameBytesAgain) {
    // Empty text is written as its NUL alone, so {0, 0} fits while no bytes at all do not.
    const std::pair<Bytes, bool> cases[] = {
        {{0x41, 0, 0, 0}, true},
        {{0, 0}, true},
        {{0x3D, 0xD8, 0x00, 0xDE, 0, 0}, true},
        {{0x3D, 0xD8, 0x00, 0xDE}, false}, // a pair without its NUL
        {{0x3D, 0xD8, 0, 0}, false},       // lone high surrogate
        {{0x00, 0xDE, 0, 0}, false},       // lone low surrogate
        {{0x00, 0xDE, 0x3D, 0xD8, 0, 0}, false},
        {{0x41, 0, 0, 0, 0x42, 0, 0, 0}, false}, // embedded NUL
        {{0x41, 0, 0}, false},                   // odd length
        {{0x41, 0, 0, 0, 0xFF}, false},          // a byte after the NUL
        {{0x41, 0, 0, 0, 0xFF, 0}, false},
        {{}, false},
    };
    for (const auto& [bytes, fits] : cases) {
        const auto value = exactly(bytes);
        EXPECT_EQ(kto::fitsForm(kto::ValueForm::Text, value.get(), bytes.size()), fits)
            << testing::PrintToString(bytes);
    }
    // The temporary vector lives until the full expression ends, so its pointer holds during the
    // call.
    EXPECT_TRUE(kto::fitsForm(kto::ValueForm::U64, Bytes(8).data(), 8));
    EXPECT_FALSE(kto::fitsForm(kto::ValueForm::U64, Bytes(4).data(), 4));
    EXPECT_TRUE(kto::fitsForm(kto::ValueForm::Hex, nullptr, 0));
    // The type number alone picks the intended form; whether the bytes suit it is a separate
    // question for fitsForm.
    EXPECT_EQ(kto::intendedForm(7), kto::ValueForm::Text);
    EXPECT_EQ(kto::intendedForm(5), kto::ValueForm::U64);
    EXPECT_EQ(kto::intendedForm(8), kto::ValueForm::Hex);
}

TEST(StatusText, EveryFailureHasItsOwnShortLowerCaseWords) {
    std::set<std::string> seen;
    // Stepping by one relies on the codes being contiguous between these two ends; a code added
    // outside them would go unchecked.
    for (KTO_STATUS status = KTO_E_SQLITE_ERROR; status <= KTO_NO_MORE; ++status) {
        const std::string text(kto::statusText(status));
        EXPECT_FALSE(text.empty()) << status;
        EXPECT_LE(text.size(), 24u) << text;
        EXPECT_EQ(text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ:()"), std::string::npos) << text;
        // The insert reports false when an earlier status already used the same words.
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
    EXPECT_EQ(kto::statusText(KTO_E_NOT_STORE), "not a store");
    EXPECT_EQ(kto::statusText(KTO_E_FILE_MISSING), "file missing");
    EXPECT_EQ(kto::statusText(KTO_E_LOCKED), "locked");
}

} // namespace
