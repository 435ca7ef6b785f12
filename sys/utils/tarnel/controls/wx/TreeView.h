// The window's tree: a view over an in-memory tree that draws and measures only the rows on
// screen, so a level of 100,000 entries opens as fast as it is read. It speaks wxTreeCtrl's
// events (expanding, which may be vetoed, selection, menu, activation) and the part of its
// interface the window uses.
#pragma once

#include "MemoryTreeControl.h"
#include "OpenRows.h"
#include "TreeAccessible.h"

#include <wx/scrolwin.h>
#include <wx/treebase.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class wxImageList;

namespace tarnel {

// Buttons and lines, but none at the root: a top-level node opens by double click or keyboard.
// The hidden root is the parent of the top-level nodes.
class CTreeCtrl : public wxScrolled<wxWindow> {
public:
    CTreeCtrl() = default;
    CTreeCtrl(wxWindow* parent, wxWindowID id);

    // The nodes. Whoever changes them calls changed() afterwards.
    MemoryTreeControl& model() { return model_; }
    const MemoryTreeControl& model() const { return model_; }
    // The nodes or their order changed: the rows on screen are worked out again when next needed.
    void changed();

    static TreeItem toItem(const wxTreeItemId& id) {
        return TreeItem{reinterpret_cast<std::uintptr_t>(id.GetID())};
    }
    static wxTreeItemId toId(TreeItem item) {
        return wxTreeItemId(reinterpret_cast<void*>(item.value));
    }

    wxTreeItemId GetRootItem() const { return toId(model_.root()); }
    wxTreeItemId GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const;
    wxTreeItemId GetNextChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const;
    wxTreeItemId GetNextSibling(const wxTreeItemId& item) const;
    wxTreeItemId GetItemParent(const wxTreeItemId& item) const;
    std::size_t GetChildrenCount(const wxTreeItemId& item, bool recursively = true) const;
    // Every node but the hidden root.
    unsigned GetCount() const { return static_cast<unsigned>(model_.size()); }
    wxString GetItemText(const wxTreeItemId& item) const;
    // As on the platforms, a node whose image was never set shows image 0 of the image list.
    int GetItemImage(const wxTreeItemId& item) const;
    bool IsExpanded(const wxTreeItemId& item) const;
    bool IsBold(const wxTreeItemId& item) const;
    void SetItemBold(const wxTreeItemId& item, bool bold = true);
    // On screen now: every ancestor open and the row inside the window.
    bool IsVisible(const wxTreeItemId& item) const;
    // The row of a node in window coordinates, or only its label; false when an ancestor is
    // closed.
    bool GetBoundingRect(const wxTreeItemId& item, wxRect& rect, bool textOnly = false) const;

    // Each of these asks first (EXPANDING, COLLAPSING) and does nothing when vetoed.
    void Expand(const wxTreeItemId& item);
    void Collapse(const wxTreeItemId& item);
    void Toggle(const wxTreeItemId& item);

    wxTreeItemId GetSelection() const;
    // Selects the node and says so (SEL_CHANGING, SEL_CHANGED); the null id clears it.
    void SelectItem(const wxTreeItemId& item);
    // Opens the node's ancestors and scrolls its row into the window.
    void EnsureVisible(const wxTreeItemId& item);

    unsigned GetIndent() const { return indent_; }
    void SetIndent(unsigned indent);
    // Not owned.
    void SetImageList(wxImageList* images);

    bool AcceptsFocusFromKeyboard() const override { return true; }

    // What a screen reader calls the tree ("Directory") and the words it says around a row.
    void setSpokenName(std::u16string_view name, RowSpeechWords words);

private:
    static constexpr int kTextGap = 3; // between image and text, and around the text
    using Row = OpenRows::Row;
    using Mark = OpenRows::Mark;
    static constexpr Mark kOpen = OpenRows::kOpen;
    static constexpr Mark kBold = OpenRows::kBold;

    bool hasMark(TreeItem item, Mark mark) const { return openRows_.has(item, mark); }
    void setMark(TreeItem item, Mark mark, bool on);
    const std::vector<Row>& rows() const;
    // The row of a node on screen, or -1 when an ancestor is closed.
    long rowOf(TreeItem item) const { return openRows_.rowOf(item); }
    long selectedRow() const { return rowOf(selection()); }
    TreeItem selection() const;
    int rowHeight() const { return rowHeight_; }
    long firstRowShown() const;
    long rowsShown() const;
    // Where a row's parts go, in unscrolled window units.
    int levelStart(std::uint32_t depth) const;
    wxRect buttonRect(const Row& row, long index) const;
    bool hasButton(const Row& row) const;
    long rowAt(const wxPoint& windowPoint) const;
    // Where a row's label starts, in unscrolled window units.
    int textStart(const Row& row) const;
    void scrollToRow(long row);
    void selectRow(long row);
    // The scroll bars to the rows and their widest drawn; never while painting.
    void syncSize();
    void findByTyping(wxChar typed);
    // Sends a tree event; false when a handler vetoed it.
    bool notify(wxEventType type, TreeItem item, const wxPoint& point = wxDefaultPosition);

    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);

    MemoryTreeControl model_;
    OpenRows openRows_{model_};
    TreeItem selected_;
    std::unique_ptr<TreeAccessible> accessible_;
    mutable bool sizeStale_ = true;
    wxImageList* images_ = nullptr;
    unsigned indent_ = 10;
    int rowHeight_ = 18;
    int widestRow_ = 0; // grows as wider rows are drawn
    wxString typed_;
    std::chrono::steady_clock::time_point lastTyped_;

    wxDECLARE_DYNAMIC_CLASS(CTreeCtrl);
};

} // namespace tarnel
