// What the browser needs of a tree control, and no more. Within a FillScope, sorted inserts
// append and each parent they went to is sorted once when the scope ends.
#pragma once

#include "FillScope.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnel {

struct NodeRecord; // the browser's; a tree only stores and returns the pointer
class MemoryTreeControl;

// An item handle. The null handle names no item.
struct TreeItem {
    std::uintptr_t value = 0;
    explicit operator bool() const noexcept { return value != 0; }
    friend bool operator==(TreeItem a, TreeItem b) noexcept { return a.value == b.value; }
    friend bool operator!=(TreeItem a, TreeItem b) noexcept { return a.value != b.value; }
};

enum class InsertAt { Sorted, Last };

// How a tree frees the records it owns: the records are the browser's, which says how.
using RecordDeleter = void (*)(NodeRecord*) noexcept;
using OwnedRecord = std::unique_ptr<NodeRecord, RecordDeleter>;

inline constexpr int kNoImage = -1;

// The normal and the selected image of a node.
struct NodeImages {
    int image = kNoImage;
    int selected = kNoImage;
};

class TreeControl : public Batchable {
public:
    // The hidden root: the parent of the top-level nodes.
    virtual TreeItem root() const = 0;
    // Inserting with the images is one call where setting them afterwards is two: the toolkit
    // measures and repaints a node each time its image changes.
    TreeItem insertItem(std::u16string_view label, TreeItem parent, InsertAt where,
                        NodeImages images = {}) {
        return insert(label, parent, where, images);
    }
    virtual void setImage(TreeItem item, int image, int selectedImage) = 0;
    // Attaches a record the tree owns from then on: deleting the node, emptying or destroying
    // the tree frees it. False when it could not be attached (the item is gone, the control
    // refused, or the control keeps no nodes of its own); the record is freed then.
    bool adoptRecord(TreeItem item, OwnedRecord record);
    // Sets the record a node holds, as it is: what the node held before is the caller's, and a
    // record set here is the tree's to free only where it owns records already (adoptRecord).
    // False when the data could not be attached (the item is gone, or the control refused).
    virtual bool setItemData(TreeItem item, NodeRecord* record) = 0;
    virtual NodeRecord* itemData(TreeItem item) const = 0;
    virtual TreeItem firstChild(TreeItem item) const = 0;
    virtual TreeItem nextSibling(TreeItem item) const = 0;
    virtual TreeItem selection() const = 0;
    // The parent of an item; null for the root and for no item.
    virtual TreeItem parent(TreeItem item) const = 0;
    virtual std::u16string label(TreeItem item) const = 0;
    // The normal image, kNoImage when none was set.
    virtual int image(TreeItem item) const = 0;
    // Deletes the item and everything below it.
    virtual void deleteItem(TreeItem item) = 0;
    virtual void deleteAllItems() = 0;
    // Sorts the children of one item by label, one level only.
    virtual void sortChildren(TreeItem item) = 0;
    // The in-memory tree that holds this control's nodes, if one does: nodes move between two
    // such trees without being copied.
    virtual MemoryTreeControl* memoryNodes() { return nullptr; }
    // Hands every record attached below `item`, at any depth, to `take` (whose it is then) and
    // leaves its node without one; `item` keeps its own. In no promised order: a control may know a
    // faster one than the tree's.
    virtual void detachRecords(TreeItem item, const std::function<void(NodeRecord*)>& take);

protected:
    virtual TreeItem insert(std::u16string_view label, TreeItem parent, InsertAt where,
                            NodeImages images) = 0;
};

} // namespace tarnel
