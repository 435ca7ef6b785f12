/*
 * Tests the directory interface from outside: opening a source, searching one level, and walking
 * the entries, attributes and values found. The fixture writes one small tree and points the main
 * source at it, and each of its tests runs once against SQLite and once against Postgres with the
 * same expectations. Most tests go through listLevel, which runs a search to its end and copies
 * what it delivers. The tests of KTOString at the end need no store.
 */
#include "KtoDirect.h"
#include "PgTestServer.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using kto::testing::AnyStoreBuilder;
using kto::testing::Backend;
using kto::testing::FirstEntry;
using kto::testing::TempDir;

namespace {

// Holds copies, because the search refills the same name and entry objects at each step.
struct Listed {
    std::u16string name;
    std::u16string className;
    std::uint32_t tag;
    std::uint64_t key;
};

// Lists the entries directly below `base`. The result is empty both for a failed search and for a
// level without entries, so a test that must tell them apart passes `status`.
std::vector<Listed> listLevel(KTO_PS_Directory& dir, const char16_t* base,
                              KTO_STATUS* status = nullptr) {
    KTO_DIR_SearchHelper search(dir, 1, base, 1, u"*", u"*");
    std::uint32_t count = 0;
    const KTO_STATUS rc = search.Search(count);
    if (status) {
        *status = rc;
    }
    std::vector<Listed> out;
    if (rc < 0) {
        return out;
    }
    KTOString name;
    KTO_DIR_Entry entry;
    // Any status but 0 ends the walk, an error as well as the end of the level. The comparison
    // with the count from Search catches a walk that stops short.
    for (KTO_STATUS next = search.GetFirstEntry(name, entry); next == 0;
         next = search.GetNextEntry(name, entry)) {
        out.push_back({std::u16string(name.view()), std::u16string(entry.className.view()),
                       entry.entryTag, entry.entryKey});
    }
    EXPECT_EQ(out.size(), count);
    return out;
}

// The same store, and the same expectations, in each backend.
class DirectoryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without a Postgres
        // server reports these tests as skipped and not as failed.
        if (GetParam() == Backend::Postgres && kto::testing::postgresLocation().empty()) {
            GTEST_SKIP() << kto::testing::kNoServer;
        }
        AnyStoreBuilder builder(GetParam(), dir, &schema);
        // Zeta is written before Alpha so that store order and alphabetical order differ. The
        // paths are escaped twice, once for C++ and once for the store: "a\\/b" is the path text
        // a\/b, a single entry named a/b, and "back\\\\slash" stands for the name back\slash.
        builder.entry("Zeta", "CLASS-Z", 3, 0x0000000B00000001)
            .text("Name", "zeta")
            .entry("Alpha", "CLASS-A", 0x1F)
            .entry("Alpha/Child 1")
            .attribute("Numbers", 6, {kto::littleEndian(1, 4), kto::littleEndian(2, 4)}, 5)
            .attribute("Empty", 9, {})
            .text("Label", "hello")
            .entry("Alpha/Child 1/Deep")
            .entry("Alpha/a\\/b")
            .entry("Alpha/a\\/b/back\\\\slash")
            .write();
        // Made last, since the location it publishes is that of the finished store.
        sources = std::make_unique<kto::testing::LocationSources>(dir, builder.location());
    }

    // Members are destroyed in reverse order, so the sources go first, then the schema, and the
    // folder that may hold the store's file last.
    TempDir dir;
    kto::testing::ScratchSchema schema;
    std::unique_ptr<kto::testing::LocationSources> sources;
};

INSTANTIATE_TEST_SUITE_P(Backends, DirectoryTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& test) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names.
                             return test.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(DirectoryTest, OneLevelSearchDeliversEachLevelInStoreOrder) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);

    const auto root = listLevel(directory, u"");
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0].name, u"Zeta"); // written first, so delivered first
    EXPECT_EQ(root[0].className, u"CLASS-Z");
    EXPECT_EQ(root[0].tag, 3u);
    EXPECT_EQ(root[0].key, 0x0000000B00000001u);
    EXPECT_EQ(root[1].name, u"Alpha");

    const auto below = listLevel(directory, u"Alpha");
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0].name, u"Child 1");
    EXPECT_EQ(below[1].name, u"a/b"); // names come back unescaped

    // A level may be empty without being an error: Deep exists but has nothing below it.
    EXPECT_EQ(listLevel(directory, u"Alpha/Child 1").size(), 1u);
    EXPECT_TRUE(listLevel(directory, u"Alpha/Child 1/Deep").empty());
}

TEST_P(DirectoryTest, EscapedDnsResolveAndRoundTripThroughAppend) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);

    // Appending escapes the name it is given, so a name delivered by a search can be passed on as
    // it is to build the path of the level below.
    KTOString dn(u"Alpha");
    dn.appendDistinguishedName(u"a/b");
    EXPECT_EQ(dn.view(), u"Alpha/a\\/b");
    const auto level = listLevel(directory, dn.text());
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].name, u"back\\slash");

    dn.appendDistinguishedName(level[0].name);
    EXPECT_EQ(dn.view(), u"Alpha/a\\/b/back\\\\slash");
    // Starts as an error, so the KTO_OK expected below must come from the search. The empty list
    // alone would look the same if the path had not been found.
    KTO_STATUS status = KTO_E_INTERNAL;
    EXPECT_TRUE(listLevel(directory, dn.text(), &status).empty());
    EXPECT_EQ(status, KTO_OK);
}

TEST_P(DirectoryTest, SearchFailsForDnsThatNameNoEntry) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    // A well-formed path to nothing gives KTO_E_NO_ENTRY, while one that cannot be split into
    // names is a bad argument: a separator at either end, or an escape with nothing after it.
    const std::pair<const char16_t*, KTO_STATUS> cases[] = {
        {u"Nowhere", KTO_E_NO_ENTRY},    {u"Alpha/Nowhere", KTO_E_NO_ENTRY},
        {u"Alpha/a/b", KTO_E_NO_ENTRY}, // unescaped: names "a" then "b"
        {u"Alpha/", KTO_E_BAD_ARGUMENT}, {u"Alpha\\", KTO_E_BAD_ARGUMENT},
        {u"/Alpha", KTO_E_BAD_ARGUMENT},
    };
    for (const auto& [dn, expected] : cases) {
        KTO_STATUS status = KTO_OK;
        EXPECT_TRUE(listLevel(directory, dn, &status).empty());
        EXPECT_EQ(status, expected) << std::string(dn, dn + std::char_traits<char16_t>::length(dn));
    }
}

TEST_P(DirectoryTest, AttributesAndValuesComeInOrderWithTheirRealLength) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    // Alpha's first entry is Child 1, the one that carries attributes.
    FirstEntry first(directory, u"Alpha");
    ASSERT_EQ(first.read(), KTO_OK);
    KTO_DIR_Entry& entry = first.entry;

    KTOString attribute;
    KTOString other;
    std::uint16_t type = 0;
    std::uint32_t values = 0;
    std::vector<std::pair<std::u16string, std::uint16_t>> seen;
    for (KTO_STATUS rc = entry.GetFirstAttribute(attribute, other, type, values); rc == 0;
         rc = entry.GetNextAttribute(attribute, other, type, values)) {
        seen.emplace_back(attribute.view(), type);
    }
    // The order is that of writing, not of the names, and an attribute without values is still
    // listed. The builder's text() stores type 7.
    const decltype(seen) expected = {{u"Numbers", 6}, {u"Empty", 9}, {u"Label", 7}};
    EXPECT_EQ(seen, expected);

    const void* value = nullptr;
    // Set to a number that is no value's length, so the check below fails if the call leaves it as
    // it was. The later presets of 50 and 500 do the same.
    std::uint32_t length = 500;
    std::uint32_t extra = 0;
    ASSERT_EQ(entry.GetFirstValue(u"Numbers", value, length, extra), KTO_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(value)[0], 1);
    length = 50;
    ASSERT_EQ(entry.GetNextValue(u"Numbers", value, length, extra), KTO_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(value)[0], 2);
    // Numbers has two values, so the third request must fail and not begin again with the first.
    EXPECT_NE(entry.GetNextValue(u"Numbers", value, length, extra), KTO_OK);

    // An attribute without values and one that does not exist fail alike here; GetAttribute is
    // what tells whether the name is there.
    EXPECT_NE(entry.GetFirstValue(u"Empty", value, length, extra), KTO_OK);
    EXPECT_NE(entry.GetFirstValue(u"Missing", value, length, extra), KTO_OK);
    length = 500;
    ASSERT_EQ(entry.GetFirstValue(u"Label", value, length, extra), KTO_OK);
    EXPECT_EQ(length, 12u); // "hello" and its terminator, two bytes each

    ASSERT_NE(entry.GetAttribute(u"Numbers"), nullptr);
    EXPECT_EQ(entry.GetAttribute(u"Numbers")->flagWord, 5);
    EXPECT_EQ(entry.GetAttribute(u"Label")->flagWord, 0);
    EXPECT_EQ(entry.GetAttribute(u"Missing"), nullptr);

    // The next entry has no attributes at all.
    ASSERT_EQ(first.search.GetNextEntry(first.name, entry), KTO_OK);
    // The same entry object is filled a second time, so attributes left over from Child 1 would
    // show here.
    EXPECT_NE(entry.GetFirstAttribute(attribute, other, type, values), KTO_OK);
    EXPECT_EQ(entry.GetAttribute(u"Numbers"), nullptr);
}

// A second Search must start over: the count stays 2 instead of growing to 4, and the first entry
// is Child 1 again.
TEST_P(DirectoryTest, ASearchRunTwiceDeliversTheSameLevel) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    KTO_DIR_SearchHelper search(directory, 1, u"Alpha", 1, u"*", u"*");
    for (int round = 0; round < 2; ++round) {
        std::uint32_t count = 0;
        ASSERT_EQ(search.Search(count), KTO_OK);
        EXPECT_EQ(count, 2u) << round;
        KTOString name;
        KTO_DIR_Entry entry;
        ASSERT_EQ(search.GetFirstEntry(name, entry), KTO_OK);
        EXPECT_EQ(name.view(), u"Child 1");
    }
}

TEST_P(DirectoryTest, SearchesAndEntriesOutliveAClose) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    KTO_DIR_SearchHelper search(directory, 1, u"", 1, u"*", u"*");
    std::uint32_t count = 0;
    ASSERT_EQ(search.Search(count), KTO_OK);
    // What the search has found must not depend on the open source: the entry and its value are
    // read only after the close. A search begun later on the closed directory fails.
    directory.CloseDataSource();
    KTOString name;
    KTO_DIR_Entry entry;
    ASSERT_EQ(search.GetFirstEntry(name, entry), KTO_OK);
    const void* value = nullptr;
    std::uint32_t length = 0;
    std::uint32_t extra = 0;
    EXPECT_EQ(entry.GetFirstValue(u"Name", value, length, extra), KTO_OK);

    KTO_DIR_SearchHelper afterClose(directory, 1, u"", 1, u"*", u"*");
    EXPECT_EQ(afterClose.Search(count), KTO_E_NOT_OPEN);
}

TEST(KTOStringTest, NumbersHaveFixedWidthSoTheirTextsSortLikeThem) {
    EXPECT_EQ(KTOString(std::uint64_t{0x100}).view(), u"0x0000000000000100");
    EXPECT_EQ(KTOString(~std::uint64_t{0}).view(), u"0xFFFFFFFFFFFFFFFF");
    // Listed in ascending order, which the loop over the sorted texts relies on.
    const std::uint64_t numbers[] = {0, 9, 10, 0xFF, 0x100, 0xA000000000000000, ~0ull};
    std::set<std::u16string> texts;
    for (const auto n : numbers) {
        texts.insert(std::u16string(KTOString(n).view()));
    }
    // The set sorts by code unit, and the n-th text must be that of the n-th number. This holds
    // because all have 16 digits and the digits 0 to 9 come before the capital A to F; without the
    // padding 0x100 would sort before 0x9.
    auto number = std::begin(numbers);
    for (const auto& text : texts) {
        EXPECT_EQ(text, KTOString(*number++).view());
    }
}

TEST(KTOStringTest, AppendOnEmptyGivesTheEscapedName) {
    KTOString dn;
    // The first name gets no separator in front of it, so a path can be built from an empty
    // string.
    dn.appendDistinguishedName(u"x/y");
    EXPECT_EQ(dn.view(), u"x\\/y");
    // The cast makes the argument a text pointer, since KTOString can also be built from a number.
    // A null pointer gives an empty string.
    KTOString null(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(null.empty());
}

} // namespace
