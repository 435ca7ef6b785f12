// What a screen reader says of a tree's row: its label, its level, whether it is open, and its
// place among its siblings ("Contexts, level 1, closed, 2 of 7"). Worked out from the open rows
// alone, so the toolkit's side only hands the words over.
#pragma once

#include "OpenRows.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnel {

// The words around a row's label, from the window's string table.
struct RowSpeechWords {
    std::u16string level = u"level";
    std::u16string open = u"open";
    std::u16string closed = u"closed";
    std::u16string of = u"of";
};

struct SpokenRow {
    std::u16string label;
    std::uint32_t level = 0; // 1 for a top-level node
    bool expandable = false;
    bool expanded = false;
    std::size_t position = 0; // from 1, among the node's siblings
    std::size_t siblings = 0;
};

std::u16string spokenName(const SpokenRow& row, const RowSpeechWords& words);

class RowSpeech {
public:
    RowSpeech(const MemoryTreeControl& tree, const OpenRows& rows) : tree_(tree), rows_(rows) {}

    // The rows changed: places are worked out again when next asked for.
    void changed() noexcept {
        positions_.clear();
        siblings_.clear();
    }
    // The row at `index` of the open rows; empty for an index out of range.
    SpokenRow row(long index) const;

private:
    std::size_t siblingsOf(TreeItem parent) const;

    const MemoryTreeControl& tree_;
    const OpenRows& rows_;
    // One pass over the open rows gives every row's place, so that a reader walking a level of
    // 100,000 rows does not count its siblings once a row.
    mutable std::vector<std::uint32_t> positions_;
    mutable std::unordered_map<std::uintptr_t, std::size_t> siblings_;
};

} // namespace tarnel
