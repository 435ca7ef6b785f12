// The browser's tree interface over the window's tree view.
#pragma once

#include "TreeControl.h"
#include "TreeView.h"

#include <optional>

namespace tarnel {

// Every call goes to the view's nodes; a change of them tells the view, at once or, inside a
// FillScope, once when the batch ends.
class WxTreeControl final : public TreeControl {
public:
    explicit WxTreeControl(CTreeCtrl& tree) : tree_(tree) {}

    TreeItem root() const override { return nodes().root(); }
    void setImage(TreeItem item, int image, int selectedImage) override;
    bool setItemData(TreeItem item, NodeRecord* record) override;
    NodeRecord* itemData(TreeItem item) const override { return nodes().itemData(item); }
    TreeItem firstChild(TreeItem item) const override { return nodes().firstChild(item); }
    TreeItem nextSibling(TreeItem item) const override { return nodes().nextSibling(item); }
    TreeItem selection() const override { return CTreeCtrl::toItem(tree_.GetSelection()); }
    TreeItem parent(TreeItem item) const override { return nodes().parent(item); }
    std::u16string label(TreeItem item) const override { return nodes().label(item); }
    int image(TreeItem item) const override;
    void deleteItem(TreeItem item) override;
    void deleteAllItems() override;
    void sortChildren(TreeItem item) override;
    MemoryTreeControl* memoryNodes() override { return &nodes(); }
    void detachRecords(TreeItem item, const std::function<void(NodeRecord*)>& take) override {
        nodes().detachRecords(item, take);
    }

    static TreeItem toItem(const wxTreeItemId& id) { return CTreeCtrl::toItem(id); }
    static wxTreeItemId toId(TreeItem item) { return CTreeCtrl::toId(item); }

protected:
    TreeItem insert(std::u16string_view label, TreeItem parent, InsertAt where,
                    NodeImages images) override;
    void beginFill() override;
    void endFill() override;

private:
    MemoryTreeControl& nodes() { return tree_.model(); }
    const MemoryTreeControl& nodes() const { return tree_.model(); }
    void changed();

    CTreeCtrl& tree_;
    int fills_ = 0;
    std::optional<FillScope> batch_; // the nodes' own batch, while ours lasts
};

} // namespace tarnel
