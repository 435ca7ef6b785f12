// The interchange format: JSON Lines, one entry a line, parent before child.
#pragma once

#include "StoreWriter.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace ktostore {

class InterchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AttributeRecord {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t flag = 0;
    std::vector<kto::Bytes> values;
};

struct EntryRecord {
    std::string dn; // UTF-8, root first, '/'-joined with '\' escapes
    std::string className;
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
    std::vector<AttributeRecord> attributes;
};

// Throws InterchangeError saying what is wrong with the line.
EntryRecord parseEntryLine(const std::string& line);
// One line without its newline, each value in its readable form where the bytes allow.
std::string formatEntryLine(const EntryRecord& entry);

// Builds `out` from the lines of `in`; refuses an existing `out` unless `overwrite`. On a bad
// line throws InterchangeError naming the line number, and no store is left behind.
std::size_t importStore(std::istream& in, const std::filesystem::path& out, bool overwrite);
// The same into a writer made by the caller (a StoreWriter or a PgStoreWriter), which it commits.
template <typename Writer> std::size_t importInto(std::istream& in, Writer& writer);
// Writes every entry in the order it was written to the store.
std::size_t exportStore(const std::filesystem::path& store, std::ostream& out);

} // namespace ktostore
