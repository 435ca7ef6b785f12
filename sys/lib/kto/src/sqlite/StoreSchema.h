// The store's SQLite schema, shared by the writer that creates it and the reader that checks it.
#pragma once

#include <cstdint>

namespace kto::schema {

inline constexpr int kVersion = 1;

// Entries directly below the store's root have parent 0; ids start at 1 and follow insertion,
// so a level read in id order is the order its entries were written.
inline constexpr const char* kCreate = R"sql(
CREATE TABLE meta(
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE entries(
    id     INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name   TEXT NOT NULL,
    class  TEXT NOT NULL,
    tag    INTEGER NOT NULL,
    key    INTEGER NOT NULL,
    UNIQUE(parent, name)
);
CREATE INDEX entries_by_parent ON entries(parent);
CREATE TABLE attributes(
    entry INTEGER NOT NULL,
    seq   INTEGER NOT NULL,
    name  TEXT NOT NULL,
    type  INTEGER NOT NULL,
    flag  INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(entry, seq)
) WITHOUT ROWID;
CREATE TABLE attribute_values(
    entry    INTEGER NOT NULL,
    attr_seq INTEGER NOT NULL,
    seq      INTEGER NOT NULL,
    bytes    BLOB NOT NULL,
    PRIMARY KEY(entry, attr_seq, seq)
) WITHOUT ROWID;
)sql";

inline constexpr const char* kTables[] = {"meta", "entries", "attributes", "attribute_values"};

} // namespace kto::schema
