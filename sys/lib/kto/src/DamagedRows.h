// Rows a read leaves out because a column holds what an entry or attribute cannot carry
// unnarrowed, and the count of them that a reader of the store was not given.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace kto {

// An entry row holds a tag of 32 bits and a key of 64, both as integers.
inline bool entryRowInRange(bool tagIsInteger, std::int64_t tag, bool keyIsInteger) noexcept {
    return tagIsInteger && tag >= 0 && tag <= std::int64_t{UINT32_MAX} && keyIsInteger;
}

// An attribute row holds a type code and a flag word of 16 bits each, as integers.
inline bool attributeRowInRange(bool typeIsInteger, std::int64_t type, bool flagIsInteger,
                                std::int64_t flag) noexcept {
    return typeIsInteger && flagIsInteger && type >= 0 && type <= UINT16_MAX && flag >= 0 &&
           flag <= UINT16_MAX;
}

// Each damaged row counts once, however often or by however many paths it is read. A read ahead
// sees rows of levels and entries that may never be asked for: those count only once what they
// belong to is delivered. Damaged rows are few in any store worth reading, so they are kept
// one by one.
class DamagedRows {
public:
    enum class Table : std::uint8_t { Entries, Attributes };

    // A row of `owner` (the parent of an entry row, the entry of an attribute row) left out of
    // what is delivered now; `row` is the entry's id or the attribute's position.
    void skipped(Table table, std::int64_t owner, std::int64_t row) {
        counted_.emplace(table, owner, row);
    }
    // A row left out by a read ahead of the delivery of `owner`'s level or contents.
    void seenAhead(Table table, std::int64_t owner, std::int64_t row) {
        ahead_[{table, owner}].push_back(row);
    }
    // What a read ahead left out of `owner` counts now that it is delivered.
    void delivered(Table table, std::int64_t owner) {
        if (ahead_.empty()) {
            return;
        }
        const auto found = ahead_.find({table, owner});
        if (found == ahead_.end()) {
            return;
        }
        for (const std::int64_t row : found->second) {
            counted_.emplace(table, owner, row);
        }
        ahead_.erase(found);
    }
    std::uint64_t count() const noexcept { return counted_.size(); }

private:
    std::set<std::tuple<Table, std::int64_t, std::int64_t>> counted_;
    std::map<std::pair<Table, std::int64_t>, std::vector<std::int64_t>> ahead_;
};

} // namespace kto
