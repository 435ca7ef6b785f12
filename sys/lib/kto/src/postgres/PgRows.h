// The rows the store's statements bring, read out of their binary fields. Every statement that
// reads a table names that table's columns in the same order, so one function turns a row into
// its fields and no reader counts columns of its own.
#pragma once

#include "StoreBackend.h"

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kto::pgrows {

inline constexpr const char* kEntryColumns = "parent, id, name, class, tag, key";
inline constexpr const char* kAttributeColumns = "entry, seq, name, type, flag";
inline constexpr const char* kValueColumns = "entry, attr_seq, seq, bytes";

// A row of kEntryColumns; the texts view the result and are UTF-8.
struct EntryFields {
    EntryId parent = 0;
    EntryId id = 0;
    std::string_view name;
    std::string_view className;
    std::uint32_t tag = 0;
    std::uint64_t key = 0;
};
EntryFields entryAt(const PGresult* rows, int row) noexcept;
// The same row as the directory objects take it.
EntryRow entryRowAt(const PGresult* rows, int row);

// A row of kAttributeColumns.
struct AttributeFields {
    EntryId entry = 0;
    std::int32_t seq = 0;
    std::string_view name;
    std::uint16_t type = 0;
    std::uint16_t flag = 0;
};
AttributeFields attributeAt(const PGresult* rows, int row) noexcept;

// A row of kValueColumns.
struct ValueFields {
    EntryId entry = 0;
    std::int32_t attributeSeq = 0;
    std::int32_t seq = 0;
    std::string_view bytes;
};
ValueFields valueAt(const PGresult* rows, int row) noexcept;

// An int8[] parameter in its text form.
std::string idArray(const EntryId* first, const EntryId* last);
// `ids` rising, each once: as a read for many ids takes them.
std::vector<EntryId> sortedIds(const std::vector<EntryId>& ids);

// A text[] parameter in its text form: each element quoted, so that any name goes through.
std::string textArray(const std::vector<std::string>& texts);

// Appends UTF-8 text as UTF-16, without a conversion of its own for plain ASCII.
void appendUtf16(std::u16string& out, std::string_view utf8);

// Texts that repeat (class names, attribute names), kept once each by their UTF-8 form.
class TextTable {
public:
    explicit TextTable(std::vector<std::u16string>& texts) : texts_(texts) {}
    std::uint32_t indexOf(std::string_view utf8);

private:
    std::vector<std::u16string>& texts_;
    std::deque<std::string> keys_; // what index_'s keys view
    std::unordered_map<std::string_view, std::uint32_t> index_;
};

} // namespace kto::pgrows
