// A generated store whose ids follow none of the walks. Its entries are written in a random
// order that keeps only each parent before its children, so the children of a later parent or
// of a cousin often come first, and some levels are written last sibling first. Its shape has
// what every pane reads: servers and applications with uids below ServerNeighborhoods, context
// nodes with their ids below Contexts, levels many times wider than a read's batch, long chains,
// long names and names that need escaping. The same shape gives the same store in either
// backend.
#pragma once

#include "PgStoreWriter.h"
#include "StoreWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kto::testing {

struct ShuffledShape {
    std::uint64_t seed = 1;
    std::size_t entries = 5000; // about as many, the wide levels and chains among them
    std::size_t wide = 200;     // children of each wide level
    std::size_t chain = 40;     // entries of each chain, one below the other
    // The local host cache's variant of the store of the same seed: some subtrees gone, some
    // values and classes changed, some entries new; written in an order of its own.
    bool cache = false;
};

class ShuffledStore {
public:
    explicit ShuffledStore(const ShuffledShape& shape);
    std::size_t size() const { return entries_.size(); }
    // Writes every entry, parent before child, and commits.
    void writeTo(StoreWriter& writer) const;
    void writeTo(PgStoreWriter& writer) const;

    struct Attribute {
        std::string name;
        std::uint16_t type = 0;
        std::uint16_t flag = 0;
        std::vector<Bytes> values;
    };
    struct Entry {
        std::size_t parent = kTop; // where the parent is in the write order
        std::string name;
        std::string className;
        std::uint32_t tag = 0;
        std::uint64_t key = 0;
        std::vector<Attribute> attributes;
    };
    static constexpr std::size_t kTop = static_cast<std::size_t>(-1); // below the root

    const std::vector<Entry>& entries() const { return entries_; }
    // The DN of the entry at `index` of the write order, its names escaped.
    std::string dn(std::size_t index) const;

private:
    template <typename Writer> void write(Writer& writer) const;
    std::vector<Entry> entries_; // in the order they are written
};

} // namespace kto::testing
