#include "TreeView.h"

#include "WxText.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

namespace tarnel {
namespace {

constexpr int kTextGap = 3; // between image and text, and around the text
constexpr auto kTypingPause = std::chrono::milliseconds(1000); // typed letters start a new search

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CTreeCtrl, wxWindow);

CTreeCtrl::CTreeCtrl(wxWindow* parent, wxWindowID id) {
    Create(parent, id, wxDefaultPosition, wxDefaultSize,
           wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    rowHeight_ = std::max(GetCharHeight() + FromDIP(4), FromDIP(18));
    SetScrollRate(FromDIP(10), rowHeight_);
    DisableKeyboardScrolling(); // the keys move the selection
    Bind(wxEVT_PAINT, &CTreeCtrl::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &CTreeCtrl::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CTreeCtrl::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, &CTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CTreeCtrl::OnLeftDoubleClick, this);
    Bind(wxEVT_RIGHT_DOWN, &CTreeCtrl::OnRightDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CTreeCtrl::OnContextMenu, this);
    Bind(wxEVT_SET_FOCUS, &CTreeCtrl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CTreeCtrl::OnFocus, this);
    Bind(wxEVT_SIZE, &CTreeCtrl::OnSize, this);
}

void CTreeCtrl::changed() {
    rowsStale_ = true;
    if (model_.size() == 0) {
        widestRow_ = 0;
    }
    Refresh();
}

const std::vector<CTreeCtrl::Row>& CTreeCtrl::rows() const {
    if (!rowsStale_) {
        return rows_;
    }
    rowsStale_ = false;
    rows_.clear();
    // Depth first through the open nodes, with a stack of our own: a deep chain must not
    // exhaust the thread's.
    std::vector<Row> pending;
    const auto pushChildren = [&](TreeItem parent, std::uint32_t depth) {
        const std::size_t first = pending.size();
        for (TreeItem child = model_.firstChild(parent); child; child = model_.nextSibling(child)) {
            pending.push_back(Row{child.value, depth});
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(model_.root(), 0);
    while (!pending.empty()) {
        const Row row = pending.back();
        pending.pop_back();
        rows_.push_back(row);
        if (hasMark(TreeItem{row.node}, kOpen)) {
            pushChildren(TreeItem{row.node}, row.depth + 1);
        }
    }
    sizeStale_ = true;
    return rows_;
}

void CTreeCtrl::syncSize() {
    const long count = static_cast<long>(rows().size());
    if (sizeStale_) {
        sizeStale_ = false;
        SetVirtualSize(widestRow_, static_cast<int>(std::min<long>(count * rowHeight_, INT32_MAX)));
    }
}

long CTreeCtrl::rowOf(TreeItem item) const {
    if (!model_.contains(item) || item == model_.root()) {
        return -1;
    }
    for (TreeItem up = model_.parent(item); up && up != model_.root(); up = model_.parent(up)) {
        if (!hasMark(up, kOpen)) {
            return -1;
        }
    }
    const std::vector<Row>& all = rows();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const Row& row) { return row.node == item.value; });
    return found == all.end() ? -1 : static_cast<long>(found - all.begin());
}

TreeItem CTreeCtrl::selection() const {
    return model_.contains(selected_) ? selected_ : TreeItem{};
}

void CTreeCtrl::setMark(TreeItem item, Mark mark, bool on) {
    const std::uint8_t marks = model_.marks(item);
    model_.setMarks(item, static_cast<std::uint8_t>(on ? marks | mark : marks & ~mark));
}

wxTreeItemId CTreeCtrl::GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const {
    const TreeItem first = model_.firstChild(toItem(item));
    cookie = reinterpret_cast<wxTreeItemIdValue>(first.value);
    return toId(first);
}

wxTreeItemId CTreeCtrl::GetNextChild(const wxTreeItemId&, wxTreeItemIdValue& cookie) const {
    const TreeItem next = model_.nextSibling(TreeItem{reinterpret_cast<std::uintptr_t>(cookie)});
    cookie = reinterpret_cast<wxTreeItemIdValue>(next.value);
    return toId(next);
}

wxTreeItemId CTreeCtrl::GetNextSibling(const wxTreeItemId& item) const {
    return toId(model_.nextSibling(toItem(item)));
}

wxTreeItemId CTreeCtrl::GetItemParent(const wxTreeItemId& item) const {
    return toId(model_.parent(toItem(item)));
}

std::size_t CTreeCtrl::GetChildrenCount(const wxTreeItemId& item, bool recursively) const {
    std::size_t count = 0;
    std::vector<TreeItem> pending{toItem(item)};
    while (!pending.empty()) {
        const TreeItem parent = pending.back();
        pending.pop_back();
        for (TreeItem child = model_.firstChild(parent); child; child = model_.nextSibling(child)) {
            ++count;
            if (recursively) {
                pending.push_back(child);
            }
        }
    }
    return count;
}

wxString CTreeCtrl::GetItemText(const wxTreeItemId& item) const {
    return toWx(model_.labelView(toItem(item)));
}

int CTreeCtrl::GetItemImage(const wxTreeItemId& item) const {
    const int image = model_.image(toItem(item));
    const bool node = model_.contains(toItem(item)) && toItem(item) != model_.root();
    return image == kNoImage && node ? 0 : image;
}

bool CTreeCtrl::IsExpanded(const wxTreeItemId& item) const {
    return hasMark(toItem(item), kOpen);
}

bool CTreeCtrl::IsBold(const wxTreeItemId& item) const {
    return hasMark(toItem(item), kBold);
}

void CTreeCtrl::SetItemBold(const wxTreeItemId& item, bool bold) {
    // Everything is drawn again rather than the node's row found: a refresh marks thousands.
    setMark(toItem(item), kBold, bold);
    Refresh();
}

bool CTreeCtrl::IsVisible(const wxTreeItemId& item) const {
    const long row = rowOf(toItem(item));
    const long first = firstRowShown();
    return row >= 0 && row >= first && row < first + rowsShown();
}

bool CTreeCtrl::GetBoundingRect(const wxTreeItemId& item, wxRect& rect, bool textOnly) const {
    const long row = rowOf(toItem(item));
    if (row < 0) {
        return false;
    }
    const Row& shown = rows()[static_cast<std::size_t>(row)];
    const int y = static_cast<int>(row) * rowHeight_;
    if (textOnly) {
        const int width = GetTextExtent(GetItemText(item)).x + 2 * kTextGap;
        rect = wxRect(CalcScrolledPosition(wxPoint(textStart(shown) - kTextGap, y)),
                      wxSize(width, rowHeight_));
    } else {
        rect = wxRect(CalcScrolledPosition(wxPoint(0, y)),
                      wxSize(std::max(widestRow_, GetClientSize().x), rowHeight_));
    }
    return true;
}

void CTreeCtrl::Expand(const wxTreeItemId& id) {
    const TreeItem item = toItem(id);
    if (!model_.contains(item) || item == model_.root() || hasMark(item, kOpen)) {
        return;
    }
    if (!notify(wxEVT_TREE_ITEM_EXPANDING, item)) {
        return;
    }
    if (!model_.contains(item)) {
        return; // the handler took it away
    }
    setMark(item, kOpen, true);
    changed();
    notify(wxEVT_TREE_ITEM_EXPANDED, item);
}

void CTreeCtrl::Collapse(const wxTreeItemId& id) {
    const TreeItem item = toItem(id);
    if (!model_.contains(item) || !hasMark(item, kOpen)) {
        return;
    }
    if (!notify(wxEVT_TREE_ITEM_COLLAPSING, item)) {
        return;
    }
    // A selection inside what closes moves up to the node that closes.
    bool selectionInside = false;
    for (TreeItem up = model_.parent(selection()); up; up = model_.parent(up)) {
        selectionInside = selectionInside || up == item;
    }
    setMark(item, kOpen, false);
    changed();
    if (selectionInside) {
        SelectItem(id);
    }
    notify(wxEVT_TREE_ITEM_COLLAPSED, item);
}

void CTreeCtrl::Toggle(const wxTreeItemId& item) {
    if (IsExpanded(item)) {
        Collapse(item);
    } else {
        Expand(item);
    }
}

wxTreeItemId CTreeCtrl::GetSelection() const {
    return toId(selection());
}

void CTreeCtrl::SelectItem(const wxTreeItemId& id) {
    const TreeItem item = model_.contains(toItem(id)) ? toItem(id) : TreeItem{};
    if (item == selection()) {
        return;
    }
    if (!notify(wxEVT_TREE_SEL_CHANGING, item)) {
        return;
    }
    selected_ = item;
    Refresh(); // the rows on screen: cheaper than finding the two that changed
    notify(wxEVT_TREE_SEL_CHANGED, item);
}

void CTreeCtrl::EnsureVisible(const wxTreeItemId& id) {
    const TreeItem item = toItem(id);
    if (!model_.contains(item) || item == model_.root()) {
        return;
    }
    std::vector<TreeItem> closed;
    for (TreeItem up = model_.parent(item); up && up != model_.root(); up = model_.parent(up)) {
        if (!hasMark(up, kOpen)) {
            closed.push_back(up);
        }
    }
    for (auto up = closed.rbegin(); up != closed.rend(); ++up) {
        Expand(toId(*up));
    }
    scrollToRow(rowOf(item));
}

void CTreeCtrl::SetIndent(unsigned indent) {
    indent_ = indent;
    changed();
}

void CTreeCtrl::SetImageList(wxImageList* images) {
    images_ = images;
    if (images_ != nullptr && images_->GetImageCount() > 0) {
        rowHeight_ = std::max(rowHeight_, images_->GetSize().y + FromDIP(2));
        SetScrollRate(FromDIP(10), rowHeight_);
    }
    changed();
}

long CTreeCtrl::firstRowShown() const {
    int x = 0;
    int y = 0;
    CalcUnscrolledPosition(0, 0, &x, &y);
    return y / rowHeight_;
}

long CTreeCtrl::rowsShown() const {
    return std::max(1, GetClientSize().y / rowHeight_);
}

int CTreeCtrl::levelStart(std::uint32_t depth) const {
    // The top level has neither button nor lines; each level below has a column for them.
    const int column = std::max(static_cast<int>(indent_), FromDIP(9) + FromDIP(6));
    return FromDIP(2) + static_cast<int>(depth) * column;
}

bool CTreeCtrl::hasButton(const Row& row) const {
    return row.depth > 0 && model_.firstChild(TreeItem{row.node});
}

wxRect CTreeCtrl::buttonRect(const Row& row, long index) const {
    const int size = FromDIP(9);
    const int right = levelStart(row.depth) - FromDIP(3);
    return wxRect(right - size, static_cast<int>(index) * rowHeight_ + (rowHeight_ - size) / 2,
                  size, size);
}

int CTreeCtrl::textStart(const Row& row) const {
    const int imageWidth = images_ != nullptr ? images_->GetSize().x : 0;
    return levelStart(row.depth) + imageWidth + kTextGap;
}

long CTreeCtrl::rowAt(const wxPoint& windowPoint) const {
    const wxPoint point = CalcUnscrolledPosition(windowPoint);
    if (point.y < 0) {
        return -1;
    }
    const long row = point.y / rowHeight_;
    return row < static_cast<long>(rows().size()) ? row : -1;
}

void CTreeCtrl::scrollToRow(long row) {
    if (row < 0) {
        return;
    }
    syncSize(); // scrolling stops at the virtual size
    const long first = firstRowShown();
    const long shown = rowsShown();
    if (row < first) {
        Scroll(-1, static_cast<int>(row));
    } else if (row >= first + shown) {
        Scroll(-1, static_cast<int>(row - shown + 1));
    }
}

void CTreeCtrl::selectRow(long row) {
    const std::vector<Row>& all = rows();
    if (all.empty()) {
        return;
    }
    row = std::clamp<long>(row, 0, static_cast<long>(all.size()) - 1);
    SelectItem(toId(TreeItem{all[static_cast<std::size_t>(row)].node}));
    scrollToRow(row);
}

bool CTreeCtrl::notify(wxEventType type, TreeItem item, const wxPoint& point) {
    wxTreeEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetItem(toId(item));
    if (point != wxDefaultPosition) {
        event.SetPoint(point);
    }
    GetEventHandler()->ProcessEvent(event);
    return event.IsAllowed();
}

void CTreeCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PrepareDC(dc);
    const std::vector<Row>& all = rows();
    const wxRect update = GetUpdateRegion().GetBox();
    const wxPoint top = CalcUnscrolledPosition(update.GetTopLeft());
    const wxPoint bottom = CalcUnscrolledPosition(update.GetBottomRight());

    dc.SetBrush(GetBackgroundColour());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(top.x, top.y, update.width, update.height);

    const long first = std::max(0, top.y / rowHeight_);
    const long last =
        std::min(static_cast<long>(all.size()) - 1, static_cast<long>(bottom.y / rowHeight_));
    const TreeItem selected = selection();
    const bool focused = HasFocus();
    wxRendererNative& renderer = wxRendererNative::Get();
    const wxFont normal = GetFont();
    const wxFont bold = normal.Bold();
    const wxPen linePen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), 1, wxPENSTYLE_DOT);
    int widest = widestRow_;
    for (long index = first; index <= last; ++index) {
        const Row& row = all[static_cast<std::size_t>(index)];
        const TreeItem item{row.node};
        const int y = static_cast<int>(index) * rowHeight_;
        const int middle = y + rowHeight_ / 2;
        int x = levelStart(row.depth);
        if (row.depth > 0) {
            // The line from the parent down past this row, and across to it.
            const int lineX = buttonRect(row, index).GetX() + FromDIP(4);
            dc.SetPen(linePen);
            const bool lastChild = !model_.nextSibling(item);
            dc.DrawLine(lineX, y, lineX, lastChild ? middle : y + rowHeight_);
            dc.DrawLine(lineX, middle, x - 1, middle);
            // Lines of ancestors that have siblings still to come.
            Row ancestor = row;
            for (TreeItem up = model_.parent(item); ancestor.depth > 1; up = model_.parent(up)) {
                --ancestor.depth;
                if (model_.nextSibling(up)) {
                    const int upX = buttonRect(ancestor, index).GetX() + FromDIP(4);
                    dc.DrawLine(upX, y, upX, y + rowHeight_);
                }
            }
            if (hasButton(row)) {
                renderer.DrawTreeItemButton(this, dc, buttonRect(row, index),
                                            hasMark(item, kOpen) ? int{wxCONTROL_EXPANDED} : 0);
            }
        }
        const bool isSelected = item == selected;
        const int image = isSelected && model_.selectedImage(item) != kNoImage
                              ? model_.selectedImage(item)
                              : GetItemImage(toId(item));
        if (images_ != nullptr && image >= 0 && image < images_->GetImageCount()) {
            images_->Draw(image, dc, x, y + (rowHeight_ - images_->GetSize().y) / 2,
                          wxIMAGELIST_DRAW_TRANSPARENT);
        }
        x = textStart(row);
        dc.SetFont(hasMark(item, kBold) ? bold : normal);
        const wxString text = toWx(model_.labelView(item));
        const wxSize extent = dc.GetTextExtent(text);
        const wxRect textRect(x - kTextGap + 1, y, extent.x + 2 * kTextGap, rowHeight_);
        if (isSelected) {
            renderer.DrawItemSelectionRect(
                this, dc, textRect, wxCONTROL_SELECTED | (focused ? int{wxCONTROL_FOCUSED} : 0));
            dc.SetTextForeground(wxSystemSettings::GetColour(focused ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                     : wxSYS_COLOUR_LISTBOXTEXT));
        } else {
            dc.SetTextForeground(GetForegroundColour());
        }
        dc.DrawText(text, x, y + (rowHeight_ - extent.y) / 2);
        widest = std::max(widest, textRect.GetRight() + kTextGap);
    }
    if (widest > widestRow_) {
        widestRow_ = widest;
        sizeStale_ = true;
    }
    if (sizeStale_) {
        CallAfter([this] { syncSize(); }); // the scroll bars change after the paint, not in it
    }
}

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
    // '+' and '-' as typed, whichever keys make them on the keyboard's layout.
    if (const TreeItem item = selection(); item && (typed == '+' || typed == '-')) {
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
            toWx(model_.labelView(TreeItem{all[static_cast<std::size_t>(row)].node}));
        if (label.Lower().StartsWith(wanted)) {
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
    Refresh();
    event.Skip();
}

void CTreeCtrl::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

} // namespace tarnel
