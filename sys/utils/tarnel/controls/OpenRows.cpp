/*
 * Flattens the open part of a tree into a cached list and answers where a node stands by following
 * parent links. The walk down the tree runs only when the list is requested after changed(), so
 * altering nodes or marks without that call leaves the old list in use. The upward walks read the
 * tree itself and don't depend on the cache.
 */
#include "OpenRows.h"

#include <algorithm>

namespace tarnel {

const std::vector<OpenRows::Row>& OpenRows::rows() const {
    if (!stale_) {
        return rows_;
    }
    stale_ = false;
    rebuilt_ = true;
    rows_.clear();
    // Depth first through the open nodes, with a stack of our own: a deep chain must not
    // exhaust the thread's.
    std::vector<Row> pending;
    const auto pushChildren = [&](TreeItem parent, std::uint32_t depth) {
        const std::size_t first = pending.size();
        for (TreeItem child = tree_.firstChild(parent); child; child = tree_.nextSibling(child)) {
            pending.push_back(Row{child.value, depth});
        }
        // Children A, B, C become C, B, A, so A is popped first and its own children come out
        // before B. Entries below `first` keep their order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(tree_.root(), 0);
    while (!pending.empty()) {
        const Row row = pending.back();
        pending.pop_back();
        rows_.push_back(row);
        if (has(TreeItem{row.node}, kOpen)) {
            pushChildren(TreeItem{row.node}, row.depth + 1);
        }
    }
    return rows_;
}

bool OpenRows::ancestorsOpen(TreeItem item) const {
    for (TreeItem up = tree_.parent(item); up && up != tree_.root(); up = tree_.parent(up)) {
        if (!has(up, kOpen)) {
            return false;
        }
    }
    return true;
}

std::vector<TreeItem> OpenRows::closedAncestors(TreeItem item) const {
    std::vector<TreeItem> closed;
    for (TreeItem up = tree_.parent(item); up && up != tree_.root(); up = tree_.parent(up)) {
        if (!has(up, kOpen)) {
            closed.push_back(up);
        }
    }
    return closed;
}

bool OpenRows::isBelow(TreeItem inside, TreeItem item) const {
    // Unlike the two walks above, this one includes the root; an item is not below itself.
    for (TreeItem up = tree_.parent(inside); up; up = tree_.parent(up)) {
        if (up == item) {
            return true;
        }
    }
    return false;
}

long OpenRows::rowOf(TreeItem item) const {
    // These checks spare hidden nodes a rebuild and the linear search.
    if (!tree_.contains(item) || item == tree_.root() || !ancestorsOpen(item)) {
        return -1;
    }
    const std::vector<Row>& all = rows();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const Row& row) { return row.node == item.value; });
    return found == all.end() ? -1 : static_cast<long>(found - all.begin());
}

} // namespace tarnel
