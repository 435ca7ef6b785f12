// The checks of a store's structure, as SQL both backends run over the store's tables, and
// the check of one value's form. Shared by the store files' and the PostgreSQL stores' tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kto::tool {

// Ids are unique and each entry has one parent, so over positive ids what is reachable from the
// root is a tree, and this ends on any rows: id 0 or a negative id would lead back to the root.
inline constexpr const char* kReachable =
    "WITH RECURSIVE reach(id, depth) AS ("
    " SELECT id, 1 FROM entries WHERE parent = 0 AND id > 0"
    " UNION ALL SELECT e.id, reach.depth + 1 FROM entries e JOIN reach ON e.parent = reach.id"
    " WHERE e.id > 0)";

// Each row one problem line, for the structure a store's rows must have. Each query follows
// kReachable.
inline constexpr const char* kProblemQueries[] = {
    " SELECT 'entry ' || e.id || ' \"' || e.name || '\" has a missing parent ' || e.parent"
    " FROM entries e LEFT JOIN entries p ON p.id = e.parent WHERE e.parent != 0 AND p.id IS NULL",
    " SELECT 'attribute \"' || a.name || '\" belongs to a missing entry ' || a.entry"
    " FROM attributes a LEFT JOIN entries e ON e.id = a.entry WHERE e.id IS NULL",
    " SELECT 'a value of entry ' || v.entry || ' belongs to a missing attribute ' || v.attr_seq"
    " FROM attribute_values v LEFT JOIN attributes a ON a.entry = v.entry AND a.seq = v.attr_seq"
    " WHERE a.entry IS NULL",
    " SELECT COUNT(*) || ' entries named \"' || name || '\" under entry ' || parent"
    " FROM entries GROUP BY parent, name HAVING COUNT(*) > 1",
    " SELECT 'entry ' || entry || ' has ' || COUNT(*) || ' attributes named \"' || name || '\"'"
    " FROM attributes GROUP BY entry, name HAVING COUNT(*) > 1",
    " SELECT unreached || ' entries are not reachable from the root' FROM (SELECT"
    " (SELECT COUNT(*) FROM entries) - (SELECT COUNT(*) FROM reach) AS unreached) AS counts"
    " WHERE unreached > 0",
};

// The problem line for a value that does not fit its type's form, or empty when it fits.
std::string valueProblem(std::int64_t entry, std::string_view attribute, std::uint16_t type,
                         std::int64_t seq, const std::uint8_t* bytes, std::size_t size);

} // namespace kto::tool
