// What a walk reads ahead is given back while the walk goes on, once the walk has passed it;
// every search must still answer exactly what the store holds, whether it comes from what is
// still held, from the query where it was given back, or out of the walk's order.
#include "BlockArray.h"
#include "SqliteStore.h"
#include "TestStore.h"
#include "sqlite/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using kto::BlockArray;
using kto::EntryContents;
using kto::EntryId;
using kto::EntryRow;

TEST(BlockArray, ReadsBackAcrossBlocksAndKeepsWhatIsNotGivenBack) {
    BlockArray<std::uint32_t, 64> values; // 16 a block
    std::vector<std::uint32_t> run(37);
    std::iota(run.begin(), run.end(), 1000u);
    for (std::uint32_t i = 0; i < 20; ++i) {
        values.push_back(i);
    }
    values.append(run.data(), run.size()); // starts inside a block and ends two blocks on
    ASSERT_EQ(values.size(), 57u);
    std::vector<std::uint32_t> stretched;
    std::size_t stretches = 0;
    values.forEachStretch(10, 40, [&](const std::uint32_t* part, std::size_t count) {
        stretched.insert(stretched.end(), part, part + count);
        ++stretches;
    });
    EXPECT_EQ(stretches, 4u);
    ASSERT_EQ(stretched.size(), 40u);
    EXPECT_EQ(stretched.front(), 10u);
    EXPECT_EQ(stretched[10], 1000u);
    EXPECT_EQ(stretched.back(), 1029u);

    values.releaseBefore(31); // only whole blocks go
    EXPECT_EQ(values.firstHeld(), 16u);
    EXPECT_EQ(values[16], 16u);
    EXPECT_EQ(values[20], 1000u);
    EXPECT_EQ(values.back(), 1036u);
    const auto less = [](std::uint32_t v, std::uint32_t key) { return v < key; };
    EXPECT_EQ(kto::lowerBound(values, values.firstHeld(), 1030u, less), 50u);
    EXPECT_EQ(kto::lowerBound(values, values.firstHeld(), 5000u, less), 57u);
    values.releaseBefore(1000); // never past the end
    EXPECT_EQ(values.firstHeld(), 48u);
    EXPECT_EQ(values[56], 1036u);

    values.growTo(70);
    EXPECT_EQ(values[56], 1036u);
    EXPECT_EQ(values[69], 0u);
    values.push_back(7);
    EXPECT_EQ(values.back(), 7u);
    values.clear();
    EXPECT_EQ(values.size(), 0u);
    EXPECT_EQ(values.firstHeld(), 0u);
}

// Enough entries, names and uids to give back whole blocks of each (a block of attributes holds
// 16,384) well before the walk's end, and no more: every entry is asked about three times.
constexpr int kBranches = 100;
constexpr int kLeaves = 200;

std::string leafName(int b, int l) {
    char name[48];
    std::snprintf(name, sizeof name, "Leaf-%03d-%03d-of-a-long-walk", b, l);
    return name;
}

// Top, its branches and their leaves, each leaf with a uid, written parent first.
void writeStore(const std::filesystem::path& file) {
    kto::testing::StoreBuilder builder(file);
    builder.entry("Top");
    for (int b = 0; b < kBranches; ++b) {
        const std::string branch = "Top/Branch" + std::to_string(b);
        builder.entry(branch, "CLASS-Site", 10);
        for (int l = 0; l < kLeaves; ++l) {
            builder.entry(branch + "/" + leafName(b, l), "CLASS-Server", 17, 0x0B00000000u + l)
                .u64("ATTRIBUTE-uid", 0x1000u + std::uint64_t(b) * kLeaves + std::uint64_t(l));
        }
    }
    builder.write();
}

struct Answer {
    std::vector<std::tuple<EntryId, std::u16string, std::u16string, std::uint32_t, std::uint64_t>>
        children;
    std::vector<std::vector<std::uint8_t>> uid; // each attribute's bytes, all values joined
    bool operator==(const Answer& other) const {
        return children == other.children && uid == other.uid;
    }
};

Answer ask(kto::StoreBackend& store, EntryId id) {
    Answer answer;
    std::vector<EntryRow> rows;
    EXPECT_EQ(store.children(id, rows), KTO_OK);
    for (const EntryRow& row : rows) {
        answer.children.emplace_back(row.id, row.name, row.className, row.tag, row.key);
    }
    EntryContents contents;
    EXPECT_EQ(store.attributeValues(id, u"ATTRIBUTE-uid", contents), KTO_OK);
    for (const kto::AttributeRecord& record : contents.attributes) {
        if (record.attribute.name.view() != u"ATTRIBUTE-uid") {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t v = 0; v < record.valueCount; ++v) {
            const kto::ValueSpan span = contents.values[record.firstValue + v];
            bytes.insert(bytes.end(), contents.bytes.begin() + span.offset,
                         contents.bytes.begin() + span.offset + span.length);
        }
        answer.uid.push_back(std::move(bytes));
    }
    return answer;
}

// What the store holds, read with plain SQL in two passes: each entry's level, and the bytes of
// its uid attributes, for every id that has either.
std::map<EntryId, Answer> held(const std::filesystem::path& file) {
    std::map<EntryId, Answer> answers;
    kto::sqlite::Database db;
    EXPECT_EQ(db.open(file.string(), SQLITE_OPEN_READONLY), SQLITE_OK);
    kto::sqlite::Statement entries;
    EXPECT_EQ(entries.prepare(db, "SELECT parent, id, name, class, tag, key FROM entries"
                                  " ORDER BY parent, id"),
              SQLITE_OK);
    while (entries.step() == SQLITE_ROW) {
        answers[entries.int64(0)].children.emplace_back(
            entries.int64(1), std::u16string(entries.text16(2)), std::u16string(entries.text16(3)),
            static_cast<std::uint32_t>(entries.int64(4)),
            static_cast<std::uint64_t>(entries.int64(5)));
    }
    kto::sqlite::Statement uids;
    EXPECT_EQ(uids.prepare(db, "SELECT a.entry, a.seq, v.bytes FROM attributes a"
                               " LEFT JOIN attribute_values v"
                               " ON v.entry = a.entry AND v.attr_seq = a.seq"
                               " WHERE a.name = 'ATTRIBUTE-uid' ORDER BY a.entry, a.seq, v.seq"),
              SQLITE_OK);
    EntryId lastEntry = 0;
    std::int64_t lastSeq = -1;
    while (uids.step() == SQLITE_ROW) {
        auto& uid = answers[uids.int64(0)].uid;
        if (uids.int64(0) != lastEntry || uids.int64(1) != lastSeq) {
            uid.emplace_back();
            lastEntry = uids.int64(0);
            lastSeq = uids.int64(1);
        }
        if (!uids.isNull(2)) {
            const auto [data, size] = uids.blob(2);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            uid.back().insert(uid.back().end(), bytes, bytes + size);
        }
    }
    return answers;
}

struct Walked {
    std::vector<EntryId> order; // the entries in the order the walk asked about them
    std::vector<Answer> answers;
};

// Asks about each entry as the list walks do: its uid, then the level below it, depth first;
// each level's entries in the store's order, or backwards.
Walked walk(kto::StoreBackend& store, bool backwards) {
    Walked walked;
    std::vector<std::vector<EntryId>> pending{{kto::kRootId}};
    while (!pending.empty()) {
        if (pending.back().empty()) {
            pending.pop_back();
            continue;
        }
        const EntryId id = pending.back().back();
        pending.back().pop_back();
        walked.order.push_back(id);
        walked.answers.push_back(ask(store, id));
        std::vector<EntryId> below;
        for (const auto& child : walked.answers.back().children) {
            below.push_back(std::get<0>(child));
        }
        if (!backwards) {
            std::reverse(below.begin(), below.end()); // taken from the back
        }
        pending.push_back(std::move(below));
    }
    return walked;
}

std::shared_ptr<kto::StoreBackend> open(const std::filesystem::path& file) {
    std::shared_ptr<kto::StoreBackend> store;
    EXPECT_EQ(kto::SqliteStore::open(file.string(), store), KTO_OK);
    return store;
}

constexpr std::size_t kPlainEvery = 61;

TEST(ReadAheadGivenBack, EverySearchAnswersAsTheStoreDoesBeforeAndAfterIt) {
    kto::testing::TempDir dir;
    const auto file = dir / "walk.db";
    writeStore(file);
    const struct {
        const char* name;
        const char* change; // to the store before the walk
        bool backwards;
        bool givesBack;
    } cases[] = {
        {"dense ids, in order", "", false, true},
        // Levels found by search rather than looked up; negated first, so no id meets another.
        {"sparse ids, in order",
         "BEGIN; UPDATE entries SET id = -id, parent = -parent;"
         "UPDATE entries SET id = -id * 5, parent = -parent * 5;"
         "UPDATE attributes SET entry = -entry; UPDATE attributes SET entry = -entry * 5;"
         "UPDATE attribute_values SET entry = -entry;"
         "UPDATE attribute_values SET entry = -entry * 5; COMMIT",
         false, true},
        // A walk that steps back all the time keeps all it read.
        {"backwards", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.change != '\0') {
            kto::testing::runSql(file, c.change);
        }
        // The answers to expect: what the file holds, and outside a hold, where every search is
        // the query's own, what the store answers (that is asked of some entries only: the
        // plain reads of every entry would take most of the test's time).
        const std::map<EntryId, Answer> expected = held(file);
        const auto plain = open(file);
        const auto store = open(file);
        ASSERT_TRUE(plain && store);
        std::shared_ptr<kto::ReadHold> hold;
        ASSERT_EQ(store->holdReads(hold), KTO_OK);
        const Walked walked = walk(*store, c.backwards);
        ASSERT_EQ(walked.order.size(), 2u + kBranches * (1u + kLeaves)); // the root, Top, ...
        for (std::size_t i = 0; i < walked.order.size(); ++i) {
            const auto found = expected.find(walked.order[i]);
            ASSERT_EQ(walked.answers[i], found == expected.end() ? Answer{} : found->second)
                << walked.order[i];
            if (i % kPlainEvery == 0) {
                ASSERT_EQ(walked.answers[i], ask(*plain, walked.order[i])) << walked.order[i];
            }
        }
        const std::size_t givenBack = static_cast<kto::SqliteStore&>(*store).aheadGivenBack();
        EXPECT_EQ(givenBack > 0, c.givesBack) << givenBack;
        // Within the same hold, every entry again, from the last back to the first: below what
        // was given back, and beside it.
        for (std::size_t i = walked.order.size(); i-- > 0;) {
            ASSERT_EQ(ask(*store, walked.order[i]), walked.answers[i]) << walked.order[i];
        }
        // One id past every entry, and one below the root, have nothing.
        EXPECT_EQ(ask(*store, 10 * static_cast<EntryId>(walked.order.size())), Answer{});
        EXPECT_EQ(ask(*store, -1), Answer{});
    }
}

} // namespace
