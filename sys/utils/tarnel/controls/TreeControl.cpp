/*
 * Passes node records into a tree's ownership through setItemData and the in-memory tree's
 * deleter, and takes them back out by walking the child and sibling links.
 */
#include "TreeControl.h"

#include "MemoryTreeControl.h"

#include <vector>

namespace tarnel {

bool TreeControl::adoptRecord(TreeItem item, OwnedRecord record) {
    MemoryTreeControl* nodes = memoryNodes();
    if (nodes == nullptr || !setItemData(item, record.get())) {
        return false;
    }
    nodes->ownRecords(record.get_deleter());
    // Let go only once the node holds the record; on the early return `record` still owns it and
    // frees it.
    record.release();
    return true;
}

void TreeControl::detachRecords(TreeItem item, const std::function<void(NodeRecord*)>& take) {
    if (!item) {
        return;
    }
    // Depth first with an explicit stack: every record below `item`, whatever the depth.
    std::vector<TreeItem> pending;
    for (TreeItem child = firstChild(item); child; child = nextSibling(child)) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const TreeItem current = pending.back();
        pending.pop_back();
        if (NodeRecord* record = itemData(current)) {
            // Cleared before `take`, which may free the record, so the node is not left with a
            // dead pointer.
            setItemData(current, nullptr);
            take(record);
        }
        for (TreeItem child = firstChild(current); child; child = nextSibling(child)) {
            pending.push_back(child);
        }
    }
}

} // namespace tarnel
