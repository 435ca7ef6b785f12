// Rows of the store's tables as the reads of the SQLite store take them in: the one check of a
// row's ranges, and the rows of an entry's level and of its contents.
#pragma once

#include "StoreBackend.h"
#include "sqlite/Database.h"

#include <cstdint>
#include <string>

namespace kto {

// The tag and key of the entry row in hand, from `tagColumn` and `keyColumn`. False for a
// damaged row: a tag or key the entry cannot hold unnarrowed. Such a row is not delivered, and
// the store's check names it.
bool readEntryCodes(const sqlite::Statement& rows, int tagColumn, int keyColumn, std::uint32_t& tag,
                    std::uint64_t& key) noexcept;

// The type code and flag word of the attribute row in hand. False for a damaged row: a type or
// flag the attribute cannot hold unnarrowed.
bool readAttributeCodes(const sqlite::Statement& rows, int typeColumn, int flagColumn,
                        std::uint16_t& type, std::uint16_t& flag) noexcept;

// The class of the entry row read last, which the next row of a level mostly shares.
struct LastClass {
    bool known = false;
    std::string utf8;
    std::u16string text;
};

// An entry row of (id, name, class, tag, key). False for a damaged row.
bool readEntryRow(const sqlite::Statement& rows, LastClass& lastClass, EntryRow& row);

// Reads rows of (seq, name, type, flag, value bytes) of `entry` in attribute order into `out`,
// damaged attributes and their values left out and counted; resets `rows`.
KTO_STATUS readAttributes(sqlite::Statement& rows, EntryId entry, DamagedRows& damagedRows,
                          EntryContents& out);

// Reads the contents of `entry` as readAttributes gives them, from two passes in key order
// instead of the join: its attributes (seq, name, type, flag) and its values (attr_seq, bytes,
// in their order), paired here, so no value costs a look-up in the index. Sets `keysNotIntegers`,
// and leaves `out` to be read again, when a key is not an integer: the join compares such keys
// by SQLite's own rules. Resets both statements.
KTO_STATUS mergeAttributes(sqlite::Statement& attributes, sqlite::Statement& values, EntryId entry,
                           DamagedRows& damagedRows, EntryContents& out, bool& keysNotIntegers);

// Whether an id fits the 32 bits the read-ahead tables keep ids in.
inline bool fitsAhead(EntryId id) noexcept {
    return id >= 0 && id <= EntryId{UINT32_MAX};
}

} // namespace kto
