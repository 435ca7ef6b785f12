/*
 * Passes edits of the tree on to the view's nodes and then tells the view they changed; during a
 * fill that notice waits until the outermost fill ends.
 */
#include "WxTreeControl.h"

namespace tarnel {

void WxTreeControl::changed() {
    if (fills_ == 0) {
        tree_.changed();
    }
}

TreeItem WxTreeControl::insert(std::u16string_view label, TreeItem parent, InsertAt where,
                               NodeImages images) {
    const TreeItem item = nodes().insertItem(label, parent, where, images);
    changed();
    return item;
}

int WxTreeControl::image(TreeItem item) const {
    return tree_.GetItemImage(toId(item));
}

void WxTreeControl::setImage(TreeItem item, int image, int selectedImage) {
    nodes().setImage(item, image, selectedImage);
    changed();
}

// The root takes no record: the call returns false before it reaches the nodes. Setting a record
// sends the view no notice.
bool WxTreeControl::setItemData(TreeItem item, NodeRecord* record) {
    return item != root() && nodes().setItemData(item, record);
}

void WxTreeControl::deleteItem(TreeItem item) {
    nodes().deleteItem(item);
    changed();
}

void WxTreeControl::deleteAllItems() {
    nodes().deleteAllItems();
    changed();
}

void WxTreeControl::sortChildren(TreeItem item) {
    nodes().sortChildren(item);
    changed();
}

void WxTreeControl::beginFill() {
    if (fills_++ == 0) {
        batch_.emplace(nodes());
    }
}

// With two fills open, the first end takes fills_ from 2 to 1 and returns; the second reaches 0.
// The batch must close before the notice, or the view would be told of nodes not yet in order.
void WxTreeControl::endFill() {
    if (--fills_ > 0) {
        return;
    }
    batch_.reset(); // sorts what the batch left unsorted
    tree_.changed();
}

} // namespace tarnel
