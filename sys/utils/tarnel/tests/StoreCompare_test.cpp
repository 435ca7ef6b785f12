/*
 * Builds pairs of small stores that differ in known ways, runs CompareStores over them and checks
 * the rows, how the walk ended and how many entries it read. In the fixture, build() writes both
 * stores from one lambda and opens them, compare() walks them, and linesOf() flattens the rows to
 * text for one exact check. Later steps feed on those rows: DescribeDifference reads the stores
 * again to show a row's two sides, and FillCompareList puts rows in a list from which
 * DifferenceOfListRow reads them back. The PostgreSQL and depth tests write and open their own
 * stores.
 */
#include "CompareDetails.h"
#include "KtoDirect.h"
#include "KtoText.h"
#include "MemoryListControl.h"
#include "PgTestServer.h"
#include "StoreCompare.h"
#include "TestStore.h"
#include "TwoBackends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using kto::utf16Value;
using kto::testing::DataSources;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

// "kind<TAB>dn<TAB>attribute", one a row, so a failure shows the rows as a person reads them.
std::vector<std::string> linesOf(const std::vector<tarnel::Difference>& rows) {
    // The second tab stays when the attribute is empty, so a row without one ends in a tab, as in
    // the expected "tag\tTag\t". The rows keep their order, so comparing the lines checks the
    // order as well.
    std::vector<std::string> lines;
    for (const tarnel::Difference& row : rows) {
        lines.push_back(kto::toUtf8(tarnel::DifferenceKindText(row.kind)) + "\t" +
                        kto::toUtf8(row.dn) + "\t" + kto::toUtf8(row.attribute));
    }
    return lines;
}

// Two stores written by `fill(builder, isCache)`, opened as the main store and the cache.
class CompareTest : public ::testing::Test {
protected:
    // `fill` runs twice, each time on a fresh builder, first for the main store and then for the
    // cache, so a difference between them has to hang on isCache. In it, text() and attribute()
    // add to the entry named last, which lets a test call b.text() inside an `if` after b.entry().
    // Call build() before compare(): the stores are opened here, once both files are written.
    template <typename Fill> void build(Fill&& fill) {
        for (const bool isCache : {false, true}) {
            StoreBuilder builder(dir / (isCache ? "lhc.db" : "main.db"));
            fill(builder, isCache);
            builder.write();
        }
        ASSERT_EQ(mainStore.OpenDataSource(nullptr, 0, 0), KTO_OK);
        ASSERT_EQ(cache.OpenDataSource(u"LHCDataSource", 0, 0), KTO_OK);
    }
    tarnel::CompareResult compare(std::u16string_view base = u"",
                                  const tarnel::KeepGoing& keepGoing = {}) {
        // An empty base compares the stores from their top, and an empty keepGoing lets the walk
        // run to its end.
        return tarnel::CompareStores(mainStore, cache, base, keepGoing);
    }

    // The order of these members counts. They are destroyed in reverse, so the stores go first,
    // then the data sources, and the directory with the files last; `sources` also needs `dir`
    // constructed before it.
    TempDir dir;
    DataSources sources{dir, dir / "main.db", dir / "lhc.db"};
    KTO_PS_Directory mainStore;
    KTO_PS_Directory cache;
};

TEST_F(CompareTest, EachKindOfDifferenceGivesExactlyItsRow) {
    build([](StoreBuilder& b, bool isCache) {
        const std::string side = isCache ? "cache" : "main";
        // Apart from Many, an entry that both stores hold differs in at most one respect, so a
        // wrong row points to a single rule. Same and Same/Deeper are equal and must give no row.
        b.entry("Same", "CLASS-Container", 1, 2).text("Name", "same");
        b.entry("Same/Deeper").text("Name", "deeper").attribute("Empty", 5, {{}});
        // A whole subtree on one side is one row, for its top.
        b.entry(isCache ? "OnlyCache" : "OnlyMain");
        b.entry(isCache ? "OnlyCache/Below" : "OnlyMain/Below");
        // Names that differ only in case are different entries.
        b.entry("Case");
        b.entry(isCache ? "Case/ABC" : "Case/abc");
        b.entry("Class", isCache ? "CLASS-Cached" : "CLASS-Test");
        b.entry("Tag", "CLASS-Test", isCache ? 8 : 7);
        // The two keys share their low 32 bits, 0x0000000A, and differ only above them, so a
        // comparison cut to 32 bits would miss this row.
        b.entry("Key", "CLASS-Test", 0, isCache ? 0x10000000Au : 0x20000000Au);
        b.entry("Attributes").text("Both", "x");
        // An attribute that one side lacks gives a single attributes row whose last column is
        // empty, not a value row. DescribeDifference works out later which names stand alone.
        if (!isCache) {
            b.text("MainOnly", "y");
        }
        b.entry("Values");
        b.entry("Values/Bytes").text("Name", side).text("Kept", "k");
        using Values = std::vector<kto::Bytes>;
        const kto::Bytes a = utf16Value("a");
        const kto::Bytes z = utf16Value("z");
        // Values are compared as an ordered list: a, z against z, a is a difference although both
        // hold the same two values. In Count, a, a against a is one too, so duplicates are not
        // folded together.
        b.entry("Values/Order").attribute("List", 7, isCache ? Values{z, a} : Values{a, z});
        b.entry("Values/Count").attribute("List", 7, isCache ? Values{a} : Values{a, a});
        // One value of no bytes against one value of a single zero byte: the length counts, not
        // only the content.
        b.entry("Values/Empty").attribute("Blob", 9, {isCache ? kto::Bytes{0} : kto::Bytes{}});
        // The eight bytes are equal in both stores. The type alone, 5 against 6, is enough for a
        // value row, and so is the flag word alone, 0 against 1, in the next entry.
        b.entry("Values/Type").attribute("Number", isCache ? 6 : 5, {kto::littleEndian(1, 8)});
        b.entry("Values/Flag").attribute("Number", 5, {kto::littleEndian(1, 8)}, isCache ? 1 : 0);
        // Escaped names, at depth, on both sides.
        b.entry("Esc\\/aped");
        b.entry("Esc\\/aped/Back\\\\slash").text("Name", side);
        // The parent has a value row of its own, and the walk must still go on below it: a
        // difference between two matched entries does not end the descent, as a missing entry
        // does.
        b.entry("Esc\\/aped/Back\\\\slash/a\\/b", "CLASS-Test", isCache ? 2 : 1);
        // Several kinds on one entry come in the kinds' order.
        b.entry("Many", isCache ? "CLASS-B" : "CLASS-A", isCache ? 1 : 0)
            .text("Z", side)
            .text("A", side);
        // Z was written before A and Extra is in the cache alone, so the five rows of Many show
        // two orders at once: attributes, class and tag by kind, then the values by attribute
        // name, A before Z.
        if (isCache) {
            b.text("Extra", "e");
        }
    });
    // The count of entries read, checked at the end, is 36 + 2 + 2 = 40. Eighteen entries stand in
    // both stores and count twice; each store adds two of its own, OnlyMain or OnlyCache and its
    // half of the Case pair. The two Below entries are not in the sum.
    const tarnel::CompareResult result = compare();
    EXPECT_EQ(result.end, tarnel::CompareEnd::Done);
    EXPECT_EQ(linesOf(result.rows), (std::vector<std::string>{
                                        "attributes\tAttributes\t",
                                        "only in cache\tCase/ABC\t",
                                        "only in main\tCase/abc\t",
                                        "class\tClass\t",
                                        "value\tEsc\\/aped/Back\\\\slash\tName",
                                        "tag\tEsc\\/aped/Back\\\\slash/a\\/b\t",
                                        "key\tKey\t",
                                        "attributes\tMany\t",
                                        "class\tMany\t",
                                        "tag\tMany\t",
                                        "value\tMany\tA",
                                        "value\tMany\tZ",
                                        "only in cache\tOnlyCache\t",
                                        "only in main\tOnlyMain\t",
                                        "tag\tTag\t",
                                        "value\tValues/Bytes\tName",
                                        "value\tValues/Count\tList",
                                        "value\tValues/Empty\tBlob",
                                        "value\tValues/Flag\tNumber",
                                        "value\tValues/Order\tList",
                                        "value\tValues/Type\tNumber",
                                    }));
    // Every entry of both stores was read, and nothing below a one-sided entry.
    EXPECT_EQ(result.entriesRead, 2u * 18 + 2 + 2);
}

// Entries of few and of many attributes (the store then finds a name through an index), whose
// names come in the same order on both sides or in another: a name is compared with the other
// side's attribute of that name wherever it stands.
TEST_F(CompareTest, AnAttributeIsComparedByNameInWhateverOrderTheSidesGiveIt) {
    build([](StoreBuilder& b, bool isCache) {
        const std::string side = isCache ? "cache" : "main";
        for (const int width : {3, 40}) {
            const std::string w = std::to_string(width);
            const auto filler = [&](int from, int to) {
                for (int i = from; i < to; ++i) {
                    b.text("N" + std::to_string(i), "same");
                }
            };
            // The same names in another order, the same values: no row.
            b.entry("Reordered" + w);
            if (isCache) {
                // For width 3, 3 / 2 is 1, so the cache gives N1, N2, N0 against N0, N1, N2; for
                // width 40 it gives N20 to N39 before N0 to N19.
                filler(width / 2, width);
                filler(0, width / 2);
            } else {
                filler(0, width);
            }
            // Another order and one differing value.
            b.entry("ReorderedValue" + w);
            // First opens the main store's list and closes the cache's, so the names between are
            // shifted by one place. Comparing by position would pair First with Last; by name,
            // only Last differs, y against x.
            if (!isCache) {
                b.text("First", "f");
            }
            b.text("Last", isCache ? "x" : "y");
            filler(0, width);
            if (isCache) {
                b.text("First", "f");
            }
            // One side has one name more at its end.
            b.entry("Longer" + w);
            filler(0, width);
            // The extra name comes last, so N0 and those after it line up on both sides and the
            // lack shows only where the shorter list ends.
            if (!isCache) {
                b.text("Extra", "e");
            }
        }
    });
    const tarnel::CompareResult result = compare();
    EXPECT_EQ(result.end, tarnel::CompareEnd::Done);
    EXPECT_EQ(linesOf(result.rows), (std::vector<std::string>{
                                        "attributes\tLonger3\t",
                                        "attributes\tLonger40\t",
                                        "value\tReorderedValue3\tLast",
                                        "value\tReorderedValue40\tLast",
                                    }));
}

TEST_F(CompareTest, EqualStoresGiveNoRowsAndABaseLimitsTheWalk) {
    build([](StoreBuilder& b, bool isCache) {
        b.entry("A").text("Name", "a");
        b.entry("A/B").u64("ATTRIBUTE-uid", 7);
        b.entry("Other").text("Name", isCache ? "x" : "y");
    });
    // Other differs but lies outside A, so a walk from A has nothing to report. The walk from the
    // top then shows that the difference is there.
    EXPECT_TRUE(compare(u"A").rows.empty());
    EXPECT_EQ(linesOf(compare().rows), std::vector<std::string>{"value\tOther\tName"});
}

TEST_F(CompareTest, ABaseMissingOnOneSideFailsNamingThatSide) {
    build([](StoreBuilder& b, bool isCache) {
        b.entry("A");
        if (!isCache) {
            b.entry("A/OnlyMain");
        }
    });
    // A/OnlyMain exists in the main store, so the failure has to carry the cache's mark. Met
    // during a walk from a higher base, the same lack would be a row and not a failure.
    const tarnel::CompareResult missing = compare(u"A/OnlyMain");
    EXPECT_EQ(missing.end, tarnel::CompareEnd::Failed);
    EXPECT_EQ(missing.status, KTO_E_NO_ENTRY);
    EXPECT_TRUE(missing.failedInCache);

    cache.CloseDataSource();
    const tarnel::CompareResult closed = compare();
    EXPECT_EQ(closed.end, tarnel::CompareEnd::Failed);
    EXPECT_EQ(closed.status, KTO_E_NOT_OPEN);
    EXPECT_TRUE(closed.failedInCache);
}

TEST_F(CompareTest, ProgressIsToldAsTheWalkGoesAndCanStopIt) {
    constexpr int kEntries = 5000;
    build([](StoreBuilder& b, bool isCache) {
        for (int i = 0; i < kEntries; ++i) {
            b.entry("E" + std::to_string(i), "CLASS-Test", isCache && i % 100 == 0 ? 1 : 0);
        }
    });
    std::vector<std::size_t> told;
    const tarnel::CompareResult all = compare(u"", [&](std::size_t read) {
        told.push_back(read);
        return true;
    });
    EXPECT_EQ(all.end, tarnel::CompareEnd::Done);
    EXPECT_EQ(all.rows.size(), static_cast<std::size_t>(kEntries / 100));
    // How often the callback runs is left open: at least five calls over the 10000 entries of both
    // stores, with counts that do not fall and do not pass that total.
    ASSERT_GE(told.size(), 5u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_LE(told.back(), 2u * kEntries);

    int calls = 0;
    // The callback agrees once and refuses the second time. The count must stay at 2, so a walk
    // told to stop does not ask again, and whatever rows it hands back are in the order of a
    // finished compare.
    const tarnel::CompareResult stopped = compare(u"", [&](std::size_t) { return ++calls < 2; });
    EXPECT_EQ(stopped.end, tarnel::CompareEnd::Cancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_LT(stopped.entriesRead, 2u * kEntries);
    EXPECT_TRUE(std::is_sorted(stopped.rows.begin(), stopped.rows.end(), tarnel::DifferenceLess));
}

TEST_F(CompareTest, TheDetailsShowBothSidesOfARow) {
    build([](StoreBuilder& b, bool isCache) {
        b.entry("Top\\/Level", "CLASS-Test", 1);
        // Both values start with AB and the cache's goes on with CD, so they differ from offset 1,
        // counted from zero, which is also where the main store's value ends.
        b.attribute("Data", 9, {isCache ? kto::Bytes{0xAB, 0xCD} : kto::Bytes{0xAB}},
                    isCache ? 2 : 0);
        if (!isCache) {
            b.entry("Top\\/Level/Lost");
        }
    });
    const tarnel::CompareResult result = compare();
    ASSERT_EQ(linesOf(result.rows), (std::vector<std::string>{"value\tTop\\/Level\tData",
                                                              "only in main\tTop\\/Level/Lost\t"}));
    // A row holds only a kind, a DN and an attribute name, so the values shown are read from the
    // stores at this point, and both must still be open.
    const tarnel::DifferenceSides value =
        tarnel::DescribeDifference(result.rows[0], mainStore, cache);
    // What differs comes first and is marked in the margin, down to the bytes; the hex dump is
    // the details panel's own, and what leads up to it is this side's.
    EXPECT_EQ(kto::toUtf8(value.mainSide)
                  .rfind("Store: main store\nDN: Top\\/Level\n"
                         "\u00BB Differs: values of Data (flag word)\n\n"
                         "  Class: CLASS-Test\n  Tag: 0x1 (1)\n  Key: 0x0000000000000000\n"
                         "  Attributes: 1\n    Data\n\n  Attribute: Data\n  Type: 9\n"
                         "\u00BB Flag word: 0x0000\n"
                         "\u00BB Value: 1, 1 bytes, differs from byte 1\n  Text: [1] ab \n"
                         "00000000  ab ",
                         0),
              0u)
        << kto::toUtf8(value.mainSide);
    // The carets stand under the bytes that differ. Eight digits and two spaces put the first byte
    // of the dump at column 10 and a byte takes three columns, so cd is at column 13.
    EXPECT_NE(kto::toUtf8(value.cacheSide)
                  .find("\u00BB Flag word: 0x0002\n"
                        "\u00BB Value: 1, 2 bytes, differs from byte 1\n  Text: [2] ab cd \n"
                        "00000000  ab cd                                            ..\n"
                        "             ^^\n"),
              std::string::npos)
        << kto::toUtf8(value.cacheSide);
    const tarnel::DifferenceSides lost =
        tarnel::DescribeDifference(result.rows[1], mainStore, cache);
    EXPECT_NE(kto::toUtf8(lost.mainSide).find("Class: CLASS-Test"), std::string::npos);
    EXPECT_EQ(kto::toUtf8(lost.cacheSide),
              "Store: local host cache\nDN: Top\\/Level/Lost\nNo such entry here\n");
}

// A row read back after a store changed may name an attribute a side lacks.
TEST_F(CompareTest, TheDetailsSayWhatASideLacks) {
    build([](StoreBuilder& b, bool isCache) {
        // Both stores carry the attribute, the main one without a value and the cache with one, so
        // this is a value row. Were the attribute itself missing on one side, it would be an
        // attributes row.
        b.entry("E").attribute(
            "Data", 9, isCache ? std::vector<kto::Bytes>{{0x01}} : std::vector<kto::Bytes>{});
    });
    const tarnel::CompareResult result = compare();
    ASSERT_EQ(linesOf(result.rows), (std::vector<std::string>{"value\tE\tData"}));
    const tarnel::DifferenceSides data =
        tarnel::DescribeDifference(result.rows[0], mainStore, cache);
    EXPECT_NE(kto::toUtf8(data.mainSide).find("Differs: values of Data (0 here, 1 there)\n\n"),
              std::string::npos)
        << kto::toUtf8(data.mainSide);
    EXPECT_NE(kto::toUtf8(data.mainSide).find("  Type: 9\n  Flag word: 0x0000\n  No values\n"),
              std::string::npos)
        << kto::toUtf8(data.mainSide);
    // Its text as the tree shows it (type 9 has no form of its own), then its bytes, all of them
    // marked, since the other side has none.
    EXPECT_NE(kto::toUtf8(data.cacheSide)
                  .find("\u00BB Value: 1, 1 bytes, not there\n  Text: [1] 1 \n00000000  01 "),
              std::string::npos)
        << kto::toUtf8(data.cacheSide);
    EXPECT_NE(kto::toUtf8(data.cacheSide).find("\n          ^^\n"), std::string::npos)
        << kto::toUtf8(data.cacheSide);
    // A row made by hand. Dat is the start of Data, so a lookup that took a prefix for a match
    // would show the values of Data here.
    const tarnel::DifferenceSides gone =
        tarnel::DescribeDifference({tarnel::DifferenceKind::Value, u"E", u"Dat"}, mainStore, cache);
    for (const std::u16string* side : {&gone.mainSide, &gone.cacheSide}) {
        EXPECT_NE(kto::toUtf8(*side).find(
                      "  Attributes: 1\n    Data\n\n  Attribute: Dat\n  Not carried here\n"),
                  std::string::npos)
            << kto::toUtf8(*side);
    }
}

// An attributes row: the names one side has alone lead its list, marked, and the line that says
// what differs names them, however many names there are.
TEST_F(CompareTest, TheDetailsOfAnAttributesRowLeadWithTheNamesOneSideHasAlone) {
    build([](StoreBuilder& b, bool isCache) {
        b.entry("E");
        for (int i = 0; i < 30; ++i) {
            b.text("Common" + std::to_string(i), "same");
        }
        // The lone name is written after the thirty common ones, so its place at the head of the
        // list must come from the details and not from the order in the store.
        b.text(isCache ? "OnlyInCache" : "OnlyInMain", "x");
    });
    const tarnel::CompareResult result = compare();
    ASSERT_EQ(linesOf(result.rows), (std::vector<std::string>{"attributes\tE\t"}));
    const tarnel::DifferenceSides sides =
        tarnel::DescribeDifference(result.rows[0], mainStore, cache);
    // rfind() from position 0 can match only at the start, so a result of 0 means that the text
    // begins this way.
    EXPECT_EQ(kto::toUtf8(sides.mainSide)
                  .rfind("Store: main store\nDN: E\n"
                         "\u00BB Differs: only here: OnlyInMain; only in the other store: "
                         "OnlyInCache\n\n",
                         0),
              0u)
        << kto::toUtf8(sides.mainSide);
    EXPECT_NE(kto::toUtf8(sides.mainSide)
                  .find("\u00BB Attributes: 31\n\u00BB   OnlyInMain (only here)\n    Common0\n"),
              std::string::npos)
        << kto::toUtf8(sides.mainSide);
    EXPECT_NE(kto::toUtf8(sides.cacheSide).find("\u00BB   OnlyInCache (only here)\n"),
              std::string::npos)
        << kto::toUtf8(sides.cacheSide);
}

TEST_F(CompareTest, EachStoreIsReadInOneTransactionFromFirstLevelToLast) {
    build([](StoreBuilder& b, bool) {
        for (int i = 0; i < 3000; ++i) {
            // An i below 30 gives a first-level entry, E0 to E29, and a later i a child of one of
            // them: 95 becomes E5/C95. Parents are thus written before their children, and the
            // walk has two levels to cross.
            b.entry("E" + std::to_string(i % 30) + (i < 30 ? "" : "/C" + std::to_string(i)));
        }
    });
    // A writer can commit only between reads; while the walk holds its snapshot it cannot.
    const auto writable = [](const std::filesystem::path& store) {
        try {
            kto::testing::runSql(store, "UPDATE entries SET tag = tag + 1 WHERE id = 1");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    std::vector<std::pair<bool, bool>> duringWalk;
    const tarnel::CompareResult result = compare(u"", [&](std::size_t) {
        duringWalk.emplace_back(writable(dir / "main.db"), writable(dir / "lhc.db"));
        return true;
    });
    EXPECT_EQ(result.end, tarnel::CompareEnd::Done);
    EXPECT_TRUE(result.rows.empty());
    // Without a single call the loop below would check nothing and still pass.
    ASSERT_FALSE(duringWalk.empty());
    for (const auto& [mainWritable, cacheWritable] : duringWalk) {
        EXPECT_FALSE(mainWritable);
        EXPECT_FALSE(cacheWritable);
    }
    // The same update goes through once the walk is over, with both stores still open. So the
    // refusals came from the walk's transactions, and these ended with it.
    EXPECT_TRUE(writable(dir / "main.db"));
    EXPECT_TRUE(writable(dir / "lhc.db"));
}

// The shared main store on PostgreSQL against a cache file: the walks ask only the library, so
// the backends may differ, and each side still reads one snapshot.
TEST(ComparePostgres, AMainStoreOnPostgresIsComparedWithACacheFile) {
    KTO_REQUIRE_POSTGRES();
    TempDir dir;
    kto::testing::ScratchSchema schema;
    std::string locations[2];
    for (const bool isCache : {false, true}) {
        kto::testing::AnyStoreBuilder b(isCache ? kto::testing::Backend::Sqlite
                                                : kto::testing::Backend::Postgres,
                                        dir, &schema);
        b.entry("Top").text("Name", "top");
        b.entry("Top/a\\/b")
            .attribute("List", 7, {utf16Value(isCache ? "y" : "x"), utf16Value("z")});
        b.entry(isCache ? "Top/Cached" : "Top/Shared", "CLASS-Test", 1);
        b.entry("Top/Shared2", "CLASS-Test", isCache ? 2 : 1);
        b.write();
        // A bool used as an index: false is 0 for the main store and true is 1 for the cache, the
        // order in which LocationSources takes them.
        locations[isCache] = b.location();
    }
    kto::testing::LocationSources sources(dir, locations[0], locations[1]);
    KTO_PS_Directory mainStore;
    KTO_PS_Directory cache;
    ASSERT_EQ(mainStore.OpenDataSource(nullptr, 0, 0), KTO_OK);
    ASSERT_EQ(cache.OpenDataSource(u"LHCDataSource", 0, 0), KTO_OK);
    tarnel::CompareResult result;
    ASSERT_TRUE(kto::testing::onSmallStack(
        [&] { result = tarnel::CompareStores(mainStore, cache, u"", {}); }));
    EXPECT_EQ(result.end, tarnel::CompareEnd::Done) << result.status;
    // Top/a\/b comes before Top/Cached although a capital C has the lower code, so the order of
    // the rows folds case, whichever backend an entry came from.
    EXPECT_EQ(linesOf(result.rows), (std::vector<std::string>{
                                        "value\tTop/a\\/b\tList",
                                        "only in cache\tTop/Cached\t",
                                        "only in main\tTop/Shared\t",
                                        "tag\tTop/Shared2\t",
                                    }));
}

TEST(CompareList, RowsKeepTheirOrderInAListAndReadBack) {
    using tarnel::DifferenceKind;
    // Sorted as CompareStores sorts them; one DN with several kinds, a name with a space.
    std::vector<tarnel::Difference> rows = {
        {DifferenceKind::Attributes, u"A", {}},     {DifferenceKind::Class, u"A", {}},
        {DifferenceKind::Value, u"A", u"Big Name"}, {DifferenceKind::Value, u"A", u"z"},
        {DifferenceKind::OnlyInCache, u"a b", {}},  {DifferenceKind::OnlyInMain, u"A/b", {}},
        {DifferenceKind::Key, u"b\\/c", {}},
    };
    // With case folded, "a b" and "A/b" agree in their first character, and then the space sorts
    // before the slash. Without folding, "A/b" would come first.
    ASSERT_TRUE(std::is_sorted(rows.begin(), rows.end(), tarnel::DifferenceLess));
    tarnel::MemoryListControl list;
    tarnel::FillCompareList(list, rows);
    ASSERT_EQ(list.rowCount(), static_cast<int>(rows.size()));
    for (int row = 0; row < list.rowCount(); ++row) {
        const std::optional<tarnel::Difference> back = tarnel::DifferenceOfListRow(list, row);
        ASSERT_TRUE(back.has_value()) << row;
        EXPECT_EQ(*back, rows[static_cast<std::size_t>(row)]) << row;
    }
    // Kind and attribute share column 1, parted by a colon and a space. The attribute may hold a
    // space itself and must come back whole.
    EXPECT_EQ(list.columnText(2, 1), u"value: Big Name");
    EXPECT_FALSE(tarnel::DifferenceOfListRow(list, list.rowCount()).has_value());
    // Overwriting column 1 makes row 0 unreadable, so a row is parsed from the text in the list.
    // Text that names no kind gives no value, just as an index past the last row does.
    list.setColumnText(0, 1, u"something else");
    EXPECT_FALSE(tarnel::DifferenceOfListRow(list, 0).has_value());
}

// On a stack far smaller than the stores are deep: the compare keeps its levels on the heap.
TEST(CompareDepth, StoresDeeperThanTheStackCouldRecurseAreComparedToTheBottom) {
    constexpr int kDepth = 500;
    TempDir dir;
    for (const char* name : {"main.db", "lhc.db"}) {
        kto::StoreWriter writer(dir / name, false);
        std::int64_t parent = kto::StoreWriter::kRoot;
        for (int level = 0; level < kDepth; ++level) {
            // The new entry becomes the parent of the next, so the store is one chain of 500
            // entries named d, and `parent` ends as the deepest.
            parent = writer.addEntry(parent, "d", "CLASS-Test", 0, 0);
        }
        // The file's own name is the value, so the stores differ at the bottom and nowhere else; a
        // walk that stopped early would give no row.
        writer.addAttribute(parent, "Name", 7, 0, {utf16Value(name)});
        writer.commit();
    }
    DataSources sources(dir, dir / "main.db", dir / "lhc.db");
    KTO_PS_Directory mainStore;
    KTO_PS_Directory cache;
    ASSERT_EQ(mainStore.OpenDataSource(nullptr, 0, 0), KTO_OK);
    ASSERT_EQ(cache.OpenDataSource(u"LHCDataSource", 0, 0), KTO_OK);
    tarnel::CompareResult result;
    ASSERT_TRUE(kto::testing::onSmallStack(
        [&] { result = tarnel::CompareStores(mainStore, cache, u"", {}); }));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].kind, tarnel::DifferenceKind::Value);
    // A DN of 500 letters and 499 separators has 999 = 2 * 500 - 1 characters.
    EXPECT_EQ(result.rows[0].dn.size(), 2u * kDepth - 1);
    EXPECT_EQ(result.entriesRead, 2u * kDepth);
}

} // namespace
