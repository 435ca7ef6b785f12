// What the store tool reads of a PostgreSQL store (export, check, counts), and the copy of a
// store file into PostgreSQL.
#pragma once

#include "PgStoreWriter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kto::pgtool {

struct Attribute {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t flag = 0;
    std::vector<Bytes> values;
};

struct Entry {
    std::int64_t id = 0;
    std::int64_t parent = 0;
    std::string name; // UTF-8, unescaped
    std::string className;
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
    std::vector<Attribute> attributes;
};

struct Value {
    std::int64_t entry = 0;
    std::string attribute;
    std::uint32_t type = 0;
    std::int32_t seq = 0;
    std::string_view bytes;
};

struct Counts {
    std::uint64_t entries = 0;
    std::uint64_t attributes = 0;
    std::uint64_t values = 0;
    std::uint64_t valueBytes = 0;
    std::uint64_t topLevel = 0;
    std::uint64_t depth = 0;
};

// Reads a whole store in one REPEATABLE READ READ ONLY transaction, in batches, so stores of
// any size stream through. Every method throws StoreWriteError on a failure.
class StoreReader {
public:
    explicit StoreReader(const std::string& conninfo);
    ~StoreReader();
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    // Every entry in id order, the order it was written, with its attributes and values.
    std::size_t forEachEntry(const std::function<void(const Entry&)>& visit);
    // Every value with its attribute's name and type.
    void forEachValue(const std::function<void(const Value&)>& visit);
    // Orphans, duplicate names, unreachable entries, numbers out of range.
    std::vector<std::string> structuralProblems();
    Counts counts();

private:
    std::uint64_t single(const std::string& sql);
    template <typename Row> void eachRow(const std::string& sql, Row&& row);

    std::unique_ptr<pg::Connection> conn_;
    std::string schema_; // quoted
};

// Writes the store file at `sqliteStore` into `writer` entry by entry, in id order, so the copy
// gets the same ids. The caller commits.
std::size_t copyStore(const std::filesystem::path& sqliteStore, PgStoreWriter& writer);

} // namespace kto::pgtool
