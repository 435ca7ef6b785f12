// The tree's nodes and the toolkit tree's interface over them; its painting and its input are
// in TreeViewPaint.cpp and TreeViewInput.cpp.
#include "TreeView.h"

#include "WxText.h"

#include <wx/imaglist.h>
#include <wx/settings.h>

namespace tarnel {

wxIMPLEMENT_DYNAMIC_CLASS(CTreeCtrl, wxWindow);

CTreeCtrl::CTreeCtrl(wxWindow* parent, wxWindowID id) {
    Create(parent, id, wxDefaultPosition, wxDefaultSize,
           wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    // At least 18 DIPs, or the letters plus 4: at normal scale a 16 pixel font gives 20, a 12
    // pixel one 18.
    rowHeight_ = std::max(GetCharHeight() + FromDIP(4), FromDIP(18));
    // One vertical scroll step is one row, so scrollToRow can pass row numbers to Scroll.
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
    accessible_ = std::make_unique<TreeAccessible>(*this, model_, openRows_);
}

// To be called after anything that alters which rows are open or how they are laid out. The open
// rows are told before the accessible, because it reads them; the widest width is kept until the
// tree is empty.
void CTreeCtrl::changed() {
    openRows_.changed();
    if (accessible_) {
        accessible_->rowsChanged();
    }
    if (model_.size() == 0) {
        widestRow_ = 0;
    }
    Refresh();
}

// The rows may be worked out again on this call. A new virtual size is then due, but is left to
// syncSize, as a const method cannot set it.
const std::vector<CTreeCtrl::Row>& CTreeCtrl::rows() const {
    const std::vector<Row>& all = openRows_.rows();
    if (openRows_.takeRebuilt()) {
        sizeStale_ = true;
    }
    return all;
}

void CTreeCtrl::syncSize() {
    // rows() comes before the flag is read, since it may raise it. The height is worked out in
    // long and capped: 100,000 rows of 20 pixels give 2,000,000, and anything above 2,147,483,647
    // stops there.
    const long count = static_cast<long>(rows().size());
    if (sizeStale_) {
        sizeStale_ = false;
        SetVirtualSize(widestRow_, static_cast<int>(std::min<long>(count * rowHeight_, INT32_MAX)));
    }
}

TreeItem CTreeCtrl::selection() const {
    return model_.contains(selected_) ? selected_ : TreeItem{};
}

// Changes one mark and leaves the others: with marks 5, switching off mark 4 leaves 1. Nothing is
// redrawn or worked out again; that is up to the caller.
void CTreeCtrl::setMark(TreeItem item, Mark mark, bool on) {
    const std::uint8_t marks = model_.marks(item);
    model_.setMarks(item, static_cast<std::uint8_t>(on ? marks | mark : marks & ~mark));
}

wxTreeItemId CTreeCtrl::GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const {
    const TreeItem first = model_.firstChild(toItem(item));
    cookie = reinterpret_cast<wxTreeItemIdValue>(first.value);
    return toId(first);
}

// The cookie is the node just returned, so the parent is not needed to go on.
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

// Keeps its own stack instead of calling itself, so a deep tree cannot exhaust the call stack. The
// node itself is not counted: two children, one with three of its own, give 2, or 5 recursively.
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
    // Works for a row scrolled out of view too, in window coordinates; false means the node has no
    // row.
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
    // The mark comes first: changed() has the rows worked out from it, and openChanged reads it to
    // tell the state.
    setMark(item, kOpen, true);
    changed();
    if (accessible_) {
        accessible_->openChanged(item);
    }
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
    const bool selectionInside = openRows_.isBelow(selection(), item);
    setMark(item, kOpen, false);
    changed();
    if (accessible_) {
        accessible_->openChanged(item);
    }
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
    // An unknown item means clearing the selection. Handlers may refuse the change before anything
    // is stored.
    const TreeItem item = model_.contains(toItem(id)) ? toItem(id) : TreeItem{};
    if (item == selection()) {
        return;
    }
    if (!notify(wxEVT_TREE_SEL_CHANGING, item)) {
        return;
    }
    const TreeItem before = selected_;
    selected_ = item;
    if (accessible_) {
        accessible_->selectionMoved(before, item);
    }
    Refresh(); // the rows on screen: cheaper than finding the two that changed
    notify(wxEVT_TREE_SEL_CHANGED, item);
}

void CTreeCtrl::EnsureVisible(const wxTreeItemId& id) {
    const TreeItem item = toItem(id);
    if (!model_.contains(item) || item == model_.root()) {
        return;
    }
    // A copy, so handlers run by Expand cannot disturb the walk. One of them may refuse, leaving
    // the item hidden; the row is therefore asked for afterwards, and scrollToRow ignores a
    // negative one.
    const std::vector<TreeItem> closed = openRows_.closedAncestors(item);
    for (auto up = closed.rbegin(); up != closed.rend(); ++up) {
        Expand(toId(*up));
    }
    scrollToRow(rowOf(item));
}

void CTreeCtrl::setSpokenName(std::u16string_view name, RowSpeechWords words) {
    if (accessible_) {
        accessible_->setName(name);
        accessible_->setWords(std::move(words));
    }
}

void CTreeCtrl::SetIndent(unsigned indent) {
    indent_ = indent;
    changed();
}

void CTreeCtrl::SetImageList(wxImageList* images) {
    images_ = images;
    if (images_ != nullptr && images_->GetImageCount() > 0) {
        // Rows grow to fit the images and never shrink back here. The scroll step follows, to stay
        // one row.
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
    // Counts whole rows, and 1 at least: 95 pixels at 20 a row show 4, and 10 pixels still count
    // as 1.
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

// In unscrolled coordinates, ending 3 DIPs before the level's start and centred in the row: at
// normal scale a level starting at 21 has its 9 pixel button from 9 to 18.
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
    // Tested before dividing, which rounds towards zero: -5 / 20 would be row 0.
    if (point.y < 0) {
        return -1;
    }
    const long row = point.y / rowHeight_;
    return row < static_cast<long>(rows().size()) ? row : -1;
}

// Scrolls as little as it can, and not at all for a row in view. With rows 10 to 14 showing, row
// 17 becomes the last: 17 - 5 + 1 = 13 is the new first. -1 leaves the horizontal place alone.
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
    // Callers may overshoot: of 10 rows, 25 picks the last, 9, and -3 the first.
    row = std::clamp<long>(row, 0, static_cast<long>(all.size()) - 1);
    SelectItem(toId(TreeItem{all[static_cast<std::size_t>(row)].node}));
    scrollToRow(row);
}

// Handlers run before this returns and may change the tree. False means one vetoed the event,
// which Expand, Collapse and SelectItem heed before they act.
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

} // namespace tarnel
