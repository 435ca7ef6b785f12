/*
 * Turns the rows a prepared statement steps through into entry and attribute records, leaving out
 * rows whose codes fail the range check. The two code readers check and narrow the integers, and
 * the readers of rows and contents build on them. Contents grow as three linked arrays: an
 * attribute names a run of values, and a value names a stretch of bytes, so an attribute is
 * appended before its values. They come from one joined statement or from two merged by sequence
 * number, and a failed read clears them.
 */
#include "SqliteRows.h"

#include "SqliteOpen.h"

namespace kto {

bool readEntryCodes(const sqlite::Statement& rows, int tagColumn, int keyColumn, std::uint32_t& tag,
                    std::uint64_t& key) noexcept {
    const std::int64_t storedTag = rows.int64(tagColumn);
    if (!entryRowInRange(rows.isInteger(tagColumn), storedTag, rows.isInteger(keyColumn))) {
        return false;
    }
    tag = static_cast<std::uint32_t>(storedTag);
    // A key is checked only for being an integer, since its 64 bits carry over whole: a stored -1
    // becomes 18446744073709551615.
    key = static_cast<std::uint64_t>(rows.int64(keyColumn));
    return true;
}

bool readAttributeCodes(const sqlite::Statement& rows, int typeColumn, int flagColumn,
                        std::uint16_t& type, std::uint16_t& flag) noexcept {
    const std::int64_t storedType = rows.int64(typeColumn);
    const std::int64_t storedFlag = rows.int64(flagColumn);
    if (!attributeRowInRange(rows.isInteger(typeColumn), storedType, rows.isInteger(flagColumn),
                             storedFlag)) {
        return false;
    }
    type = static_cast<std::uint16_t>(storedType);
    flag = static_cast<std::uint16_t>(storedFlag);
    return true;
}

// The codes are read first, so a damaged row leaves both `row` and `lastClass` as they were.
bool readEntryRow(const sqlite::Statement& rows, LastClass& lastClass, EntryRow& row) {
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
    if (!readEntryCodes(rows, 3, 4, tag, key)) {
        return false;
    }
    row.id = rows.int64(0);
    rows.textInto(1, row.name);
    // The stored UTF-8 is compared, so the class is converted to UTF-16 only when it changes.
    // `known` tells an empty class from none read yet.
    if (const std::string_view utf8 = rows.text(2); !lastClass.known || utf8 != lastClass.utf8) {
        lastClass.utf8.assign(utf8);
        rows.textInto(2, lastClass.text);
        lastClass.known = true;
    }
    row.className = lastClass.text;
    row.tag = tag;
    row.key = key;
    return true;
}

KTO_STATUS readAttributes(sqlite::Statement& rows, EntryId entry, DamagedRows& damagedRows,
                          EntryContents& out) {
    bool first = true;
    std::int64_t lastSeq = 0;
    bool damaged = false; // the attribute of lastSeq, and its values, are not delivered
    std::u16string name;  // converted here, without SQLite's conversion of the row to UTF-16
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const std::int64_t seq = rows.int64(0);
        // The join repeats an attribute's columns for each of its values, so only a change of seq
        // starts a record. `first` covers a first seq of 0, which equals the initial `lastSeq`.
        if (first || seq != lastSeq) {
            first = false;
            lastSeq = seq;
            AttributeRecord record;
            damaged =
                !readAttributeCodes(rows, 2, 3, record.attribute.type, record.attribute.flagWord);
            if (damaged) {
                damagedRows.skipped(DamagedRows::Table::Attributes, entry, seq);
                continue;
            }
            rows.textInto(1, name);
            record.attribute.name = name;
            record.firstValue = static_cast<std::uint32_t>(out.values.size());
            out.attributes.push_back(std::move(record));
        }
        if (damaged || rows.isNull(4)) {
            continue; // an attribute without values
        }
        const auto [data, size] = rows.blob(4);
        // The offset is taken before the bytes are appended: with 10 bytes held, a value of 4 gets
        // the span {10, 4}.
        ValueSpan span{static_cast<std::uint32_t>(out.bytes.size()),
                       static_cast<std::uint32_t>(size)};
        out.bytes.insert(out.bytes.end(), data, data + size);
        out.values.push_back(span);
        ++out.attributes.back().valueCount;
    }
    rows.reset();
    if (rc != SQLITE_DONE) {
        out.clear();
        return statusFromSqlite(rc);
    }
    return KTO_OK;
}

KTO_STATUS mergeAttributes(sqlite::Statement& attributes, sqlite::Statement& values, EntryId entry,
                           DamagedRows& damagedRows, EntryContents& out, bool& keysNotIntegers) {
    keysNotIntegers = false;
    for (sqlite::Statement* rows : {&attributes, &values}) {
        rows->reset();
        rows->bind(1, entry);
    }
    // Non-integer keys also end in KTO_OK, with `out` emptied, so a caller must look at the flag
    // before using the contents.
    const auto ended = [&](int rc) {
        attributes.reset();
        values.reset();
        if (rc != SQLITE_DONE || keysNotIntegers) {
            out.clear();
        }
        return rc == SQLITE_DONE || keysNotIntegers ? KTO_OK : statusFromSqlite(rc);
    };
    std::u16string name;
    int valueRc = values.step(); // the value row in hand, not yet given to an attribute
    int rc;
    while ((rc = attributes.step()) == SQLITE_ROW) {
        if (!attributes.isInteger(0)) {
            keysNotIntegers = true;
            return ended(SQLITE_DONE);
        }
        const std::int64_t seq = attributes.int64(0);
        AttributeRecord record;
        const bool kept =
            readAttributeCodes(attributes, 2, 3, record.attribute.type, record.attribute.flagWord);
        if (kept) {
            attributes.textInto(1, name);
            record.attribute.name = name;
            record.firstValue = static_cast<std::uint32_t>(out.values.size());
            out.attributes.push_back(std::move(record));
        } else {
            damagedRows.skipped(DamagedRows::Table::Attributes, entry, seq);
        }
        // Values of no attribute are passed by, as the join never pairs them.
        for (; valueRc == SQLITE_ROW; valueRc = values.step()) {
            if (!values.isInteger(0)) {
                keysNotIntegers = true;
                return ended(SQLITE_DONE);
            }
            const std::int64_t at = values.int64(0);
            if (at > seq) {
                break;
            }
            // A damaged attribute's values are still stepped over, but not appended: back() would
            // be the attribute before it.
            if (at == seq && kept) {
                const auto [data, size] = values.blob(1);
                out.values.push_back({static_cast<std::uint32_t>(out.bytes.size()),
                                      static_cast<std::uint32_t>(size)});
                out.bytes.insert(out.bytes.end(), data, data + size);
                ++out.attributes.back().valueCount;
            }
        }
        if (valueRc != SQLITE_ROW && valueRc != SQLITE_DONE) {
            return ended(valueRc);
        }
    }
    // Values past the last attribute pair with none; their keys still must be integers for the
    // passes to have been the join.
    for (; rc == SQLITE_DONE && valueRc == SQLITE_ROW; valueRc = values.step()) {
        if (!values.isInteger(0)) {
            keysNotIntegers = true;
            return ended(SQLITE_DONE);
        }
    }
    // A failure of the values counts only once the attributes have ended; otherwise the
    // attributes' own code is reported.
    return ended(rc == SQLITE_DONE && valueRc != SQLITE_DONE ? valueRc : rc);
}

} // namespace kto
