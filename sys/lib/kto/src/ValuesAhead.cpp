/*
 * Counts how often one attribute name is asked for and, once a full pass is due, answers further
 * reads from memory. The pass fills three arrays in the same order: attributes_ points into
 * values_, whose spans point into bytes_. fromAhead finds an entry's attributes there, copies them
 * out and then releases what lies behind the walk. A walk that returns to released entries is sent
 * back to the query until it has done so often enough for a second pass.
 */
#include "ValuesAhead.h"

#include "SqliteRows.h"

#include <algorithm>

namespace kto {

// The three arrays index one another, so they are emptied together.
void ValuesAhead::clearRead() noexcept {
    attributes_.clear();
    values_.clear();
    bytes_.clear();
}

// The prepared statement is kept, so a later pass need not prepare it again.
void ValuesAhead::forget() noexcept {
    name_.clear();
    reads_ = 0;
    ahead_ = false;
    forward_ = ForwardReads();
    found_ = 0;
    clearRead();
}

bool ValuesAhead::values(EntryId entry, std::u16string_view name, EntryContents& out) {
    if (name_ != name) {
        name_.assign(name);
        reads_ = 0;
        // What was read for the old name stays in memory until the next pass, but must not answer
        // for the new one.
        ahead_ = false;
    }
    if (!ahead_ && shared_.wholeDue(++reads_)) {
        ahead_ = readAll(name);
        reads_ = 0; // after a failure, try again only after as many reads
    }
    return ahead_ && fromAhead(entry, out);
}

bool ValuesAhead::readAll(std::u16string_view name) {
    clearRead();
    forward_ = ForwardReads();
    found_ = 0;
    // The LEFT JOIN keeps an attribute without values as one row with null bytes. The order by
    // entry is what lets fromAhead search by halves, and the order by seq keeps the rows of one
    // attribute together.
    if (!allValuesOf_ &&
        allValuesOf_.prepare(
            shared_.db(),
            "SELECT a.seq, a.name, a.type, a.flag, v.bytes, a.entry FROM attributes a"
            " LEFT JOIN attribute_values v ON v.entry = a.entry AND v.attr_seq = a.seq"
            " WHERE CAST(a.name AS TEXT) COLLATE BINARY = ?1"
            " ORDER BY a.entry, a.seq, v.seq") != SQLITE_OK) {
        return false;
    }
    // SQLite takes new bindings only on a statement that has been reset.
    allValuesOf_.reset();
    allValuesOf_.bindText16(1, name);
    // Needed because 0 may be a real entry or seq, so the starting values alone could hide the
    // first change.
    bool first = true;
    EntryId lastEntry = 0;
    std::int64_t lastSeq = 0;
    bool damaged = false; // as in readAttributes
    int rc;
    while ((rc = allValuesOf_.step()) == SQLITE_ROW) {
        const EntryId entry = allValuesOf_.int64(5);
        if (!fitsAhead(entry)) {
            rc = SQLITE_FULL; // read entry by entry
            break;
        }
        const std::int64_t seq = allValuesOf_.int64(0);
        // There is one row per value, so an attribute with three values comes as three rows: the
        // first adds the attribute, and each row then adds one value to it.
        if (first || entry != lastEntry || seq != lastSeq) {
            first = false;
            lastEntry = entry;
            lastSeq = seq;
            std::uint16_t type = 0;
            std::uint16_t flag = 0;
            damaged = !readAttributeCodes(allValuesOf_, 2, 3, type, flag);
            if (damaged) {
                shared_.damagedRows().seenAhead(DamagedRows::Table::Attributes, entry, seq);
                // `damaged` stays set for the further rows of this attribute. Their values would
                // otherwise be counted on the attribute before it.
                continue;
            }
            attributes_.push_back({static_cast<std::uint32_t>(entry), type, flag,
                                   static_cast<std::uint32_t>(values_.size()), 0});
        }
        if (damaged || allValuesOf_.isNull(4)) {
            continue;
        }
        const auto [data, size] = allValuesOf_.blob(4);
        if (bytes_.size() + size > UINT32_MAX) {
            rc = SQLITE_FULL; // beyond what the spans can address: read entry by entry
            break;
        }
        values_.push_back(
            {static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(size)});
        bytes_.append(static_cast<const std::uint8_t*>(data), size);
        ++attributes_.back().valueCount;
    }
    allValuesOf_.reset();
    if (rc != SQLITE_DONE) {
        // A half-read set would say "no such attribute" for entries the pass never reached, so
        // nothing of it is kept.
        clearRead();
        return false;
    }
    return true;
}

bool ValuesAhead::fromAhead(EntryId entry, EntryContents& out) {
    if (forward_.givenBack(entry)) {
        // As for the entries, but a pass over all values costs more than one over the entries:
        // it pays only after as many reads one by one as the first.
        if (!forward_.cameBackOften(shared_.readsBeforeWhole())) {
            // ahead_ stays set: the query answers this entry, while those still held are answered
            // from memory.
            return false;
        }
        ahead_ = readAll(name_);
        // Must follow readAll, which starts forward_ anew.
        forward_.keepAll();
        if (!ahead_) {
            return false;
        }
    }
    const std::uint32_t mark =
        fitsAhead(entry) ? forward_.note(static_cast<std::uint32_t>(entry)) : 0;
    out.clear();
    out.complete = false;
    const auto below = [](const Attribute& attribute, EntryId id) { return attribute.entry < id; };
    // A walk asks in nearly increasing order: its next entry mostly lies a few steps on from
    // where the last one was found, which costs less than a search of all, on a store of any
    // size.
    std::size_t at = std::max(found_, attributes_.firstHeld());
    // When the attribute before `at` belongs to a lower entry, nothing for `entry` can lie further
    // back.
    const bool justPast = at > attributes_.firstHeld() && below(attributes_[at - 1], entry);
    if (justPast && (at == attributes_.size() || !below(attributes_[at], entry))) {
        // where the last search left off
    } else if (at < attributes_.size() && below(attributes_[at], entry)) {
        std::size_t steps = 0;
        // At most 8 steps are taken. If the attribute reached is still too low, the ninth test
        // leaves `steps` at 9 and the rest is searched by halves.
        while (at < attributes_.size() && below(attributes_[at], entry) && ++steps <= kStepsOn) {
            ++at;
        }
        if (steps > kStepsOn) {
            at = lowerBound(attributes_, at, entry, below);
        }
    } else {
        at = lowerBound(attributes_, attributes_.firstHeld(), entry, below);
    }
    // An entry without the attribute adds nothing here, yet the answer is still true: the pass has
    // shown there is none.
    for (; at < attributes_.size() && attributes_[at].entry == entry; ++at) {
        const Attribute& ahead = attributes_[at];
        AttributeRecord record;
        record.attribute.name = name_;
        record.attribute.type = ahead.type;
        record.attribute.flagWord = ahead.flag;
        record.firstValue = static_cast<std::uint32_t>(out.values.size());
        record.valueCount = ahead.valueCount;
        for (std::uint32_t i = 0; i < ahead.valueCount; ++i) {
            const ValueSpan span = values_[ahead.firstValue + i];
            // The span is rewritten to where the bytes will lie in `out`, so it must be taken
            // before they are appended.
            out.values.push_back({static_cast<std::uint32_t>(out.bytes.size()), span.length});
            bytes_.forEachStretch(span.offset, span.length,
                                  [&out](const std::uint8_t* part, std::size_t length) {
                                      out.bytes.insert(out.bytes.end(), part, part + length);
                                  });
        }
        out.attributes.push_back(std::move(record));
    }
    found_ = at;
    shared_.damagedRows().delivered(DamagedRows::Table::Attributes, entry);
    if (mark != 0) {
        giveBackBelow(mark);
    }
    return true;
}

void ValuesAhead::giveBackBelow(std::uint32_t entry) {
    const std::size_t firstKept = lowerBound(
        attributes_, attributes_.firstHeld(), entry,
        [](const Attribute& attribute, std::uint32_t id) { return attribute.entry < id; });
    attributes_.releaseBefore(firstKept);
    if (firstKept < attributes_.size()) {
        // The arrays share one order, so the first attribute kept also marks the first value and
        // the first byte to keep. An attribute without values at the very end points past the last
        // value, hence the test below.
        const std::size_t firstValue = attributes_[firstKept].firstValue;
        values_.releaseBefore(firstValue);
        if (firstValue < values_.size()) {
            bytes_.releaseBefore(values_[firstValue].offset);
        }
    }
}

} // namespace kto
