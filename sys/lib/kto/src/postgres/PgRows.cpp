/*
 * Turns result rows into plain fields and builds the array texts that statements take as
 * parameters. The entryAt(), attributeAt() and valueAt() readers copy no text, so their views end
 * with the result; entryRowAt() makes a row that outlives it. Column numbers here must match the
 * column lists in the header.
 */
#include "postgres/PgRows.h"

#include "KtoText.h"
#include "postgres/PgConnection.h"

#include <algorithm>

namespace kto::pgrows {

EntryFields entryAt(const PGresult* rows, int row) noexcept {
    EntryFields fields;
    fields.parent = pg::int64At(rows, row, 0);
    fields.id = pg::int64At(rows, row, 1);
    fields.name = pg::bytesAt(rows, row, 2);
    fields.className = pg::bytesAt(rows, row, 3);
    fields.tag = static_cast<std::uint32_t>(pg::int64At(rows, row, 4));
    // The column is signed, so a key with the top bit set is stored negative: -1 reads back as the
    // largest 64-bit value.
    fields.key = static_cast<std::uint64_t>(pg::int64At(rows, row, 5));
    return fields;
}

EntryRow entryRowAt(const PGresult* rows, int row) {
    const EntryFields fields = entryAt(rows, row);
    EntryRow entry;
    entry.id = fields.id;
    appendUtf16(entry.name, fields.name);
    appendUtf16(entry.className, fields.className);
    entry.tag = fields.tag;
    entry.key = fields.key;
    return entry;
}

AttributeFields attributeAt(const PGresult* rows, int row) noexcept {
    AttributeFields fields;
    fields.entry = pg::int64At(rows, row, 0);
    fields.seq = pg::int32At(rows, row, 1);
    fields.name = pg::bytesAt(rows, row, 2);
    fields.type = static_cast<std::uint16_t>(pg::int32At(rows, row, 3));
    fields.flag = static_cast<std::uint16_t>(pg::int32At(rows, row, 4));
    return fields;
}

ValueFields valueAt(const PGresult* rows, int row) noexcept {
    ValueFields fields;
    fields.entry = pg::int64At(rows, row, 0);
    fields.attributeSeq = pg::int32At(rows, row, 1);
    fields.seq = pg::int32At(rows, row, 2);
    fields.bytes = pg::bytesAt(rows, row, 3);
    return fields;
}

std::string idArray(const EntryId* first, const EntryId* last) {
    std::string text = "{";
    for (const EntryId* id = first; id != last; ++id) {
        // Longer than the opening brace means an element precedes: ids 3 and 7 give {3,7}, and
        // none give {}.
        if (text.size() > 1) {
            text.push_back(',');
        }
        text += std::to_string(*id);
    }
    text.push_back('}');
    return text;
}

std::vector<EntryId> sortedIds(const std::vector<EntryId>& ids) {
    std::vector<EntryId> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

std::string textArray(const std::vector<std::string>& texts) {
    std::string text = "{";
    for (const std::string& element : texts) {
        if (text.size() > 1) {
            text.push_back(',');
        }
        text.push_back('"');
        for (const char c : element) {
            // Within quotes only these two characters need a backslash; commas, braces and an
            // empty text pass as they are.
            if (c == '"' || c == '\\') {
                text.push_back('\\');
            }
            text.push_back(c);
        }
        text.push_back('"');
    }
    text.push_back('}');
    return text;
}

void appendUtf16(std::u16string& out, std::string_view utf8) {
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Nothing was appended during the scan, so the whole text is converted once, ASCII
            // part included.
            out += toUtf16(utf8);
            return;
        }
    }
    out.append(utf8.begin(), utf8.end());
}

std::uint32_t TextTable::indexOf(std::string_view utf8) {
    if (const auto known = index_.find(utf8); known != index_.end()) {
        return known->second;
    }
    // The map's key must view this stored copy, not the caller's text, which may go with its
    // result. A deque leaves its elements in place as it grows, so earlier views stay valid.
    keys_.emplace_back(utf8);
    texts_.push_back(toUtf16(utf8));
    // Counts from the start of the caller's vector, so texts already in it shift the indexes.
    const auto index = static_cast<std::uint32_t>(texts_.size() - 1);
    index_.emplace(keys_.back(), index);
    return index;
}

} // namespace kto::pgrows
