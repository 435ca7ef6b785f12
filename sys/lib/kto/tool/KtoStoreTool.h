// What the store tool reads of a store: every row as stored, its counts, and its problems. A
// store is a file's path or a location, as StoreLocation::ofToolArgument reads it (KtoLocation.h):
// "postgresql:" and a libpq connection string (the store being the first schema of its
// search_path), a postgresql:// URI, or "sqlite:" and a path. A store named with a password,
// or not at all, is refused unread. Numbers come as the store holds them, unnarrowed, so the
// tool can refuse what is out of range.
#pragma once

#include "KtoLocation.h"
#include "KtoSystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kto::tool {

// True for a PostgreSQL location, whatever the case of its scheme; anything else names a file.
bool isPostgresLocation(std::string_view store);
// What messages call the store: StoreLocation's display of it, a file as it was named.
std::string storeLabel(const std::string& store);

struct StoredAttribute {
    std::string name; // UTF-8
    std::int64_t type = 0;
    std::int64_t flag = 0;
    bool integers = true; // false when type or flag is not stored as an integer
    std::vector<std::vector<std::uint8_t>> values;
};

struct StoredEntry {
    std::int64_t id = 0;
    std::int64_t parent = 0;
    std::u16string name;
    std::string className; // UTF-8
    std::int64_t tag = 0;
    std::int64_t key = 0; // the unsigned 64-bit key's bit pattern
    bool integers = true; // false when parent, tag or key is not stored as an integer
    std::vector<StoredAttribute> attributes;
};

// Hands every entry, with its attributes and values in order, to `visit`, in id order (the
// order entries were written). A negative status when the file is no store or a read fails.
// What `visit` throws ends the read and passes on.
KTO_STATUS readStore(const std::string& path, const std::function<void(const StoredEntry&)>& visit);

struct StoreCounts {
    std::uint64_t entries = 0;
    std::uint64_t attributes = 0;
    std::uint64_t values = 0;
    std::uint64_t valueBytes = 0;
    std::uint64_t topLevel = 0;
    std::uint64_t depth = 0;
};

KTO_STATUS countStore(const std::string& path, StoreCounts& out);

// Every problem found, one line each: a store that cannot be opened, failed integrity, orphans,
// duplicate names under a parent or within an entry, entries not reachable from the root,
// columns of the wrong type or outside their range, values of the wrong form for their type.
// Empty when the store is sound.
std::vector<std::string> checkStore(const std::string& path);

} // namespace kto::tool
