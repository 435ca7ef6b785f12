// The attributes and values of the entries a walk reads next, read in batches within one read
// hold: those of many entries in two statements, and an entry wider than a statement a batch at
// a time.
#pragma once

#include "StoreBackend.h"
#include "postgres/PgReads.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kto {

class PgContentsAhead {
public:
    explicit PgContentsAhead(PgReads& reads) : reads_(reads) {}

    // Copies out `entry`'s contents when a batch read ahead has them.
    bool find(EntryId entry, EntryContents& out) const;
    // Reads the contents of the first of `ids` whole, and of as many of the others as the
    // statements' rows bring whole, and keeps them; the first's go to `out`, and `read` gets
    // every id read.
    KTO_STATUS read(const std::vector<EntryId>& ids, EntryContents& out,
                    std::vector<EntryId>& read);
    // Forgets what was read, as a new snapshot must.
    void drop();

private:
    // Attributes and values of the entries one read brought, kept flat: an entry's part is
    // copied out when asked, so no entry costs allocations of its own.
    struct Batch {
        std::vector<EntryId> entries;              // the ids read, ascending
        std::vector<std::uint32_t> firstAttribute; // per entry, and one past the last
        std::vector<AttributeRecord> attributes;   // firstValue counts from the batch's values
        std::vector<ValueSpan> values;             // offsets count from the batch's bytes
        std::vector<std::uint8_t> bytes;
        // While the batch is made: each attribute's order, and where the last value went.
        std::vector<std::int32_t> seqs;
        std::size_t entryAt = 0;
        std::size_t attributeAt = 0;

        // Copies entry `i`'s attributes and values into `out`.
        void copyOut(std::size_t i, EntryContents& out) const;
        // Starts entry `id`, after those before it: the attributes added next are its own.
        void begin(EntryId id);
        // Adds the attribute of a row of the attribute statements to the entry begun last.
        void addAttribute(const PGresult* rows, int row);
        // Adds the value of a row of the value statements to its attribute. Values come in key
        // order, after their entries' attributes.
        void addValue(const PGresult* rows, int row);
        // Closes the batch after its last entry.
        void finish();
    };
    KTO_STATUS readBatch(const std::vector<EntryId>& ids, std::unique_ptr<Batch>& out);
    // Adds the attributes and values of `entry`, begun last in the batch, a batch at a time.
    KTO_STATUS readEntry(EntryId entry, Batch& batch);

    PgReads& reads_;
    std::vector<std::unique_ptr<Batch>> batches_; // newest last
    std::size_t entries_ = 0;                     // in batches_
};

} // namespace kto
