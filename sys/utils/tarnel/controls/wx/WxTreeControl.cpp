#include "WxTreeControl.h"

#include "LabelOrder.h"
#include "WxText.h"

#include <string>

namespace tarnel {
namespace {

// What every item carries: the label in the browser's text, for sorting without conversions,
// the order of insertion, which keeps the sort stable, and the browser's record (not owned).
class NodeItemData final : public wxTreeItemData {
public:
    NodeItemData(std::u16string_view text, std::uint64_t order) : label(text), sequence(order) {}
    std::u16string label;
    std::uint64_t sequence;
    NodeRecord* record = nullptr;
};

NodeItemData* dataOf(const wxTreeCtrl& tree, const wxTreeItemId& id) {
    return id.IsOk() ? static_cast<NodeItemData*>(tree.GetItemData(id)) : nullptr;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CTreeCtrl, wxTreeCtrl);

CTreeCtrl::CTreeCtrl(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, kStyle) {}

int CTreeCtrl::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
    const NodeItemData* a = dataOf(*this, first);
    const NodeItemData* b = dataOf(*this, second);
    if (a == nullptr || b == nullptr) {
        return wxTreeCtrl::OnCompareItems(first, second);
    }
    if (const int order = compareLabels(a->label, b->label); order != 0) {
        return order;
    }
    return a->sequence < b->sequence ? -1 : (a->sequence > b->sequence ? 1 : 0);
}

WxTreeControl::WxTreeControl(CTreeCtrl& tree) : tree_(tree) {
    if (!tree_.GetRootItem().IsOk()) {
        tree_.AddRoot(wxString());
    }
}

TreeItem WxTreeControl::toItem(const wxTreeItemId& id) {
    return TreeItem{reinterpret_cast<std::uintptr_t>(id.GetID())};
}

wxTreeItemId WxTreeControl::toId(TreeItem item) {
    return wxTreeItemId(reinterpret_cast<void*>(item.value));
}

TreeItem WxTreeControl::root() const {
    return toItem(tree_.GetRootItem());
}

TreeItem WxTreeControl::insert(std::u16string_view label, TreeItem parentItem, InsertAt where,
                               NodeImages images) {
    const wxTreeItemId parent = parentItem ? toId(parentItem) : tree_.GetRootItem();
    if (!parent.IsOk()) {
        return {};
    }
    structureChanged();
    auto* data = new NodeItemData(label, nextSequence_++); // the tree deletes it with the item
    // With an image list, the platform shows image 0 for an item whose image was never set.
    const int image = images.image == kNoImage ? 0 : images.image;
    const int selected = images.selected == kNoImage ? image : images.selected;
    if (where == InsertAt::Last || fills_ > 0) {
        if (where == InsertAt::Sorted) {
            unsortedParents_.insert(parent.GetID());
        }
        return toItem(tree_.AppendItem(parent, toWx(label), image, selected, data));
    }
    // After the last child that does not sort after the new label.
    wxTreeItemId after;
    for (wxTreeItemId child = tree_.GetLastChild(parent); child.IsOk();
         child = tree_.GetPrevSibling(child)) {
        const NodeItemData* existing = dataOf(tree_, child);
        if (existing == nullptr || compareLabels(existing->label, data->label) <= 0) {
            after = child;
            break;
        }
    }
    const wxTreeItemId id =
        after.IsOk() ? tree_.InsertItem(parent, after, toWx(label), image, selected, data)
                     : tree_.InsertItem(parent, std::size_t{0}, toWx(label), image, selected, data);
    return toItem(id);
}

void WxTreeControl::setImage(TreeItem item, int image, int selectedImage) {
    const wxTreeItemId id = toId(item);
    if (!id.IsOk()) {
        return;
    }
    tree_.SetItemImage(id, image, wxTreeItemIcon_Normal);
    tree_.SetItemImage(id, selectedImage, wxTreeItemIcon_Selected);
}

bool WxTreeControl::setItemData(TreeItem item, NodeRecord* record) {
    NodeItemData* data = dataOf(tree_, toId(item));
    if (data == nullptr) {
        return false;
    }
    data->record = record;
    return true;
}

NodeRecord* WxTreeControl::itemData(TreeItem item) const {
    const NodeItemData* data = dataOf(tree_, toId(item));
    return data ? data->record : nullptr;
}

TreeItem WxTreeControl::firstChild(TreeItem item) const {
    const wxTreeItemId parent = toId(item);
    if (!parent.IsOk()) {
        return {};
    }
    Cursor& cursor = cursors_[parent.GetID()];
    const wxTreeItemId first = tree_.GetFirstChild(parent, cursor.cookie);
    cursor.last = first.GetID();
    return toItem(first);
}

TreeItem WxTreeControl::nextSibling(TreeItem item) const {
    const wxTreeItemId id = toId(item);
    if (!id.IsOk()) {
        return {};
    }
    const wxTreeItemId parent = tree_.GetItemParent(id);
    if (parent.IsOk()) {
        if (const auto found = cursors_.find(parent.GetID());
            found != cursors_.end() && found->second.last == id.GetID()) {
            const wxTreeItemId next = tree_.GetNextChild(parent, found->second.cookie);
            found->second.last = next.GetID();
            return toItem(next);
        }
    }
    return toItem(tree_.GetNextSibling(id));
}

TreeItem WxTreeControl::selection() const {
    const wxTreeItemId id = tree_.GetSelection();
    return id.IsOk() ? toItem(id) : TreeItem{};
}

TreeItem WxTreeControl::parent(TreeItem item) const {
    const wxTreeItemId id = toId(item);
    if (!id.IsOk() || id == tree_.GetRootItem()) {
        return {};
    }
    return toItem(tree_.GetItemParent(id));
}

std::u16string WxTreeControl::label(TreeItem item) const {
    const NodeItemData* data = dataOf(tree_, toId(item));
    return data ? data->label : std::u16string();
}

int WxTreeControl::image(TreeItem item) const {
    const wxTreeItemId id = toId(item);
    return id.IsOk() ? tree_.GetItemImage(id) : kNoImage;
}

void WxTreeControl::deleteItem(TreeItem item) {
    const wxTreeItemId id = toId(item);
    if (!id.IsOk()) {
        return;
    }
    structureChanged();
    if (id == tree_.GetRootItem()) {
        deleteAllItems();
        return;
    }
    unsortedParents_.erase(id.GetID());
    tree_.Delete(id);
}

void WxTreeControl::deleteAllItems() {
    structureChanged();
    unsortedParents_.clear();
    tree_.DeleteChildren(tree_.GetRootItem());
}

void WxTreeControl::sortChildren(TreeItem item) {
    const wxTreeItemId id = item ? toId(item) : tree_.GetRootItem();
    if (!id.IsOk()) {
        return;
    }
    structureChanged();
    tree_.SortChildren(id);
}

void WxTreeControl::beginFill() {
    if (fills_++ == 0) {
        tree_.Freeze();
    }
}

void WxTreeControl::endFill() {
    if (--fills_ > 0) {
        return;
    }
    for (void* parent : unsortedParents_) {
        tree_.SortChildren(wxTreeItemId(parent));
    }
    unsortedParents_.clear();
    structureChanged();
    tree_.Thaw();
}

} // namespace tarnel
