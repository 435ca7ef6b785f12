// The store's PostgreSQL schema: the SQLite store's tables, one PostgreSQL schema a store.
// Shared by the writer that creates it and the reader that checks it.
#pragma once

namespace kto::pgschema {

inline constexpr int kVersion = 1;

// The schema a location reads when its search_path names none.
inline constexpr const char* kDefaultSchema = "kto";

// Created with search_path set to the new schema only. The checks keep every number within
// what the reader delivers, so no row is ever narrowed. The indexes come after the rows.
inline constexpr const char* kCreateTables = R"sql(
CREATE TABLE meta(
    key   text PRIMARY KEY,
    value text NOT NULL
);
CREATE TABLE entries(
    id     bigint NOT NULL,
    parent bigint NOT NULL,
    name   text NOT NULL CHECK (name <> ''),
    class  text NOT NULL,
    tag    bigint NOT NULL CHECK (tag BETWEEN 0 AND 4294967295),
    key    bigint NOT NULL
);
CREATE TABLE attributes(
    entry bigint NOT NULL,
    seq   integer NOT NULL,
    name  text NOT NULL,
    type  integer NOT NULL CHECK (type BETWEEN 0 AND 65535),
    flag  integer NOT NULL DEFAULT 0 CHECK (flag BETWEEN 0 AND 65535)
);
CREATE TABLE attribute_values(
    entry    bigint NOT NULL,
    attr_seq integer NOT NULL,
    seq      integer NOT NULL,
    bytes    bytea NOT NULL
);
)sql";

inline constexpr const char* kCreateIndexes = R"sql(
ALTER TABLE entries ADD PRIMARY KEY (id);
ALTER TABLE entries ADD UNIQUE (parent, name);
CREATE INDEX entries_by_parent ON entries(parent, id);
ALTER TABLE attributes ADD PRIMARY KEY (entry, seq);
ALTER TABLE attribute_values ADD PRIMARY KEY (entry, attr_seq, seq);
)sql";

inline constexpr const char* kTables[] = {"meta", "entries", "attributes", "attribute_values"};

} // namespace kto::pgschema
