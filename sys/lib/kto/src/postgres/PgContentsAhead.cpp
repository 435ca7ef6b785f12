/*
 * Reads the attributes and values of many entries in bulk and keeps them in memory, so that later
 * lookups are answered without asking the server. A read builds one batch: entries with their
 * attributes go in first, values are then matched to them, and a closing step fixes the positions;
 * that order is required. A batch holds flat arrays shared by its entries, from which a lookup
 * copies one entry's slice, rebased to zero. Batches are searched newest first and dropped oldest
 * first.
 */
#include "postgres/PgContentsAhead.h"

#include "KtoText.h"
#include "postgres/PgRows.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kto {
namespace {

constexpr std::size_t kMaxContentsAhead = 100'000; // entries; the oldest batches go first

} // namespace

void PgContentsAhead::drop() {
    batches_.clear();
    entries_ = 0;
}

// An entry held by several batches is answered from the latest read. On a miss `out` is left as it
// was.
bool PgContentsAhead::find(EntryId entry, EntryContents& out) const {
    for (auto batch = batches_.rbegin(); batch != batches_.rend(); ++batch) {
        const std::vector<EntryId>& ids = (*batch)->entries;
        const auto found = std::lower_bound(ids.begin(), ids.end(), entry);
        if (found != ids.end() && *found == entry) {
            (*batch)->copyOut(static_cast<std::size_t>(found - ids.begin()), out);
            return true;
        }
    }
    return false;
}

// `ids` must not be empty: its first id is the one copied to `out`. `read` gets the entries really
// kept, which may be fewer than asked for. A failed read leaves both untouched.
KTO_STATUS PgContentsAhead::read(const std::vector<EntryId>& ids, EntryContents& out,
                                 std::vector<EntryId>& read) {
    std::unique_ptr<Batch> batch;
    if (const KTO_STATUS status = readBatch(ids, batch); status != KTO_OK) {
        return status;
    }
    read = batch->entries;
    const auto found = std::lower_bound(read.begin(), read.end(), ids.front());
    batch->copyOut(static_cast<std::size_t>(found - read.begin()), out);
    entries_ += read.size();
    batches_.push_back(std::move(batch));
    // The batch just added stays even if it alone exceeds the limit. With batches of 60,000 and
    // then 50,000 entries, the first goes and 50,000 remain.
    while (entries_ > kMaxContentsAhead && batches_.size() > 1) {
        entries_ -= batches_.front()->entries.size();
        batches_.erase(batches_.begin());
    }
    return KTO_OK;
}

KTO_STATUS PgContentsAhead::readBatch(const std::vector<EntryId>& ids,
                                      std::unique_ptr<Batch>& out) {
    const EntryId asked = ids.front();
    const std::vector<EntryId> sorted = pgrows::sortedIds(ids);
    // The rows come by entry: a read cut short has the entries before the last it met whole,
    // that one in part, and none after it. Values are read for the entries whose attributes
    // are whole, and only the entries whose values are whole too are kept.
    EntryId cutAt = std::numeric_limits<EntryId>::max();
    // Each call asks only for ids below the current cut and may lower it. For ids 3, 5, 8, 9 with
    // attributes cut at 8, values are asked for 3 and 5; if those are cut at 5, only 3 is whole.
    const auto readUpTo = [&](const char* statement, PgIdsRead& read) -> KTO_STATUS {
        const auto end = std::lower_bound(sorted.begin(), sorted.end(), cutAt);
        if (const KTO_STATUS status = reads_.readForIds(
                statement, sorted.data(), sorted.data() + (end - sorted.begin()), read);
            status != KTO_OK) {
            return status;
        }
        if (read.cut) {
            cutAt = read.cutAt;
        }
        return KTO_OK;
    };
    PgIdsRead attributes;
    PgIdsRead values;
    if (const KTO_STATUS status = readUpTo("kto_attributes", attributes); status != KTO_OK) {
        return status;
    }
    if (const KTO_STATUS status = readUpTo("kto_values", values); status != KTO_OK) {
        return status;
    }
    auto batch = std::make_unique<Batch>();
    const auto whole = std::lower_bound(sorted.begin(), sorted.end(), cutAt);
    batch->entries.reserve(static_cast<std::size_t>(whole - sorted.begin()) + 1);
    batch->firstAttribute.reserve(batch->entries.capacity() + 1);
    int row = 0;
    // An entry without attributes is begun too, so it is later found as empty rather than missed.
    for (auto id = sorted.begin(); id != whole; ++id) {
        batch->begin(*id);
        for (; row < attributes.count && pg::int64At(attributes.rows.get(), row, 0) == *id; ++row) {
            batch->addAttribute(attributes.rows.get(), row);
        }
    }
    for (row = 0; row < values.count && pg::int64At(values.rows.get(), row, 0) < cutAt; ++row) {
        batch->addValue(values.rows.get(), row);
    }
    // The entry asked for must be delivered even when the cut fell at or before it, since read()
    // looks it up in the batch unchecked.
    if (asked >= cutAt) {
        // Every other entry of the batch is before it: it goes last, read alone.
        batch->begin(asked);
        if (const KTO_STATUS status = readEntry(asked, *batch); status != KTO_OK) {
            return status;
        }
    }
    batch->finish();
    out = std::move(batch);
    return KTO_OK;
}

KTO_STATUS PgContentsAhead::readEntry(EntryId entry, Batch& batch) {
    const std::string id = std::to_string(entry);
    const std::string first = std::to_string(std::numeric_limits<std::int32_t>::min());
    const auto addEach = [&batch](void (Batch::*add)(const PGresult*, int)) {
        return [&batch, add](const PGresult* rows, int taken, bool) {
            for (int row = 0; row < taken; ++row) {
                (batch.*add)(rows, row);
            }
            return true;
        };
    };
    // All attributes must be in before the first value, because addValue() drops a value whose
    // attribute it cannot find.
    if (const KTO_STATUS status = reads_.readPaged("kto_entry_attributes", {id, first},
                                                   {{1, false}}, addEach(&Batch::addAttribute));
        status != KTO_OK) {
        return status;
    }
    return reads_.readPaged("kto_entry_values", {id, first, first}, {{1, false}, {2, false}},
                            addEach(&Batch::addValue));
}

void PgContentsAhead::Batch::copyOut(std::size_t i, EntryContents& out) const {
    out.clear();
    const std::uint32_t first = firstAttribute[i];
    const std::uint32_t last = firstAttribute[i + 1];
    // Leaving here also keeps `last - 1` below from naming another entry's attribute, or wrapping
    // at zero.
    if (first == last) {
        return;
    }
    const std::uint32_t firstValue = attributes[first].firstValue;
    const std::uint32_t endValue =
        attributes[last - 1].firstValue + attributes[last - 1].valueCount;
    // Attributes without values at the batch's end have a firstValue equal to values.size(), so
    // there is no span to read.
    const std::uint32_t firstByte = firstValue < values.size() ? values[firstValue].offset : 0;
    out.attributes.assign(attributes.begin() + first, attributes.begin() + last);
    for (AttributeRecord& record : out.attributes) {
        record.firstValue -= firstValue;
    }
    out.values.assign(values.begin() + firstValue, values.begin() + endValue);
    for (ValueSpan& span : out.values) {
        span.offset -= firstByte;
    }
    if (endValue > firstValue) {
        const ValueSpan& end = values[endValue - 1];
        out.bytes.assign(bytes.begin() + firstByte, bytes.begin() + end.offset + end.length);
    }
}

// Ids must come in ascending order for the binary searches. Entries with 2, 0 and 3 attributes
// start at 0, 2 and 2; finish() adds the closing 5.
void PgContentsAhead::Batch::begin(EntryId id) {
    entries.push_back(id);
    firstAttribute.push_back(static_cast<std::uint32_t>(attributes.size()));
}

void PgContentsAhead::Batch::addAttribute(const PGresult* rows, int row) {
    const pgrows::AttributeFields fields = pgrows::attributeAt(rows, row);
    AttributeRecord record;
    record.attribute.name = toUtf16(fields.name);
    record.attribute.type = fields.type;
    record.attribute.flagWord = fields.flag;
    attributes.push_back(std::move(record));
    seqs.push_back(fields.seq);
}

// Both cursors persist between calls and only move forward, so rows must come ordered by entry,
// then by attribute seq.
void PgContentsAhead::Batch::addValue(const PGresult* rows, int row) {
    const pgrows::ValueFields fields = pgrows::valueAt(rows, row);
    while (entryAt < entries.size() && entries[entryAt] < fields.entry) {
        ++entryAt;
    }
    if (entryAt == entries.size() || entries[entryAt] != fields.entry) {
        return; // a value of no entry asked for
    }
    // The last entry begun has no successor to mark its end yet.
    const std::size_t end =
        entryAt + 1 < entries.size() ? firstAttribute[entryAt + 1] : attributes.size();
    // Jumps to the entry's first attribute, but stays put for further values of the same entry.
    attributeAt = std::max<std::size_t>(attributeAt, firstAttribute[entryAt]);
    while (attributeAt < end && seqs[attributeAt] < fields.attributeSeq) {
        ++attributeAt;
    }
    if (attributeAt == end || seqs[attributeAt] != fields.attributeSeq) {
        return; // a value of no attribute, which the entry does not show
    }
    values.push_back({static_cast<std::uint32_t>(bytes.size()),
                      static_cast<std::uint32_t>(fields.bytes.size())});
    bytes.insert(bytes.end(), fields.bytes.begin(), fields.bytes.end());
    ++attributes[attributeAt].valueCount;
}

void PgContentsAhead::Batch::finish() {
    // The values came in the attributes' order: each attribute's follow the one's before.
    std::uint32_t next = 0;
    // A running sum: value counts 2, 0 and 3 give firstValue 0, 2 and 2.
    for (AttributeRecord& record : attributes) {
        record.firstValue = next;
        next += record.valueCount;
    }
    // The closing bound lets copyOut() read `i + 1` for the last entry.
    firstAttribute.push_back(static_cast<std::uint32_t>(attributes.size()));
    // Swapping with an empty vector releases the memory, which clear() would keep for the batch's
    // lifetime.
    std::vector<std::int32_t>().swap(seqs);
}

} // namespace kto
