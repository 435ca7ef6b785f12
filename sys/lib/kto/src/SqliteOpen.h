// Opening a store file for reading: the file checked before and after SQLite opens it, through a
// VFS that touches no other file, with the schema the writer makes and nothing else.
#pragma once

#include "KtoSystem.h"
#include "sqlite/Database.h"

#include <array>
#include <cstdint>
#include <string>

namespace kto {

// The header of a store file as its connection sees it within a read transaction: two
// connections of the same file that read the same header read the same state of it.
using StoreHeader = std::array<std::uint8_t, 100>;

// Which file a connection opened. A store written anew and renamed over the old one leaves the
// connections opened before and after on two files, whose headers may well be alike.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;

    bool sameFile(const FileIdentity& other) const noexcept {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

// Opens and validates a store file: a missing file is never created, and a file that is not an
// intact store of a known schema version is refused with its own status. Given `badIds`, a store
// whose only fault is an entry id below 1 stays open (for the check to list what else is wrong)
// and sets it; without, such a store is refused. A file locked by a writer is waited for a
// while, unless `waitWhenBusy` is false. `identity`, if given, tells which file was opened.
KTO_STATUS openStoreDatabase(const std::string& path, sqlite::Database& db, bool* badIds = nullptr,
                             bool waitWhenBusy = true, FileIdentity* identity = nullptr);

// Maps an SQLite result code to the library's status.
KTO_STATUS statusFromSqlite(int rc);

} // namespace kto
