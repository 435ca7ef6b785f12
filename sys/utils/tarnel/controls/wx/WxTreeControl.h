// The tree control over wxTreeCtrl.
#pragma once

#include "TreeControl.h"

#include <wx/treectrl.h>

#include <unordered_map>
#include <unordered_set>

namespace tarnel {

// A tree that orders its items by the browser's label order. Buttons and lines, no lines at
// the root, the root hidden.
class CTreeCtrl : public wxTreeCtrl {
public:
    static constexpr long kStyle =
        wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN;

    CTreeCtrl() = default;
    CTreeCtrl(wxWindow* parent, wxWindowID id);
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CTreeCtrl);
};

class WxTreeControl final : public TreeControl {
public:
    explicit WxTreeControl(CTreeCtrl& tree);

    TreeItem root() const override;
    void setImage(TreeItem item, int image, int selectedImage) override;
    bool setItemData(TreeItem item, NodeRecord* record) override;
    NodeRecord* itemData(TreeItem item) const override;
    TreeItem firstChild(TreeItem item) const override;
    TreeItem nextSibling(TreeItem item) const override;
    TreeItem selection() const override;
    TreeItem parent(TreeItem item) const override;
    std::u16string label(TreeItem item) const override;
    int image(TreeItem item) const override;
    void deleteItem(TreeItem item) override;
    void deleteAllItems() override;
    void sortChildren(TreeItem item) override;

    static TreeItem toItem(const wxTreeItemId& id);
    static wxTreeItemId toId(TreeItem item);

protected:
    TreeItem insert(std::u16string_view label, TreeItem parent, InsertAt where,
                    NodeImages images) override;
    void beginFill() override;
    void endFill() override;

private:
    void structureChanged() { cursors_.clear(); }

    CTreeCtrl& tree_;
    int fills_ = 0;
    std::uint64_t nextSequence_ = 0;
    std::unordered_set<void*> unsortedParents_;
    // The generic tree finds a next sibling by searching the parent's children; walking them
    // with the parent's cookie is constant time, so each parent's walk keeps its place here.
    struct Cursor {
        void* last = nullptr;
        wxTreeItemIdValue cookie = nullptr;
    };
    mutable std::unordered_map<void*, Cursor> cursors_;
};

} // namespace tarnel
