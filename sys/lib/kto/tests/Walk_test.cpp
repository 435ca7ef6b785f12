// Walks through the library as the browser's list walks do: a search for each level, below the
// DN of an entry the level above just delivered, all inside one read hold. What the library
// remembers or reads ahead meanwhile must never change what a search answers.
#include "KtoDirect.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "TestStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using kto::testing::DataSources;
using kto::testing::FirstEntry;
using kto::testing::StoreBuilder;
using kto::testing::TempDir;

namespace {

constexpr int kBranches = 300;
constexpr int kLeaves = 5; // so a walk searches below more than a thousand leaves

// Late in the walk, once it reads ahead, a name of Latin-1 and then one beyond it.
std::string branchName(int b) {
    if (b == 250) {
        return "N\u00E9";
    }
    if (b == 290) {
        return "N\u03A9";
    }
    return b == 7 ? "a/b\\c" : "N" + std::to_string(b);
}
std::string leafName(int b, int l) {
    return "L" + std::to_string(b * kLeaves + l);
}
std::uint64_t uidOf(int b, int l) {
    return 0x1000u + std::uint64_t(b) * kLeaves + std::uint64_t(l);
}

// Top, its branches, and leaves below each with a uid; one branch's name needs escaping.
void writeForest(const std::filesystem::path& file) {
    StoreBuilder builder(file);
    builder.entry("Top");
    for (int b = 0; b < kBranches; ++b) {
        const std::string branch = "Top/" + (b == 7 ? std::string("a\\/b\\\\c") : branchName(b));
        builder.entry(branch).text("Label", "branch");
        for (int l = 0; l < kLeaves; ++l) {
            builder.entry(branch + "/" + leafName(b, l), "CLASS-Server")
                .text("Label", "leaf")
                .u64("ATTRIBUTE-uid", uidOf(b, l));
        }
    }
    builder.write();
}

// Every entry below `base` in walk order, as its DN, with its uid (0 when it has none) read
// with GetFirstValue and nothing else.
std::map<std::u16string, std::uint64_t> walk(KTO_PS_Directory& directory,
                                             std::u16string_view base) {
    struct Level {
        Level(KTO_PS_Directory& service, const std::u16string& base)
            : dn(base), search(service, 1, dn.c_str(), 1, u"*", u"*") {}
        std::u16string dn;
        KTO_DIR_SearchHelper search;
        KTO_DIR_Entry entry;
        KTOString name;
        bool started = false;
    };
    std::map<std::u16string, std::uint64_t> found;
    std::vector<std::unique_ptr<Level>> levels;
    const auto enter = [&](const std::u16string& dn) {
        auto level = std::make_unique<Level>(directory, dn);
        std::uint32_t count = 0;
        EXPECT_EQ(level->search.Search(count), KTO_OK);
        levels.push_back(std::move(level));
    };
    enter(std::u16string(base));
    while (!levels.empty()) {
        Level& level = *levels.back();
        const KTO_STATUS rc = level.started ? level.search.GetNextEntry(level.name, level.entry)
                                            : level.search.GetFirstEntry(level.name, level.entry);
        level.started = true;
        if (rc != KTO_OK) {
            levels.pop_back();
            continue;
        }
        KTOString dn(level.dn);
        dn.appendDistinguishedName(level.name.view());
        const void* value = nullptr;
        std::uint32_t length = 0;
        std::uint32_t extra = 0;
        std::uint64_t uid = 0;
        if (level.entry.GetFirstValue(u"ATTRIBUTE-uid", value, length, extra) == KTO_OK) {
            uid = kto::readLittleEndian(value, length, 8);
        }
        found.emplace(dn.view(), uid);
        enter(std::u16string(dn.view()));
    }
    return found;
}

std::map<std::u16string, std::uint64_t> expectedForest() {
    std::map<std::u16string, std::uint64_t> expected;
    for (int b = 0; b < kBranches; ++b) {
        KTOString branch(u"Top");
        branch.appendDistinguishedName(kto::toUtf16(branchName(b)));
        expected.emplace(branch.view(), 0);
        for (int l = 0; l < kLeaves; ++l) {
            KTOString leaf(branch.view());
            leaf.appendDistinguishedName(kto::toUtf16(leafName(b, l)));
            expected.emplace(leaf.view(), uidOf(b, l));
        }
    }
    return expected;
}

std::vector<std::u16string> namesBelow(KTO_PS_Directory& directory, const char16_t* base,
                                       KTO_STATUS& status) {
    KTO_DIR_SearchHelper search(directory, 1, base, 1, u"*", u"*");
    std::uint32_t count = 0;
    status = search.Search(count);
    std::vector<std::u16string> names;
    KTOString name;
    KTO_DIR_Entry entry;
    for (KTO_STATUS rc = status < 0 ? KTO_NO_MORE : search.GetFirstEntry(name, entry); rc == KTO_OK;
         rc = search.GetNextEntry(name, entry)) {
        names.emplace_back(name.view());
    }
    return names;
}

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override { writeForest(store); }
    TempDir dir;
    std::filesystem::path store = dir / "forest.db";
    DataSources sources{dir, store};
};

TEST_F(WalkTest, AWalkInOneHoldFindsEveryEntryWithItsOwnValues) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    EXPECT_EQ(walk(directory, u"Top"), expectedForest());
    // Again on the same connection, now that it has read ahead once.
    EXPECT_EQ(walk(directory, u"Top"), expectedForest());
}

// Ids far apart, as no writer of ours leaves them, and a parent column that holds text.
// A damaged row is left out of what a walk is given, and counts once for the connection:
// whether the walk met it one search at a time or in what was read ahead, and however often it
// walks. A damaged row read ahead below a level the walk never asks for does not count.
TEST_F(WalkTest, EachDamagedRowOfWhatWasDeliveredCountsOnce) {
    kto::testing::runSql(
        store,
        "UPDATE entries SET tag = 4294967296 WHERE name = 'L0';" // met early, one by one
        "UPDATE entries SET key = 'k' WHERE name = 'L1400';"     // met in what was read ahead
        "UPDATE attributes SET type = 70000 WHERE name = 'ATTRIBUTE-uid' AND entry ="
        " (SELECT id FROM entries WHERE name = 'L1300');"
        "INSERT INTO entries(parent, name, class, tag, key) VALUES (0, 'Aside', 'C', -1, 0);");
    auto expected = expectedForest();
    expected.erase(u"Top/N0/L0");
    expected.erase(u"Top/N280/L1400");
    expected[u"Top/N260/L1300"] = 0;
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    EXPECT_EQ(directory.DamagedRowsSkipped(), 0u);
    EXPECT_EQ(walk(directory, u"Top"), expected);
    EXPECT_EQ(directory.DamagedRowsSkipped(), 3u);
    EXPECT_EQ(walk(directory, u"Top"), expected);
    EXPECT_EQ(directory.DamagedRowsSkipped(), 3u);
    KTO_STATUS status = KTO_OK;
    EXPECT_EQ(namesBelow(directory, u"", status), std::vector<std::u16string>{u"Top"});
    EXPECT_EQ(directory.DamagedRowsSkipped(), 4u);
    // A connection of its own counts what it reads.
    directory.CloseDataSource();
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    EXPECT_EQ(directory.DamagedRowsSkipped(), 0u);
}

TEST_F(WalkTest, AWalkOverSparseIdsOrOddParentsFindsTheSameEntries) {
    const char* const changes[] = {
        "UPDATE entries SET id = id * 1000003, parent = parent * 1000003;"
        "UPDATE attributes SET entry = entry * 1000003;"
        "UPDATE attribute_values SET entry = entry * 1000003",
        "INSERT INTO entries(parent, name, class, tag, key) VALUES('x', 'Odd', 'C', 0, 0)",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        kto::testing::runSql(store, change);
        KTO_PS_Directory directory;
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        EXPECT_EQ(walk(directory, u"Top"), expectedForest());
    }
}

// Below a DN equal, or nearly equal, to that of an entry another search just delivered.
TEST_F(WalkTest, ASearchBelowADeliveredEntryAnswersAsTheDnWould) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    FirstEntry top(directory, u"Top");
    ASSERT_EQ(top.read(), KTO_OK);
    for (int b = 1; b <= 7; ++b) {
        ASSERT_EQ(top.search.GetNextEntry(top.name, top.entry), KTO_OK);
    }
    ASSERT_EQ(top.name.view(), u"a/b\\c"); // the last delivered

    struct Case {
        const char16_t* base;
        KTO_STATUS status;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {u"Top/a\\/b\\\\c", KTO_OK, {u"L35", u"L36", u"L37", u"L38", u"L39"}},
        {u"Top/a/b\\\\c", KTO_E_NO_ENTRY, {}}, // unescaped: a path through "a"
        {u"Top/a\\/b\\\\", KTO_E_NO_ENTRY, {}},
        {u"Top/a\\/b\\\\c\\", KTO_E_BAD_ARGUMENT, {}}, // a trailing escape
        {u"Top//a\\/b\\\\c", KTO_E_BAD_ARGUMENT, {}},  // an empty name
        {u"Top/N0", KTO_OK, {u"L0", u"L1", u"L2", u"L3", u"L4"}},
        {u"Top/N0/L0", KTO_OK, {}},
        {u"Top/N", KTO_E_NO_ENTRY, {}},
        {u"Top/N00", KTO_E_NO_ENTRY, {}},
        {u"To", KTO_E_NO_ENTRY, {}},
        {u"Top", KTO_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kto::toUtf8(c.base));
        KTO_STATUS status = KTO_OK;
        const std::vector<std::u16string> names = namesBelow(directory, c.base, status);
        EXPECT_EQ(status, c.status);
        if (c.names.empty() && std::u16string_view(c.base) == u"Top") {
            EXPECT_EQ(names.size(), std::size_t{kBranches});
        } else {
            EXPECT_EQ(names, c.names);
        }
    }
}

// Below entries of a level whose search is still open, in an order of the walk's own (the
// compare goes by label): each answers as its DN does on a connection that knows nothing yet,
// and so again once the level's search is gone.
TEST_F(WalkTest, ASearchBelowAnyEntryOfALevelStillOpenAnswersAsTheDnWould) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    auto top = std::make_unique<FirstEntry>(directory, u"Top");
    ASSERT_EQ(top->read(), KTO_OK); // the level read, its first entry delivered
    const char16_t* const bases[] = {
        u"Top/N299", u"Top/N\u00E9", u"Top/N\u03A9", u"Top/a\\/b\\\\c",   u"Top/\\N5",
        u"Top/N3",   u"Top/N3/L15",  u"Top/N0",      u"Top/Nowhere",      u"Top/N3/",
        u"Top/N3\\", u"Top//N3",     u"Top/N\\/3",   u"Top/N3/L15/Below",
    };
    for (const bool levelOpen : {true, false}) {
        for (const char16_t* base : bases) {
            SCOPED_TRACE(kto::toUtf8(base) + (levelOpen ? " (level open)" : ""));
            KTO_PS_Directory alone;
            ASSERT_EQ(alone.OpenDataSource(nullptr, 0, 0), KTO_OK);
            KTO_STATUS expected = KTO_OK;
            const std::vector<std::u16string> names = namesBelow(alone, base, expected);
            KTO_STATUS status = KTO_OK;
            EXPECT_EQ(namesBelow(directory, base, status), names);
            EXPECT_EQ(status, expected);
        }
        top.reset();
    }
}

// What a walk learnt and read ahead belongs to its snapshot: after the hold ends the store may
// change, and the next walk must see it as it is then.
TEST_F(WalkTest, NothingReadAheadOutlivesTheHold) {
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    ASSERT_EQ(walk(directory, u"Top"), expectedForest());
    {
        kto::testing::SqlSession writer(store);
        // The last two branches, the last walked, trade names; a leaf gains a child; a uid
        // changes.
        writer.exec("UPDATE entries SET name = 'swap' WHERE name = 'N298';"
                    "UPDATE entries SET name = 'N298' WHERE name = 'N299';"
                    "UPDATE entries SET name = 'N299' WHERE name = 'swap';"
                    "INSERT INTO entries(parent, name, class, tag, key)"
                    " SELECT id, 'Below', 'CLASS-Test', 0, 0 FROM entries WHERE name = 'L10';"
                    "UPDATE attribute_values SET bytes = x'2a00000000000000' WHERE entry ="
                    " (SELECT id FROM entries WHERE name = 'L11') AND attr_seq ="
                    " (SELECT seq FROM attributes a WHERE a.entry = attribute_values.entry"
                    " AND a.name = 'ATTRIBUTE-uid')");
    }
    KTO_STATUS status = KTO_OK;
    EXPECT_EQ(namesBelow(directory, u"Top/N299", status),
              (std::vector<std::u16string>{u"L1490", u"L1491", u"L1492", u"L1493", u"L1494"}));
    std::map<std::u16string, std::uint64_t> expected;
    for (const auto& [dn, uid] : expectedForest()) {
        std::u16string moved = dn;
        if (moved.rfind(u"Top/N298", 0) == 0) {
            moved.replace(0, 8, u"Top/N299");
        } else if (moved.rfind(u"Top/N299", 0) == 0) {
            moved.replace(0, 8, u"Top/N298");
        }
        expected.emplace(moved, uid);
    }
    expected[u"Top/N2/L10/Below"] = 0;
    expected[u"Top/N2/L11"] = 42;
    EXPECT_EQ(walk(directory, u"Top"), expected);
}

// The first look at an entry may read one attribute alone; whatever is asked next reads the
// whole entry, and values being delivered go on where they were.
TEST(OneAttributeRead, LaterCallsSeeTheWholeEntryAndValuesGoOn) {
    TempDir dir;
    const auto store = dir / "store.db";
    StoreBuilder(store)
        .entry("E")
        .text("First", "one")
        .attribute("Multi", 6,
                   {kto::littleEndian(1, 4), kto::littleEndian(2, 4), kto::littleEndian(3, 4)})
        .text("Last", "end")
        .write();
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    FirstEntry first(directory, u"");
    ASSERT_EQ(first.read(), KTO_OK);
    KTO_DIR_Entry& entry = first.entry;
    const void* value = nullptr;
    std::uint32_t length = 0;
    std::uint32_t extra = 0;
    ASSERT_EQ(entry.GetFirstValue(u"Multi", value, length, extra), KTO_OK);
    EXPECT_EQ(kto::readLittleEndian(value, length, 4), 1u);
    const KTO_DIR_Attribute* last = entry.GetAttribute(u"Last");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, 7u);
    ASSERT_EQ(entry.GetNextValue(u"Multi", value, length, extra), KTO_OK);
    EXPECT_EQ(kto::readLittleEndian(value, length, 4), 2u);
    EXPECT_EQ(extra, 1u);
    ASSERT_EQ(entry.GetNextValue(u"Multi", value, length, extra), KTO_OK);
    EXPECT_EQ(kto::readLittleEndian(value, length, 4), 3u);
    EXPECT_EQ(entry.GetNextValue(u"Multi", value, length, extra), KTO_NO_MORE);
    EXPECT_EQ(kto::testing::attributeNames(entry),
              (std::vector<std::u16string>{u"First", u"Multi", u"Last"}));
    EXPECT_EQ(entry.GetFirstValue(u"Missing", value, length, extra), KTO_NO_MORE);
}

// Every attribute of every entry below `base`, as "name type flag: values in hex", read as a
// tree fill reads them: one search, then each entry's attributes and values. `afterEntry` runs
// after each entry with the number read so far, while the search still holds its read.
std::map<std::u16string, std::vector<std::string>>
contentsBelow(KTO_PS_Directory& directory, const char16_t* base,
              const std::function<void(std::size_t)>& afterEntry = {}) {
    std::map<std::u16string, std::vector<std::string>> found;
    KTO_DIR_SearchHelper search(directory, 1, base, 1, u"*", u"*");
    std::uint32_t count = 0;
    EXPECT_EQ(search.Search(count), KTO_OK);
    KTOString name;
    KTO_DIR_Entry entry;
    for (KTO_STATUS rc = search.GetFirstEntry(name, entry); rc == KTO_OK;
         rc = search.GetNextEntry(name, entry)) {
        std::vector<std::string>& attributes = found[std::u16string(name.view())];
        KTOString attribute;
        KTOString other;
        std::uint16_t type = 0;
        for (KTO_STATUS at = entry.GetFirstAttribute(attribute, other, type, count); at == KTO_OK;
             at = entry.GetNextAttribute(attribute, other, type, count)) {
            const KTO_DIR_Attribute* described = entry.GetAttribute(attribute.text());
            std::string line = kto::toUtf8(attribute.view()) + " " + std::to_string(type) + " " +
                               std::to_string(described ? described->flagWord : 0) + ":";
            const void* value = nullptr;
            std::uint32_t length = 0;
            std::uint32_t extra = 0;
            for (KTO_STATUS v = entry.GetFirstValue(attribute.text(), value, length, extra);
                 v == KTO_OK; v = entry.GetNextValue(attribute.text(), value, length, extra)) {
                line += " ";
                for (std::uint32_t i = 0; i < length; ++i) {
                    static constexpr char kDigits[] = "0123456789abcdef";
                    const auto byte = static_cast<const std::uint8_t*>(value)[i];
                    line += {kDigits[byte >> 4], kDigits[byte & 15]};
                }
            }
            attributes.push_back(line);
        }
        if (afterEntry) {
            afterEntry(found.size());
        }
    }
    return found;
}

// A wide level of `children` entries C0, C1, ... and what each must show: every seventh has no
// attributes, the rest a label and every third a second attribute of two values; C1500 has an
// entry of its own below it. The second attribute of each entry in `damaged` has a type too
// wide, so it is left out as it is when the entry is read alone.
using WideContents = std::map<std::u16string, std::vector<std::string>>;
WideContents writeWideLevel(const std::filesystem::path& store, int children,
                            const std::set<int>& damaged, char labelInitial = 'C') {
    WideContents expected;
    {
        StoreBuilder builder(store);
        builder.entry("Wide");
        for (int i = 0; i < children; ++i) {
            const std::string name = "C" + std::to_string(i);
            builder.entry("Wide/" + name);
            std::vector<std::string>& attributes = expected[kto::toUtf16(name)];
            if (i % 7 == 0) {
                continue; // no attributes
            }
            const std::string label = labelInitial + name.substr(1);
            builder.text("Label", label);
            std::string hex;
            for (const char c : label) {
                static constexpr char kDigits[] = "0123456789abcdef";
                hex += {kDigits[(c >> 4) & 15], kDigits[c & 15], '0', '0'};
            }
            attributes.push_back("Label 7 0: " + hex + "0000");
            if (i % 3 == 0) {
                builder.attribute("Two", 6, {kto::littleEndian(1, 4), kto::littleEndian(2, 4)}, 1);
                if (!damaged.count(i)) {
                    attributes.push_back("Two 6 1: 01000000 02000000");
                }
            }
            if (i == 1500) {
                builder.entry("Wide/" + name + "/Below").text("Label", "below");
            }
        }
        builder.write();
    }
    for (const int i : damaged) {
        kto::testing::runSql(store, "UPDATE attributes SET type = 70000 WHERE name = 'Two' AND"
                                    " entry = (SELECT id FROM entries WHERE name = 'C" +
                                        std::to_string(i) + "')");
    }
    return expected;
}

// A level too wide to read entry by entry is read in passes over its id range, side by side on
// a machine of several cores. What lies in that range but not in the level (an entry's own
// child) stays out, and a damaged attribute is left out as it is when the entry is read alone,
// wherever it lies among the parts.
TEST(WideLevel, EveryEntryGetsItsOwnContentsAsWhenReadAlone) {
    TempDir dir;
    const auto store = dir / "wide.db";
    const int sizes[] = {3000, 9000};
    for (const int children : sizes) {
        SCOPED_TRACE(children);
        const WideContents wide = writeWideLevel(store, children, {2001, 4500, 4503, 6747, 8997});
        DataSources sources(dir, store);
        KTO_PS_Directory directory;
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        EXPECT_EQ(contentsBelow(directory, u"Wide"), wide);
        // Below it, and the level again in a hold of its own.
        const auto below = contentsBelow(directory, u"Wide/C1500");
        EXPECT_EQ(below, (std::map<std::u16string, std::vector<std::string>>{
                             {u"Below", {"Label 7 0: 620065006c006f0077000000"}}}));
        EXPECT_EQ(contentsBelow(directory, u"Wide"), wide);
        EXPECT_EQ(directory.DamagedRowsSkipped(), children > 8997 ? 5u : 1u);
        directory.CloseDataSource();
        std::filesystem::remove(store);
    }
}

// A writer waiting to commit keeps any new reader out of the file: the parts of a wide level
// another connection would read are then read by the store's own, and nothing is missing.
TEST(WideLevel, AWriterWaitingToCommitLeavesTheLevelToTheStoresConnection) {
    TempDir dir;
    const auto store = dir / "wide.db";
    const WideContents wide = writeWideLevel(store, 9000, {4503});
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    kto::testing::SqlSession writer(store);
    bool waiting = false;
    const auto level = contentsBelow(directory, u"Wide", [&](std::size_t read) {
        if (read != 1) {
            return;
        }
        writer.exec("BEGIN IMMEDIATE; UPDATE attributes SET type = 5 WHERE name = 'Label'");
        try {
            writer.exec("COMMIT"); // refused while the search reads: the writer waits, pending
        } catch (const std::runtime_error&) {
            waiting = true;
        }
    });
    EXPECT_TRUE(waiting);
    EXPECT_EQ(level, wide);
    writer.exec("ROLLBACK");
}

// Whether a writer in another process commits a change to `store` now.
bool anotherProcessCommits(const std::filesystem::path& store) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            kto::testing::SqlSession writer(store); // waits for no lock
            writer.exec("UPDATE meta SET value = value");
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The further connections that read parts of a wide level leave the read lock of the store's
// connection in place: a writer elsewhere cannot commit until the search is done.
TEST(WideLevel, ReadingInPartsKeepsWritersOutUntilTheSearchEnds) {
    TempDir dir;
    const auto store = dir / "wide.db";
    const WideContents wide = writeWideLevel(store, 9000, {});
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    std::optional<bool> committedDuring;
    EXPECT_EQ(contentsBelow(directory, u"Wide",
                            [&](std::size_t read) {
                                if (read == wide.size()) {
                                    committedDuring = anotherProcessCommits(store);
                                }
                            }),
              wide);
    EXPECT_EQ(committedDuring, false);
    EXPECT_TRUE(anotherProcessCommits(store));
}

// A store written anew and renamed over the one being read may begin with the very same header;
// the parts are still read from the file the store's connection has.
TEST(WideLevel, AStoreRenamedOverTheOneBeingReadIsNotReadForIt) {
    TempDir dir;
    const auto store = dir / "wide.db";
    const auto other = dir / "other.db";
    const WideContents wide = writeWideLevel(store, 9000, {});
    const WideContents otherWide = writeWideLevel(other, 9000, {}, 'D');
    ASSERT_NE(otherWide, wide);
    const auto headerOf = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string header(100, '\0');
        in.read(header.data(), static_cast<std::streamsize>(header.size()));
        return header;
    };
    ASSERT_EQ(headerOf(store), headerOf(other)); // else the header alone would tell them apart
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    EXPECT_EQ(contentsBelow(directory, u"Wide",
                            [&](std::size_t read) {
                                if (read == 1) {
                                    std::filesystem::rename(other, store);
                                }
                            }),
              wide);
    ASSERT_EQ(directory.CloseDataSource(), KTO_OK);
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    EXPECT_EQ(contentsBelow(directory, u"Wide"), otherWide); // the store opened again
}

// The entries a search below `base` delivers, as "name class tag key", in their order.
std::vector<std::string> levelBelow(KTO_PS_Directory& directory, const char16_t* base) {
    std::vector<std::string> level;
    KTO_DIR_SearchHelper search(directory, 1, base, 1, u"*", u"*");
    std::uint32_t count = 0;
    EXPECT_EQ(search.Search(count), KTO_OK);
    KTOString name;
    KTO_DIR_Entry entry;
    for (KTO_STATUS rc = search.GetFirstEntry(name, entry); rc == KTO_OK;
         rc = search.GetNextEntry(name, entry)) {
        level.push_back(kto::toUtf8(name.view()) + " " + kto::toUtf8(entry.className.view()) + " " +
                        std::to_string(entry.entryTag) + " " + std::to_string(entry.entryKey));
    }
    EXPECT_EQ(count, level.size());
    return level;
}

// A level of more than a thousand entries is read past its first thousand in one pass over
// its id range: what it delivers is what the level query delivers, whether its ids lie close
// together or far apart, whatever else lies between them and whatever rows are damaged.
TEST(WideLevel, AWideLevelDeliversWhatTheLevelQueryDelivers) {
    struct Shape {
        const char* name;
        int children;
        int othersBetween; // entries of another level written after each child
    };
    const Shape shapes[] = {
        {"a thousand and twenty-four", 1024, 0},
        {"one more", 1025, 0},
        {"close together", 3000, 1},
        {"far apart", 3000, 5},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const auto store = dir / "wide.db";
        const std::set<std::string> damaged = {"C1250", "C1500", "C1750",
                                               "C2250", "C2500", "C2750"};
        std::vector<std::string> expected;
        {
            StoreBuilder builder(store);
            builder.entry("Wide").entry("Other");
            for (int i = 0; i < shape.children; ++i) {
                const std::string name = "C" + std::to_string(i) + (i == 2000 ? "\u00E9" : "");
                const std::string className = i % 500 == 0 ? "CLASS-Odd" : "CLASS-Server";
                builder.entry("Wide/" + name, className, static_cast<std::uint32_t>(i), 7);
                if (!damaged.count(name)) {
                    expected.push_back(name + " " + className + " " + std::to_string(i) + " 7");
                }
                for (int o = 0; o < shape.othersBetween; ++o) {
                    builder.entry("Other/O" + std::to_string(i) + "-" + std::to_string(o));
                }
            }
            builder.write();
        }
        // Damaged rows beyond the first thousand: a tag too wide, a key that is no integer, and
        // a parent that is no integer, which names no level.
        kto::testing::runSql(store, "UPDATE entries SET tag = 4294967296 WHERE name = 'C1250';"
                                    "UPDATE entries SET key = 'k' WHERE name = 'C1500';"
                                    "UPDATE entries SET parent = 1.5 WHERE name = 'C1750';"
                                    "UPDATE entries SET tag = -1 WHERE name = 'C2250';"
                                    "UPDATE entries SET key = 1.5 WHERE name = 'C2500';"
                                    "UPDATE entries SET parent = 'Wide' WHERE name = 'C2750';");
        DataSources sources(dir, store);
        KTO_PS_Directory directory;
        ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
        EXPECT_EQ(levelBelow(directory, u"Wide"), expected);
        EXPECT_EQ(levelBelow(directory, u"Wide"), expected); // and again, in a hold of its own
        // The tags and keys out of range; a parent that is no integer names no level.
        EXPECT_EQ(directory.DamagedRowsSkipped(), shape.children > 2500 ? 4u : 0u);
    }
}

// The one-pass read of a wide level pairs attributes and values on integer keys; keys of other
// types compare by SQLite's own rules, and then the level is read as SQL pairs them.
TEST(WideLevel, KeysThatAreNoIntegersArePairedAsSqlPairsThem) {
    TempDir dir;
    const auto store = dir / "wide.db";
    {
        StoreBuilder builder(store);
        builder.entry("Wide");
        for (int i = 0; i < 9000; ++i) {
            builder.entry("Wide/C" + std::to_string(i))
                .text("First", "a")
                .attribute("Second", 6, {kto::littleEndian(1, 4), kto::littleEndian(2, 4)})
                .text("Third", "c");
        }
        builder.write();
    }
    // C5500's second attribute and its values under a key of 1.5, its first value's own seq
    // made text; an orphan value of C5600 under a text key.
    kto::testing::runSql(store,
                         "UPDATE attribute_values SET attr_seq = 1.5 WHERE attr_seq = 1 AND entry ="
                         " (SELECT id FROM entries WHERE name = 'C5500');"
                         "UPDATE attributes SET seq = 1.5 WHERE seq = 1 AND entry ="
                         " (SELECT id FROM entries WHERE name = 'C5500');"
                         "UPDATE attribute_values SET seq = 'x' WHERE seq = 0 AND attr_seq = 1.5;"
                         "INSERT INTO attribute_values SELECT id, 'k', 0, x'01' FROM entries"
                         " WHERE name = 'C5600'");
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    const auto level = contentsBelow(directory, u"Wide");
    ASSERT_EQ(level.size(), 9000u);
    EXPECT_EQ(level.at(u"C0"), level.at(u"C8999"));
    EXPECT_EQ(level.at(u"C5600"), level.at(u"C0"));
    EXPECT_EQ(level.at(u"C5500"),
              (std::vector<std::string>{"First 7 0: 61000000", "Second 6 0: 02000000 01000000",
                                        "Third 7 0: 63000000"}));
}

// A chain deeper than the stack could recurse, walked with every level's search alive at once.
TEST(DeepWalk, AChainDeeperThanTheStackCouldRecurseIsWalkedToItsEnd) {
    constexpr int kDepth = 150;
    TempDir dir;
    const auto store = dir / "deep.db";
    {
        StoreBuilder builder(store);
        std::string dn;
        for (int depth = 0; depth < kDepth; ++depth) {
            dn += depth ? "/d" : "d";
            builder.entry(dn);
            if (depth == kDepth - 1) {
                builder.u64("ATTRIBUTE-uid", 7);
            }
        }
        builder.write();
    }
    DataSources sources(dir, store);
    KTO_PS_Directory directory;
    ASSERT_EQ(directory.OpenDataSource(nullptr, 0, 0), KTO_OK);
    std::map<std::u16string, std::uint64_t> found;
    ASSERT_TRUE(kto::testing::onSmallStack([&] { found = walk(directory, u""); }));
    ASSERT_EQ(found.size(), std::size_t{kDepth});
    const auto deepest = std::prev(found.end()); // the longest DN sorts last
    EXPECT_EQ(deepest->first.size(), std::size_t{kDepth * 2 - 1});
    EXPECT_EQ(deepest->second, 7u);
}

} // namespace
