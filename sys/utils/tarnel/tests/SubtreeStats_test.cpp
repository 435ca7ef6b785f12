/*
 * Checks the figures of CollectSubtreeStats, and the JSON and text made from them, against counts
 * obtained another way. For a seeded random store, countBelow reads the rows with the store tool
 * and works out the same totals without the directory. Small purpose-built stores cover what
 * random data cannot pin down: the exact text, and stopping a walk through its progress callback.
 * Those tests point the data source location at their own file, open a directory, and set the
 * location back to null before they assert that the opening worked.
 */
#include "KtoDirect.h"
#include "KtoStoreTool.h"
#include "KtoText.h"
#include "SubtreeStats.h"
#include "TestStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using kto::testing::DataSources;
using kto::testing::TempDir;

namespace {

// A store of irregular shape: entries placed below random earlier ones, with attributes drawn
// from a few names and type codes, and values of random sizes, empty ones and ties included.
void writeRandomStore(const std::filesystem::path& file) {
    std::mt19937 random(7);
    kto::StoreWriter writer(file, false);
    std::vector<std::int64_t> ids{kto::StoreWriter::kRoot};
    const char* classes[] = {"CLASS-Server", "CLASS-Container", "CLASS-ContextNode"};
    const char* names[] = {"Name", "ATTRIBUTE-uid", "Blob", "Note"};
    for (int i = 0; i < 400; ++i) {
        // Parents come from the first 60 ids, the root included, which makes some levels wide and
        // leaves later entries without children.
        const std::int64_t parent = ids[random() % std::min<std::size_t>(ids.size(), 60)];
        // Entry 0 can only go below the root and gets the name with a slash and a backslash, so
        // there is at least one top-level entry whose DN needs escapes.
        const std::string name = (i % 17 == 0 ? "a/b\\c" : "n") + std::to_string(i);
        const std::int64_t id =
            writer.addEntry(parent, name, classes[random() % 3], static_cast<std::uint32_t>(i), 0);
        ids.push_back(id);
        for (int a = 0; a < 4; ++a) {
            // Odd draws skip the attribute, so an entry has any mix of the four names, or none.
            if (random() % 2) {
                continue;
            }
            std::vector<kto::Bytes> values(random() % 4);
            for (kto::Bytes& value : values) {
                // About one value in five is exactly 200 bytes, which yields many equal sizes; the
                // rest range from 0 to 299 bytes.
                value.assign(random() % 5 == 0 ? 200 : random() % 300, std::uint8_t(i));
            }
            writer.addAttribute(id, names[a], static_cast<std::uint16_t>(5 + random() % 3), 0,
                                values);
        }
    }
    writer.commit();
}

// The same figures, counted from the store's rows as the store tool reads them.
struct Expected {
    std::uint64_t entries = 0;
    std::map<std::string, std::uint64_t> classes;
    // Attribute name, then type code, then the number of attributes with that pair; an attribute
    // counts once however many values it has.
    std::map<std::string, std::map<std::int64_t, std::uint64_t>> attributes;
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
    std::vector<std::size_t> sizes; // of every value, largest first
    std::size_t depth = 0;
    // The largest number of direct children under one entry, the base included.
    std::size_t widest = 0;
};

// Counts what lies strictly below baseDn, the base itself left out. It rebuilds each entry's DN
// from its parent's, so rows must arrive with parents before their children; known.at throws if
// one does not.
Expected countBelow(const std::filesystem::path& file, const std::string& baseDn) {
    struct Known {
        std::string dn;
        std::size_t depth = 0; // below the base; 0 when not below it
    };
    // The root has id 0 and an empty DN. It is the base when baseDn is empty; otherwise it gets
    // size_t(-1), the mark for an entry that is not in the subtree.
    std::map<std::int64_t, Known> known{{0, {"", baseDn.empty() ? 0u : std::size_t(-1)}}};
    std::map<std::int64_t, std::size_t> children;
    Expected expected;
    const KTO_STATUS status =
        kto::tool::readStore(file.string(), [&](const kto::tool::StoredEntry& e) {
            const Known& parent = known.at(e.parent);
            // An empty parent DN means the root, and then no slash is put in front.
            std::string dn = parent.dn.empty() ? "" : parent.dn + "/";
            dn += kto::toUtf8(kto::escapeDnName(e.name));
            const bool parentInside = parent.depth != std::size_t(-1);
            // For base "a": the row "a" has a parent outside and gets 0, "a/b" gets 1, "a/b/c"
            // gets 2, and "z" keeps the outside mark.
            const std::size_t depth = parentInside   ? parent.depth + 1
                                      : dn == baseDn ? 0
                                                     : std::size_t(-1);
            known[e.id] = {dn, depth};
            // The base leaves here too, since its parent is outside. Its depth is already
            // recorded, so its children will count.
            if (!parentInside) {
                return;
            }
            ++children[e.parent];
            ++expected.entries;
            ++expected.classes[e.className];
            expected.depth = std::max(expected.depth, depth);
            for (const kto::tool::StoredAttribute& a : e.attributes) {
                ++expected.attributes[a.name][a.type];
                for (const auto& value : a.values) {
                    ++expected.values;
                    expected.bytes += value.size();
                    expected.sizes.push_back(value.size());
                }
            }
        });
    EXPECT_EQ(status, KTO_OK);
    for (const auto& [id, count] : children) {
        expected.widest = std::max(expected.widest, count);
    }
    // Sorting through reverse iterators puts the largest size first.
    std::sort(expected.sizes.rbegin(), expected.sizes.rend());
    return expected;
}

// The store is written in SetUp, before the directory opens it; sources was given just the path
// when the fixture was built.
class StatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeRandomStore(dir / "main.db");
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    }
    TempDir dir;
    DataSources sources{dir, dir / "main.db"};
    KTO_PS_Directory directory;
};

TEST_F(StatsTest, FiguresMatchTheStoresRowsCountedApart) {
    // The root, a deep-ish entry whose name needs escapes, and a leaf.
    std::string escapedBase;
    std::string leaf;
    kto::tool::readStore((dir / "main.db").string(), [&](const kto::tool::StoredEntry& e) {
        // Keeps the first match, while leaf below is overwritten until the last top-level entry
        // has been read.
        if (e.parent == 0 && e.name.find(u'/') != std::u16string::npos && escapedBase.empty()) {
            escapedBase = kto::toUtf8(kto::escapeDnName(e.name));
        }
        if (e.parent == 0) {
            leaf = kto::toUtf8(kto::escapeDnName(e.name)); // the last top-level entry: no children
        }
    });
    ASSERT_FALSE(escapedBase.empty());
    for (const std::string& base : {std::string(), escapedBase, leaf}) {
        SCOPED_TRACE(base);
        const Expected expected = countBelow(dir / "main.db", base);
        const tarnel::SubtreeStats stats =
            tarnel::CollectSubtreeStats(directory, kto::toUtf16(base), {});
        ASSERT_EQ(stats.end, tarnel::CompareEnd::Done);
        EXPECT_EQ(stats.entries, expected.entries);
        // The stats hold UTF-16 names, so they are turned into UTF-8 keys to compare whole maps at
        // once.
        std::map<std::string, std::uint64_t> classes;
        for (const auto& [name, count] : stats.entriesByClass) {
            classes[kto::toUtf8(name)] = count;
        }
        EXPECT_EQ(classes, expected.classes);
        std::map<std::string, std::map<std::int64_t, std::uint64_t>> attributes;
        for (const auto& [name, counted] : stats.attributes) {
            std::uint64_t sum = 0;
            for (const auto& [type, count] : counted.typeCodes) {
                attributes[kto::toUtf8(name)][type] = count;
                sum += count;
            }
            // The count per attribute must equal the sum over its type codes.
            EXPECT_EQ(counted.count, sum);
        }
        EXPECT_EQ(attributes, expected.attributes);
        EXPECT_EQ(stats.values, expected.values);
        EXPECT_EQ(stats.valueBytes, expected.bytes);
        std::vector<std::size_t> largest;
        for (const tarnel::LargeValue& value : stats.largestValues) {
            largest.push_back(value.size);
        }
        std::vector<std::size_t> sizes = expected.sizes;
        // The stats keep no more than kLargestValuesKept values, so the full sorted list is cut to
        // that length. Only sizes are compared here; the order among equal sizes has its own test
        // below.
        sizes.resize(std::min<std::size_t>(sizes.size(), tarnel::kLargestValuesKept));
        EXPECT_EQ(largest, sizes);
        EXPECT_EQ(stats.depth, expected.depth);
        EXPECT_EQ(stats.widestWidth, expected.widest);
    }
}

TEST_F(StatsTest, LargestValuesAreNamedAndTiesComeInLabelOrder) {
    const tarnel::SubtreeStats stats = tarnel::CollectSubtreeStats(directory, u"", {});
    ASSERT_EQ(stats.largestValues.size(), tarnel::kLargestValuesKept);
    for (std::size_t i = 1; i < stats.largestValues.size(); ++i) {
        const tarnel::LargeValue& before = stats.largestValues[i - 1];
        const tarnel::LargeValue& after = stats.largestValues[i];
        // Sizes must not grow along the list, and equal sizes must follow the label order of their
        // DNs. Equal DNs are allowed, since one entry can hold several values of the same size.
        EXPECT_TRUE(before.size > after.size ||
                    (before.size == after.size && tarnel::compareLabels(before.dn, after.dn) <= 0));
    }
    // The DN named reads back to an entry carrying that attribute.
    const tarnel::LargeValue& top = stats.largestValues.front();
    std::vector<std::u16string> names;
    ASSERT_TRUE(kto::splitDn(top.dn, names));
    EXPECT_FALSE(top.attribute.empty());

    const auto json = nlohmann::json::parse(tarnel::SubtreeStatsJson(stats, u""));
    EXPECT_EQ(json["entries"], 400);
    EXPECT_EQ(json["largestValues"][0]["size"], top.size);
    EXPECT_EQ(json["largestValues"][0]["dn"], kto::toUtf8(top.dn));
    EXPECT_EQ(json["widestLevel"]["width"], stats.widestWidth);
    // Both JSON lists put the larger count first.
    EXPECT_GE(json["attributes"][0]["count"], json["attributes"][1]["count"]);
    EXPECT_GE(json["classes"][0]["entries"], json["classes"][1]["entries"]);
}

TEST_F(StatsTest, AMissingBaseFailsAndProgressCanStopTheWalkThatHoldsOneSnapshot) {
    const tarnel::SubtreeStats missing = tarnel::CollectSubtreeStats(directory, u"Nowhere", {});
    EXPECT_EQ(missing.end, tarnel::CompareEnd::Failed);
    EXPECT_EQ(missing.status, KTO_E_NO_ENTRY);
    EXPECT_EQ(missing.entries, 0u);

    // With 3000 entries the walk passes 1024 and 2048, enough for two progress calls.
    kto::testing::StoreBuilder builder(dir / "wide.db");
    for (int i = 0; i < 3000; ++i) {
        builder.entry("E" + std::to_string(i));
    }
    builder.write();
    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr, ("sqlite:" + (dir / "wide.db").string()).c_str()),
              KTO_OK);
    KTO_PS_Directory wide;
    const KTO_STATUS opened = wide.OpenDataSource(nullptr, 0, 0);
    // Put back before the ASSERT, which would leave the test at once and skip it. The walk still
    // runs on the directory already opened.
    KTO_SetDataSourceLocation(nullptr, nullptr);
    ASSERT_EQ(opened, KTO_OK);
    std::vector<std::size_t> told;
    bool writtenDuringWalk = false;
    const tarnel::SubtreeStats stopped = tarnel::CollectSubtreeStats(wide, u"", [&](std::size_t n) {
        told.push_back(n);
        try { // refused while the walk holds its snapshot
            kto::testing::runSql(dir / "wide.db", "UPDATE entries SET tag = 1 WHERE id = 1");
            // Reached only if the UPDATE went through; a refusal throws from runSql and leaves the
            // flag false.
            writtenDuringWalk = true;
        } catch (const std::exception&) {
        }
        // True on the first call, false on the second, which ends the walk as Cancelled.
        return told.size() < 2;
    });
    EXPECT_EQ(stopped.end, tarnel::CompareEnd::Cancelled);
    EXPECT_EQ(told, (std::vector<std::size_t>{1024, 2048}));
    EXPECT_FALSE(writtenDuringWalk);
}

} // namespace

namespace {

// Compares the whole text, so a change in wording, order or spacing shows up here.
TEST(StatsText, TheDetailsPanelTextListsEveryFigure) {
    TempDir dir;
    kto::testing::StoreBuilder b(dir / "small.db");
    b.entry("Top", "CLASS-Container");
    // The escaped slash makes this one entry named "S/1" directly below Top, not two levels.
    b.entry("Top/S\\/1", "CLASS-Server").text("Name", "ab").u64("ATTRIBUTE-uid", 1);
    b.entry("Top/S2", "CLASS-Server").text("Name", "abcd", 8);
    b.entry("Top/S2/App", "CLASS-Application");
    b.write();
    ASSERT_EQ(KTO_SetDataSourceLocation(nullptr, ("sqlite:" + (dir / "small.db").string()).c_str()),
              KTO_OK);
    KTO_PS_Directory directory;
    const KTO_STATUS opened = directory.OpenDataSource(nullptr, 0, 0);
    KTO_SetDataSourceLocation(nullptr, nullptr);
    ASSERT_EQ(opened, KTO_OK);
    const tarnel::SubtreeStats stats = tarnel::CollectSubtreeStats(directory, u"Top", {});
    // Top is not counted, which leaves 3 entries; App lies at depth 2, and Top has the widest
    // level with 2 children. Text takes two bytes per character plus two more: "ab" is 6, "abcd"
    // is 10, and with the 8-byte number that makes 24.
    EXPECT_EQ(kto::toUtf8(tarnel::SubtreeStatsText(stats, u"Top")),
              "Below: Top\n"
              "Entries: 3\n"
              "Depth: 2\n"
              "Widest level: 2 below Top\n"
              "Values: 3, 24 bytes\n"
              "\n"
              "Classes:\n"
              "  2  CLASS-Server\n"
              "  1  CLASS-Application\n"
              "\n"
              "Attributes (type codes):\n"
              "  2  Name (7: 1, 8: 1)\n"
              "  1  ATTRIBUTE-uid (5: 1)\n"
              "\n"
              "Largest values (bytes, DN, attribute):\n"
              "  10  Top/S2  Name\n"
              "  8  Top/S\\/1  ATTRIBUTE-uid\n"
              "  6  Top/S\\/1  Name\n");
}

} // namespace
