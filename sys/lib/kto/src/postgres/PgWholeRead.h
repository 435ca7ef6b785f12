// The store read whole: every entry, attribute and value in one pass, the three tables side by
// side on sessions that share a hold's snapshot, and put in the order the level and contents
// statements give them. A walk that searches below a good part of the store is then answered
// from memory: a few large reads where it would have made thousands of small ones.
#pragma once

#include "StoreBackend.h"
#include "postgres/PgConnection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kto {

// Every entry of the store, by parent and then id, as the level query gives each level.
struct PgAllEntries {
    struct Row {
        EntryId parent;
        EntryId id;
        std::uint32_t nameOffset; // into names
        std::uint32_t nameLength;
        std::uint32_t classIndex; // into classes
        std::uint32_t tag;
        std::uint64_t key;
    };
    std::vector<Row> rows;
    std::vector<std::uint32_t> levelStart; // by parent id, when ids are dense; else empty
    std::u16string names;
    std::vector<std::u16string> classes;

    void children(EntryId parent, std::vector<EntryRow>& out) const;
};

// Every attribute of the store with its values, by entry and then order, as the contents query
// gives an entry's.
struct PgAllContents {
    struct Attribute {
        EntryId entry;
        std::int32_t seq;
        std::uint32_t nameIndex; // into names
        std::uint16_t type;
        std::uint16_t flag;
        std::uint32_t firstValue; // into values
        std::uint32_t valueCount;
    };
    std::vector<Attribute> attributes;
    std::vector<ValueSpan> values; // offsets into bytes
    std::vector<std::uint8_t> bytes;
    std::vector<std::u16string> names;

    void copyOut(EntryId entry, EntryContents& out) const;
};

// The statements of a whole read for the store in the schema `quotedSchema`.
struct PgWholeStatements {
    static PgWholeStatements forSchema(const std::string& quotedSchema);
    std::string entries;
    std::string attributes;
    std::string values;
    std::string lockContents; // the contents' tables, taken without waiting
};

struct PgWholeStore {
    std::unique_ptr<PgAllEntries> entries;
    std::unique_ptr<PgAllContents> contents;
};

// Reads the store whole in the hold open on `conn`, which reached its server with
// `parameters`, FETCHes of `batchRows`. A store too large to hold leaves `out` empty, with
// KTO_OK: it is then read level by level as before.
KTO_STATUS readWholeStore(pg::Connection& conn, const pg::ConnectionParameters& parameters,
                          const PgWholeStatements& statements, int batchRows, PgWholeStore& out);

} // namespace kto
