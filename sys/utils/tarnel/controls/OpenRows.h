// The rows a tree shows: the nodes below open nodes, depth first, each with its depth. A node's
// open and bold marks are kept by the tree itself (its marks), so they go with the node.
#pragma once

#include "MemoryTreeControl.h"

#include <cstdint>
#include <vector>

namespace tarnel {

class OpenRows {
public:
    enum Mark : std::uint8_t { kOpen = 1, kBold = 2 };
    struct Row {
        std::uintptr_t node = 0;
        std::uint32_t depth = 0;
    };

    explicit OpenRows(const MemoryTreeControl& tree) : tree_(tree) {}

    // The nodes, their order or their marks changed: the rows are worked out again when next
    // asked for.
    void changed() noexcept { stale_ = true; }
    // True once after the rows were worked out again, for whoever measures them.
    bool takeRebuilt() const noexcept {
        const bool rebuilt = rebuilt_;
        rebuilt_ = false;
        return rebuilt;
    }

    const std::vector<Row>& rows() const;
    // The row of a node, or -1 when it is the root, gone, or below a closed node.
    long rowOf(TreeItem item) const;

    bool has(TreeItem item, Mark mark) const { return (tree_.marks(item) & mark) != 0; }
    // Whether every ancestor of `item` below the root is open.
    bool ancestorsOpen(TreeItem item) const;
    // The closed ancestors of `item`, nearest first.
    std::vector<TreeItem> closedAncestors(TreeItem item) const;
    // Whether `inside` lies below `item`.
    bool isBelow(TreeItem inside, TreeItem item) const;

private:
    const MemoryTreeControl& tree_;
    mutable std::vector<Row> rows_;
    mutable bool stale_ = true;
    mutable bool rebuilt_ = false;
};

} // namespace tarnel
