// What the read-aheads of one SQLite connection share.
#pragma once

#include "DamagedRows.h"
#include "ReadWholeRule.h"
#include "sqlite/Database.h"

#include <cstddef>

namespace kto {

// The connection's database, the rows its reads left out as damaged, and when a read of a whole
// table pays within the hold.
class ReadAheadShared {
public:
    ReadAheadShared(const sqlite::Database& db, DamagedRows& damagedRows) noexcept
        : db_(db), damagedRows_(damagedRows) {}

    const sqlite::Database& db() const noexcept { return db_; }
    DamagedRows& damagedRows() noexcept { return damagedRows_; }
    // The reads one by one after which a whole read pays; a store whose largest id cannot be
    // read counts as a small one.
    std::size_t readsBeforeWhole();
    // Whether `asked` reads one by one make the whole read pay now.
    bool wholeDue(std::size_t asked);
    // A new hold.
    void forget() noexcept { rule_.forget(); }

private:
    KTO_STATUS largestId(std::int64_t& largest);

    const sqlite::Database& db_;
    DamagedRows& damagedRows_;
    ReadWholeRule rule_;
    sqlite::Statement largestId_;
};

} // namespace kto
