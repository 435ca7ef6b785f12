// The contents of a wide level's entries, read in passes over their id range instead of a query
// for each entry. The store reads the first part of a level on its own connection; the other
// parts are read at the same time, each on a connection and a thread of its own.
#pragma once

#include "SqliteOpen.h"
#include "StoreBackend.h"
#include "sqlite/Database.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kto {

// The attributes and values of some of a level's entries, in entry order.
struct LevelPart {
    struct Attribute {
        EntryId entry;
        std::uint32_t name; // into names
        std::uint16_t type;
        std::uint16_t flag;
        std::uint32_t firstValue; // into values
        std::uint32_t valueCount;
    };
    std::vector<Attribute> attributes;
    std::deque<std::u16string> names; // each attribute name of the part once
    std::vector<ValueSpan> values;    // into bytes
    std::vector<std::uint8_t> bytes;
    // (entry, position) of each attribute left out as damaged.
    std::vector<std::pair<EntryId, std::int64_t>> damaged;

    void clear() noexcept;
};

// Reads parts of levels on one connection, keeping its statements from one part to the next.
class LevelReader {
public:
    // The contents of the entries `ids[0, count)` (rising, all of one level) as the query for
    // each entry gives them, damaged attributes left out. False when the pass failed, or `stop`
    // was set during it; `out` is then incomplete. `levelBytes` counts the value bytes read for
    // the whole level, in every part.
    bool read(const sqlite::Database& db, const EntryId* ids, std::size_t count, LevelPart& out,
              std::atomic<std::uint64_t>& levelBytes, const std::atomic<bool>* stop = nullptr);

private:
    enum class Merge { Read, Failed, NotIntegers };
    Merge merge(const sqlite::Database& db, const EntryId* ids, std::size_t count, LevelPart& out,
                std::atomic<std::uint64_t>& levelBytes, const std::atomic<bool>* stop);
    bool join(const sqlite::Database& db, const EntryId* ids, std::size_t count, LevelPart& out,
              std::atomic<std::uint64_t>& levelBytes, const std::atomic<bool>* stop);

    sqlite::Statement attributeRows_;
    sqlite::Statement valueRows_;
    sqlite::Statement joined_;
};

// One part of a level read on a connection and a thread of its own, from the moment it is made.
// The connection must see what the store's own does: it is opened while the store's read
// transaction holds the file's shared lock (which keeps writers from committing), and its part
// is used only when it opened the store's file and reads the store's header there.
class LevelPartRead {
public:
    // `levelBytes` counts the value bytes of all parts of the level, which together stay within
    // what one part may hold.
    LevelPartRead(std::string path, const FileIdentity& file, const StoreHeader& header,
                  const EntryId* ids, std::size_t count, std::atomic<std::uint64_t>& levelBytes);
    ~LevelPartRead(); // stops the read and waits for it
    LevelPartRead(const LevelPartRead&) = delete;
    LevelPartRead& operator=(const LevelPartRead&) = delete;

    // Waits for the read: true with `out` filled when it succeeded; false when it could not be
    // made (a busy or changed file, say), and the store's connection must read the part.
    bool take(LevelPart& out);

private:
    void run(const std::string& path, const FileIdentity& file, const StoreHeader& header,
             const EntryId* ids, std::size_t count,
             std::atomic<std::uint64_t>& levelBytes) noexcept;
    bool readPart(const std::string& path, const FileIdentity& file, const StoreHeader& header,
                  const EntryId* ids, std::size_t count, std::atomic<std::uint64_t>& levelBytes);

    LevelPart part_;
    bool read_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_; // last: starts once the rest is made
};

// How many parts to read a level of `entries` entries in: one on a machine of one core or for
// a level too small to pay for another connection.
std::size_t levelPartsFor(std::size_t entries);

} // namespace kto
