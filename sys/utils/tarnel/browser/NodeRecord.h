// The record attached to every tree node and list row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    // From a pool of records (NodeRecord.cpp): a wide level makes hundreds of thousands of
    // them at once, and a tree emptied frees them all at once.
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;

    char16_t path[kPathCapacity] = {}; // the entry's full DN, cut to fit; empty for non-entry nodes
    std::uint32_t searchOption = 0;
    NodeState state = NodeState::Leaf;
    // The whole DN when `path` could not hold it: a cut DN may name another entry (a prefix of a
    // longer name is a name too), so whatever searches below the node reads dn(), never path.
    std::u16string longDn;

    // Copies a DN into `path`, cut to the array's size, and keeps all of it in `longDn` when
    // it was cut.
    void setPath(std::u16string_view dn);
    std::u16string_view pathView() const noexcept;
    // The entry the record stands for, whatever the length of its DN.
    std::u16string_view dn() const noexcept;
};

} // namespace tarnel
