// The statements of a walk on one connection, each bounded: no statement's work grows with the
// store, whatever its shape.
#pragma once

#include "StoreBackend.h"
#include "postgres/PgConnection.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kto {

// How much one statement of a walk reads. A store reads with the defaults; the environment
// variable KTO_PG_READ_LIMITS ("parents=N,rows=N,ids=N,fetch=N", each optional) lowers them, so
// that a test's small store has levels wider than every batch.
struct PgReadLimits {
    std::size_t parents = 512; // parents whose children one statement reads
    std::size_t rows = 20'000; // rows one statement brings, besides the one telling more follow
    std::size_t ids = 20'000;  // entries whose attributes one statement reads
    int fetch = 20'000;        // rows a FETCH of a whole read brings
};
// The defaults, lowered as `setting` says; a value that is not a number from 1 up is ignored.
PgReadLimits readLimits(const char* setting);

// What a statement for many ids at once brought. Its rows come by id (the first column): a
// statement cut short at its row limit has the rows of the ids before `cutAt` whole, those of
// `cutAt` in part, and none after.
struct PgIdsRead {
    pg::Result rows;
    int count = 0; // rows to take: without the one that told more follow
    bool cut = false;
    EntryId cutAt = 0;
    bool whole(EntryId id) const { return !cut || id < cutAt; }
};

class PgReads {
public:
    PgReads(pg::Connection& conn, const PgReadLimits& limits) : conn_(conn), limits_(limits) {}

    // Runs a prepared read. A result of more rows than a batch and the one after it fails.
    KTO_STATUS run(const char* statement, const std::vector<const char*>& parameters,
                   pg::Result& out);

    // A column of the rows a paged read resumes after: an int8 when `wide`, else an int4.
    struct KeyColumn {
        int column;
        bool wide;
    };
    // Called with each batch's rows, the number to take and whether more follow; false stops.
    using TakeBatch = std::function<bool(const PGresult* rows, int taken, bool more)>;
    // Reads a statement that walks its index in key order, a batch at a time. Its parameters are
    // `start` (what it selects, then the key to read after, one parameter a key column), then
    // the row limit; each batch after the first starts after the last row taken.
    KTO_STATUS readPaged(const char* statement, std::vector<std::string> start,
                         std::initializer_list<KeyColumn> keys, const TakeBatch& take);

    // Runs `statement` (an int8[] of ids, then the row limit) for the ascending ids [first,
    // last); nothing runs for none.
    KTO_STATUS readForIds(const char* statement, const EntryId* first, const EntryId* last,
                          PgIdsRead& out);

    const PgReadLimits& limits() const { return limits_; }

private:
    pg::Connection& conn_;
    const PgReadLimits& limits_;
};

} // namespace kto
