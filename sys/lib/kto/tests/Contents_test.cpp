// An entry's contents come from two passes over its attributes and its values, paired by the
// store, not from the join of the two tables: whatever the rows, they must pair as the join does.
#include "SqliteStore.h"
#include "TestStore.h"
#include "sqlite/Database.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using kto::EntryContents;
using kto::EntryId;

// The attributes, in order, each with its name, type, flag and values.
using Read = std::vector<std::tuple<std::u16string, std::uint16_t, std::uint16_t,
                                    std::vector<std::vector<std::uint8_t>>>>;

// Turns the packed form into plain nested vectors, so that two results compare by what they hold
// and not by how it is laid out. A record names a run of spans by firstValue and valueCount, and
// each span is an offset and a length within the one shared byte buffer.
Read flatten(const EntryContents& contents) {
    Read read;
    for (const kto::AttributeRecord& record : contents.attributes) {
        std::vector<std::vector<std::uint8_t>> values;
        for (std::uint32_t v = 0; v < record.valueCount; ++v) {
            const kto::ValueSpan span = contents.values[record.firstValue + v];
            values.emplace_back(contents.bytes.begin() + span.offset,
                                contents.bytes.begin() + span.offset + span.length);
        }
        read.emplace_back(std::u16string(record.attribute.name.view()), record.attribute.type,
                          record.attribute.flagWord, std::move(values));
    }
    return read;
}

// What the join of the two tables gives for `entry`.
Read joined(const std::filesystem::path& file, EntryId entry) {
    // The join's rows go through readAttributes, the library's own reader of such rows, so both
    // sides of the comparison treat damaged rows by the library's rules. The checks are EXPECT
    // because an ASSERT returns without a value, which a function returning Read cannot do.
    kto::sqlite::Database db;
    EXPECT_EQ(kto::openStoreDatabase(file.string(), db), KTO_OK);
    kto::sqlite::Statement rows;
    EXPECT_EQ(rows.prepare(db, "SELECT a.seq, a.name, a.type, a.flag, v.bytes FROM attributes a"
                               " LEFT JOIN attribute_values v"
                               " ON v.entry = a.entry AND v.attr_seq = a.seq"
                               " WHERE a.entry = ?1 ORDER BY a.seq, v.seq"),
              SQLITE_OK);
    rows.bind(1, entry);
    kto::DamagedRows damaged;
    EntryContents contents;
    EXPECT_EQ(kto::readAttributes(rows, entry, damaged, contents), KTO_OK);
    return flatten(contents);
}

// Each case writes a fresh store, changes its rows by SQL, and then compares the store's contents
// for one entry with the join's.
TEST(EntryContents, TheTwoPassesPairAttributesAndValuesAsTheJoinDoes) {
    const struct {
        const char* name;
        const char* change; // to the store, whose entry 2 has attributes 0 to 4
    } cases[] = {
        {"as written", ""},
        {"values of no attribute, before, between and after",
         "INSERT INTO attribute_values VALUES (2, -1, 0, x'01');"
         "DELETE FROM attributes WHERE entry = 2 AND seq = 2;"
         "INSERT INTO attribute_values VALUES (2, 9, 0, x'09')"},
        {"a damaged attribute with values, and one without any",
         "UPDATE attributes SET type = 70000 WHERE entry = 2 AND seq = 1;"
         "DELETE FROM attribute_values WHERE entry = 2 AND attr_seq = 3"},
        {"values out of their order of writing",
         "UPDATE attribute_values SET seq = 5 - seq WHERE entry = 2 AND attr_seq = 0"},
        {"a key that is not an integer",
         "UPDATE attributes SET seq = 1.5 WHERE entry = 2 AND seq = 1;"
         "UPDATE attribute_values SET attr_seq = 1.5"
         " WHERE entry = 2 AND attr_seq = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kto::testing::TempDir dir;
        const auto file = dir / "contents.db";
        kto::testing::StoreBuilder builder(file);
        // The entry written first takes id 1, which makes "Entry" the id 2 that the SQL of the
        // cases names. Having a neighbour with attributes on either side shows up a pass that
        // starts too early or runs on too far.
        builder.entry("Before").text("Name", "other entry");
        builder.entry("Entry");
        // The first byte of each value is its attribute's number, so a value paired with the wrong
        // attribute is seen at once. Attribute 4 has type 4, flag 12 and the values 04, 04 01 and
        // 04 02.
        for (int a = 0; a < 5; ++a) {
            builder.attribute("Attribute-" + std::to_string(a), static_cast<std::uint16_t>(a),
                              {{std::uint8_t(a)}, {std::uint8_t(a), 1}, {std::uint8_t(a), 2}},
                              static_cast<std::uint16_t>(a * 3));
        }
        builder.entry("After").text("Name", "another entry");
        builder.write();
        // The change is made behind the builder's back, once the store is written, since it brings
        // in rows such as values without an attribute. In the case that sets seq to 5 - seq, a
        // larger seq becomes a smaller one, so the values must be read back in reverse.
        if (*c.change != '\0') {
            kto::testing::runSql(file, c.change);
        }
        std::shared_ptr<kto::StoreBackend> store;
        ASSERT_EQ(kto::SqliteStore::open(file.string(), store), KTO_OK);
        EntryId id = 0;
        ASSERT_EQ(store->resolve(u"Entry", id), KTO_OK);
        EntryContents contents;
        ASSERT_EQ(store->contents(id, contents), KTO_OK);
        const Read expected = joined(file, id);
        // Two empty results would be equal too, so this keeps the comparison below from passing on
        // nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(flatten(contents), expected);
    }
}

} // namespace
