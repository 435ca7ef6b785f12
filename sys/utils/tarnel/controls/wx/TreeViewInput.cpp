// How the tree answers the keyboard and the mouse: moving the selection, opening and closing,
// typing a label's first letters, and the context menu.
#include "TreeView.h"

#include "WxText.h"

#include <algorithm>

namespace tarnel {
namespace {

constexpr auto kTypingPause = std::chrono::milliseconds(1000); // typed letters start a new search

} // namespace

void CTreeCtrl::OnKeyDown(wxKeyEvent& event) {
    wxTreeEvent keyEvent(wxEVT_TREE_KEY_DOWN, GetId());
    keyEvent.SetEventObject(this);
    keyEvent.SetKeyEvent(event);
    if (GetEventHandler()->ProcessEvent(keyEvent)) {
        return;
    }
    const std::vector<Row>& all = rows();
    const long current = selectedRow();
    const TreeItem item = selection();
    const long count = static_cast<long>(all.size());
    if (event.HasModifiers()) {
        event.Skip(); // the menus' accelerators
        return;
    }
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        selectRow(current < 0 ? 0 : current - 1);
        return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        selectRow(current < 0 ? 0 : current + 1);
        return;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        selectRow(0);
        return;
    case WXK_END:
    case WXK_NUMPAD_END:
        selectRow(count - 1);
        return;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        selectRow(current < 0 ? 0 : current - std::max(1L, rowsShown() - 1));
        return;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        selectRow(current < 0 ? 0 : current + std::max(1L, rowsShown() - 1));
        return;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        if (item && hasMark(item, kOpen)) {
            Collapse(toId(item));
        } else if (item && model_.parent(item) != model_.root()) {
            SelectItem(toId(model_.parent(item)));
            scrollToRow(selectedRow());
        }
        return;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        if (item && model_.firstChild(item)) {
            if (!hasMark(item, kOpen)) {
                Expand(toId(item));
            } else {
                selectRow(current + 1);
            }
        }
        return;
    case WXK_NUMPAD_ADD:
        if (item) {
            Expand(toId(item));
        }
        return;
    case WXK_NUMPAD_SUBTRACT:
        if (item) {
            Collapse(toId(item));
        }
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (item && notify(wxEVT_TREE_ITEM_ACTIVATED, item) && model_.contains(item)) {
            Toggle(toId(item));
        }
        return;
    case WXK_TAB:
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        return;
    default:
        event.Skip(); // on to the letters' search, and to the menus' accelerators
    }
}

void CTreeCtrl::OnChar(wxKeyEvent& event) {
    const wxChar typed = static_cast<wxChar>(event.GetUnicodeKey());
    if (typed == WXK_NONE || typed < ' ' || (event.GetModifiers() & ~wxMOD_SHIFT) != 0) {
        event.Skip();
        return;
    }
    // '+' and '-' as typed, whichever keys make them on the keyboard's layout; after a letter
    // of a name being typed they are part of it ("Win-32", "C++"). The keypad's keys always
    // open and close, before they come here.
    const bool inWord =
        !typed_.empty() && std::chrono::steady_clock::now() - lastTyped_ <= kTypingPause;
    if (const TreeItem item = selection(); item && !inWord && (typed == '+' || typed == '-')) {
        if (typed == '+') {
            Expand(toId(item));
        } else {
            Collapse(toId(item));
        }
        return;
    }
    findByTyping(typed);
}

void CTreeCtrl::findByTyping(wxChar typed) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTyped_ > kTypingPause) {
        typed_.clear();
    }
    lastTyped_ = now;
    typed_ += typed;
    const std::vector<Row>& all = rows();
    const long count = static_cast<long>(all.size());
    if (count == 0) {
        return;
    }
    // From the selection itself while the word grows, from the next row for a new word.
    const long start = std::max(0L, selectedRow() + (typed_.size() == 1 ? 1 : 0));
    const wxString wanted = typed_.Lower();
    for (long step = 0; step < count; ++step) {
        const long row = (start + step) % count;
        const wxString label =
            toWx(model_.labelView(TreeItem{all[static_cast<std::size_t>(row)].node})).Lower();
        // An attribute's label leads with a space that no one types.
        if (label.StartsWith(wanted) ||
            (label.StartsWith(" ") && label.Mid(1).StartsWith(wanted))) {
            selectRow(row);
            return;
        }
    }
}

void CTreeCtrl::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    const long row = rowAt(event.GetPosition());
    if (row < 0) {
        return;
    }
    const Row& hit = rows()[static_cast<std::size_t>(row)];
    if (hasButton(hit)) {
        wxRect button = buttonRect(hit, row).Inflate(FromDIP(2));
        if (button.Contains(CalcUnscrolledPosition(event.GetPosition()))) {
            Toggle(toId(TreeItem{hit.node}));
            return;
        }
    }
    SelectItem(toId(TreeItem{hit.node}));
}

void CTreeCtrl::OnLeftDoubleClick(wxMouseEvent& event) {
    const long row = rowAt(event.GetPosition());
    if (row < 0) {
        return;
    }
    const TreeItem item{rows()[static_cast<std::size_t>(row)].node};
    SelectItem(toId(item));
    if (notify(wxEVT_TREE_ITEM_ACTIVATED, item) && model_.contains(item)) {
        Toggle(toId(item));
    }
}

void CTreeCtrl::OnRightDown(wxMouseEvent& event) {
    SetFocus();
    if (const long row = rowAt(event.GetPosition()); row >= 0) {
        SelectItem(toId(TreeItem{rows()[static_cast<std::size_t>(row)].node}));
    }
    event.Skip(); // the context menu event follows
}

void CTreeCtrl::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint point = event.GetPosition();
    TreeItem item;
    if (point == wxDefaultPosition) {
        // From the keyboard: at the selected row.
        item = selection();
        const long row = selectedRow();
        scrollToRow(row);
        point = CalcScrolledPosition(
            wxPoint(FromDIP(20), static_cast<int>(std::max(0L, row) + 1) * rowHeight_));
    } else {
        point = ScreenToClient(point);
        if (const long row = rowAt(point); row >= 0) {
            item = TreeItem{rows()[static_cast<std::size_t>(row)].node};
        }
    }
    notify(wxEVT_TREE_ITEM_MENU, item, point);
}

void CTreeCtrl::OnFocus(wxFocusEvent& event) {
    if (accessible_) {
        accessible_->focusChanged(event.GetEventType() == wxEVT_SET_FOCUS, selection());
    }
    Refresh();
    event.Skip();
}

void CTreeCtrl::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

} // namespace tarnel
