// The record attached to every tree node and list row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnel {

inline constexpr std::size_t kPathCapacity = 256;   // DN in a record, terminator included
inline constexpr std::size_t kLabelCapacity = 1024; // node labels, value texts, copied paths
inline constexpr std::size_t kAttributeLabelCapacity = 256; // " " and the attribute name

enum class NodeState : std::int32_t {
    EntryUnfilled = 0, // an entry whose level below is not read yet
    Leaf = 1,          // an attribute or a value; never filled
    EntryFilled = 2,   // an entry whose level below has been read
    Placeholder = 4,   // "Dummy node", standing in for an entry's missing attributes
};

// Allocated with new, one per tree node and list row; released explicitly by whoever deletes the
// node or row.
struct NodeRecord {
    char16_t path[kPathCapacity] = {}; // the entry's full DN; empty for non-entry nodes
    std::uint32_t searchOption = 0;
    NodeState state = NodeState::Leaf;

    // Copies a DN, cut to the array's size.
    void setPath(std::u16string_view dn) noexcept;
    std::u16string_view pathView() const noexcept;
};

} // namespace tarnel
