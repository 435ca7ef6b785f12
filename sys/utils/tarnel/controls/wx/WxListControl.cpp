/*
 * Shows a table of rows in a list that asks for each cell's text and font as it draws, with
 * sorting, filtering, marking and a DN column that fills the spare width. The control knows items,
 * positions on screen; the row source knows rows, and its view maps one to the other. A sort or
 * filter first changes wanted_, then becomes a request whose result the view adopts. Large
 * requests are computed on a thread and handed back to the window's thread, so the rows must not
 * change until that thread is stopped. Selections are carried across a new view as rows, and
 * across new data as DNs.
 */
#include "WxListControl.h"

#include "MiddleCut.h"
#include "VisibleText.h"
#include "WxText.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/settings.h>

#include <algorithm>

namespace tarnel {
namespace {

// Searches from the item following after, so -1 starts at the top and passing the last result
// moves on; -1 also comes back when no selected item is left.
long nextSelected(const wxListCtrl& list, long after) {
    return list.GetNextItem(after, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CListCtrl, wxListCtrl);

// The room a cell's text leaves for the padding the list draws around it.
constexpr int kCellPadding = 16;

void CListCtrl::setSpokenName(std::u16string_view name) {
    if (accessible_) {
        accessible_->setName(name);
    }
}

CListCtrl::CListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, kStyle) {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Called at every resize, but watching_ lets only the first call bind the handler.
        watchRowsArea();
        CallAfter([this] { fillWidth(); }); // once the client area has its new size
    });
    // Sort By from the menu or its key, and the context menu from the keyboard (Shift+F10, the
    // Menu key): the same events as a click on the header or on a row.
    // The menu's commands go to the frame, which passes on those nothing above took.
    if ((menuOwner_ = wxGetTopLevelParent(parent)) != nullptr) {
        menuOwner_->Bind(wxEVT_MENU, &CListCtrl::sortFromMenu, this, kSortByFirstColumn,
                         kSortByFirstColumn + 1);
    }
    Bind(wxEVT_CONTEXT_MENU, &CListCtrl::menuFromKeyboard, this);
    // A column dragged wider or narrower leaves the DN column the rest.
    Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        event.Skip();
        // Dragging the DN column itself is left alone, so it keeps the dragged width until
        // something else calls fillWidth.
        if (event.GetColumn() != dnColumn()) {
            CallAfter([this] { fillWidth(); });
        }
    });
    accessible_ = std::make_unique<ListAccessible>(*this, *rowsArea());
}

// Takes back the binding made on the top-level window, which is not this control's own. The
// arguments must match those given to Bind, or Unbind finds nothing.
CListCtrl::~CListCtrl() {
    if (menuOwner_ != nullptr) {
        menuOwner_->Unbind(wxEVT_MENU, &CListCtrl::sortFromMenu, this, kSortByFirstColumn,
                           kSortByFirstColumn + 1);
    }
}

// Turns the command's id into a column: kSortByFirstColumn + 1 gives column 1. It then sends the
// event a header click would send, so both ways of sorting share one handler.
void CListCtrl::sortFromMenu(wxCommandEvent& event) {
    const int column = event.GetId() - kSortByFirstColumn;
    if (!IsShownOnScreen() || column < 0 || column >= GetColumnCount()) {
        event.Skip(); // the list in front takes it
        return;
    }
    wxListEvent click(wxEVT_LIST_COL_CLICK, GetId());
    click.SetEventObject(this);
    click.m_col = column;
    ProcessWindowEvent(click);
}

// A context menu event without a position comes from the keyboard. The focused item is preferred,
// then the first selected one; with neither, the click is sent with item -1, which its handler has
// to expect.
void CListCtrl::menuFromKeyboard(wxContextMenuEvent& event) {
    if (event.GetPosition() != wxDefaultPosition) {
        event.Skip(); // the mouse's: the list sends its own right click
        return;
    }
    long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (item < 0) {
        item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }
    // Beside the current row, or at the top of the rows when there is none.
    wxPoint at(FromDIP(16), FromDIP(16));
    wxRect row;
    // An item scrolled out of view would put the menu outside the window, so the default position
    // is kept for it.
    if (item >= 0 && GetItemRect(item, row) && GetClientRect().Intersects(row)) {
        at = wxPoint(row.GetLeft() + FromDIP(16), row.GetBottom());
    }
    wxListEvent click(wxEVT_LIST_ITEM_RIGHT_CLICK, GetId());
    click.SetEventObject(this);
    click.m_itemIndex = item;
    click.m_pointDrag = at;
    ProcessWindowEvent(click);
}

// Finds the column by its header text at each call, so the answer follows columns being added or
// moved; -1 when no header matches.
int CListCtrl::dnColumn() const {
    for (int column = 0; column < GetColumnCount(); ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        if (GetColumn(column, header) && header.GetText() == kDnHeader) {
            return column;
        }
    }
    return -1;
}

// Gives the DN column what the other columns leave. With a client width of 800, others of 200 and
// a scroll bar of 17 it becomes 583, but never less than 80 DIP. filling_ stops a nested call
// while the width is being set.
void CListCtrl::fillWidth() {
    const int column = dnColumn();
    if (column < 0 || filling_) {
        return;
    }
    filling_ = true;
    int others = 0;
    for (int i = 0; i < GetColumnCount(); ++i) {
        others += i == column ? 0 : GetColumnWidth(i);
    }
    // The width a vertical scroll bar may take, so that filling never adds a horizontal one.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    // GetMetric returns a negative value for a metric the platform does not know, which would
    // otherwise widen the column.
    const int wanted = std::max(FromDIP(80), GetClientSize().x - others - std::max(0, scrollBar));
    if (GetColumnWidth(column) != wanted) {
        SetColumnWidth(column, wanted);
        // DN texts are cut to the column's width, so the rows on screen have to be drawn again
        // with new cuts.
        Refresh();
    }
    filling_ = false;
}

// Falls back to the tallest child when none has that address, and to the control itself when it
// has no children, so the result is never null.
wxWindow* CListCtrl::rowsArea() const {
    // The rows are drawn by a child of the control, under the header: the generic list's main
    // window, whose type its header leaves undeclared, so it is known by its address.
    wxWindow* tallest = nullptr;
    for (wxWindow* child : GetChildren()) {
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) {
            return child;
        }
        if (!tallest || child->GetSize().y > tallest->GetSize().y) {
            tallest = child;
        }
    }
    return tallest ? tallest : const_cast<CListCtrl*>(this);
}

void CListCtrl::watchRowsArea() {
    if (watching_) {
        return;
    }
    watching_ = true;
    rowsArea()->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        showTooltipAt(event.GetPosition());
    });
}

// Only the DN column is cut to fit; other columns return their whole text. The result is empty
// while no row source is attached, which is the case again once WxListControl is destroyed.
wxString CListCtrl::cellText(long item, long column) const {
    if (rows_ == nullptr || item < 0 || item > static_cast<long>(INT32_MAX)) {
        return {};
    }
    const std::u16string_view text =
        rows_->columnText(rows_->rowOfItem(item), static_cast<int>(column));
    if (column != dnColumn()) {
        return toWxShown(text);
    }
    const std::u16string shown = HasHiddenCharacters(text)
                                     ? VisibleText(text, ControlCharacters::Symbols)
                                     : std::u16string(text);
    const int room = GetColumnWidth(static_cast<int>(column)) - FromDIP(kCellPadding);
    // The measuring font must be the one the row is drawn in: bold letters are wider, so a marked
    // row's DN has to be cut shorter.
    const wxFont font = rows_->isMarked(rows_->rowOfItem(item)) ? GetFont().Bold() : GetFont();
    return toWx(MiddleCut(shown, room, [&](std::u16string_view part) {
        int width = 0;
        int height = 0;
        GetTextExtent(toWx(part), &width, &height, nullptr, nullptr, &font);
        return width;
    }));
}

wxString CListCtrl::OnGetItemText(long item, long column) const {
    return cellText(item, column);
}

// Returns the whole DN of the row under the point, but only when the cell shows something
// different; an empty string means no tooltip is needed.
wxString CListCtrl::cutCellAt(const wxPoint& inRows) const {
    int flags = 0;
    long column = -1;
    const long item = HitTest(inRows, flags, &column);
    const int dn = dnColumn();
    if (item < 0 || rows_ == nullptr || dn < 0) {
        return {};
    }
    const wxString whole = toWxShown(rows_->columnText(rows_->rowOfItem(item), dn));
    return cellText(item, dn) == whole ? wxString() : whole;
}

void CListCtrl::showTooltipAt(const wxPoint& inRows) {
    const wxString tip = cutCellAt(inRows);
    wxWindow* area = rowsArea();
    if (tip.empty()) {
        area->UnsetToolTip();
    } else if (area->GetToolTipText() != tip) {
        // Set only when the text differs, because this runs at every mouse movement and most
        // movements stay on the same row.
        area->SetToolTip(tip);
    }
}

// A null result means the list's ordinary look. Otherwise the pointer is to a member shared by the
// marked rows, whose bold font is made at first use and then kept.
wxItemAttr* CListCtrl::OnGetItemAttr(long item) const {
    if (rows_ == nullptr || item < 0 || item > static_cast<long>(INT32_MAX) ||
        !rows_->isMarked(rows_->rowOfItem(item))) {
        return nullptr;
    }
    if (!marked_.HasFont()) {
        marked_.SetFont(GetFont().Bold());
    }
    return &marked_;
}

// The label is created at the first text that is not empty and reused afterwards. It shows only
// while the list has no items, so the item count must be up to date before this is called.
void CListCtrl::setEmptyText(const wxString& text) {
    // The text goes on the rows' area, under the header.
    wxWindow* rowsArea = this->rowsArea();
    if (!emptyText_) {
        if (text.empty()) {
            return;
        }
        emptyText_ = new wxStaticText(rowsArea, wxID_ANY, text);
        emptyText_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        rowsArea->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            placeEmptyText();
        });
    }
    emptyText_->SetLabel(text);
    emptyText_->Show(!text.empty() && GetItemCount() == 0);
    placeEmptyText();
}

wxString CListCtrl::emptyText() const {
    return emptyText_ && emptyText_->IsShown() ? emptyText_->GetLabel() : wxString();
}

void CListCtrl::placeEmptyText() {
    if (!emptyText_) {
        return;
    }
    const wxSize area = emptyText_->GetParent()->GetClientSize();
    const wxSize size = emptyText_->GetBestSize();
    // Centred across, and a third of the spare height down: a 100 by 20 text in a 400 by 300 area
    // lands at 150, 93.
    emptyText_->SetSize((area.x - size.x) / 2, std::max(0, (area.y - size.y) / 3), size.x, size.y);
}

WxListControl::WxListControl(CListCtrl& list) : list_(list) {
    list_.setRows(this);
}

// The order matters: the thread uses this object and must end first. Resetting alive_ then makes a
// result already posted to the event loop give up before it touches a member, and last the list
// forgets its row source.
WxListControl::~WxListControl() {
    stopViewWork();
    alive_.reset();
    list_.setRows(nullptr);
}

void WxListControl::rowsChanged() {
    // The browser's order at every refresh, the filter kept.
    wanted_.column = -1;
    wanted_.direction = RowView::Direction::Ascending;
    RowView::Request request;
    request.filter = wanted_.filter;
    request.rowCount = rowCount();
    list_.RemoveSortIndicator();
    // Without a filter there is neither filtering nor sorting to do, so even a large table is
    // handled here at once. This path does not go through showView, so it neither restores the
    // selection nor calls viewShown_.
    if (request.filter.empty() || request.rowCount < kRowsWorkedAside) {
        std::vector<int> rows = RowView::computeRows(*this, request);
        view_.adopt(std::move(request), std::move(rows));
        showRows();
        return;
    }
    // Until the filter has been over the new rows, none of them shows.
    view_.adopt(request, {});
    showRows();
    requestView(std::move(request));
}

// Compares what is wanted with what the view holds, so that only the part that differs is asked
// for. Both can differ when a filter is typed while a sort is still being computed: the view has
// neither yet, and the request is built whole.
RowView::Request WxListControl::requestFor(const Wanted& wanted) const {
    if (wanted.column == view_.sortColumn() && wanted.direction == view_.sortDirection()) {
        return view_.filterRequest(*this, wanted.filter);
    }
    if (wanted.filter == view_.filter()) {
        return view_.sortRequest(*this, wanted.column, wanted.direction);
    }
    RowView::Request request;
    request.filter = wanted.filter;
    request.sortColumn = wanted.column;
    request.direction = wanted.direction;
    request.rowCount = rowCount();
    return request;
}

// Replaces any work still running. Small tables are computed and shown before this returns; for
// larger ones it returns at once and showView runs later from the event loop.
void WxListControl::requestView(RowView::Request request) {
    stopViewWork();
    if (request.rowCount < kRowsWorkedAside || wxTheApp == nullptr) {
        std::vector<int> rows = RowView::computeRows(*this, request);
        showView(std::move(request), std::move(rows));
        return;
    }
    // Read after stopViewWork, which raises it when it ends work; a result posted by an earlier
    // thread then carries an older number and is dropped.
    const std::uint64_t generation = generation_;
    work_ = std::make_unique<ViewWork>();
    list_.SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
    struct Result {
        RowView::Request request;
        std::vector<int> rows;
    };
    // Shared by the thread and the posted call, so it lives until the later of them is done.
    auto result = std::make_shared<Result>();
    result->request = std::move(request);
    ViewWork& work = *work_;
    const std::weak_ptr<int> alive = alive_;
    // The rows are read on the thread while the window reads them too; every change to them
    // first stops the thread (rowsChanging).
    work.thread = std::thread([this, &work, generation, alive, result] {
        result->rows = RowView::computeRows(*this, result->request, &work.stop);
        // Stopped work may have left the rows incomplete, so they are not posted.
        if (work.stop.load(std::memory_order_relaxed)) {
            return;
        }
        wxTheApp->CallAfter([this, generation, alive, result] {
            // alive is tested first because the members beside it may be read only while the
            // object still exists.
            if (alive.expired() || generation != generation_ || !work_) {
                return;
            }
            stopViewWork();
            showView(std::move(result->request), std::move(result->rows));
        });
    });
}

// Waits for the thread, so the caller may change the rows as soon as this returns. The flag is set
// before the join to make the wait short, and the join comes before the reset because destroying a
// joinable std::thread ends the program.
void WxListControl::stopViewWork() {
    if (!work_) {
        return;
    }
    work_->stop.store(true, std::memory_order_relaxed);
    if (work_->thread.joinable()) {
        work_->thread.join();
    }
    work_.reset();
    ++generation_;
    list_.SetCursor(wxNullCursor);
}

void WxListControl::showView(RowView::Request request, std::vector<int> rows) {
    // Read before the view adopts the new order, since the selected items can be turned into rows
    // only through the old one.
    const std::vector<int> selected = selectedRows();
    const int column = request.sortColumn;
    const bool ascending = request.direction == RowView::Direction::Ascending;
    view_.adopt(std::move(request), std::move(rows));
    if (column >= 0) {
        list_.ShowSortIndicator(column, ascending);
    } else {
        list_.RemoveSortIndicator();
    }
    showRows();
    selectRows(selected);
    if (viewShown_) {
        viewShown_();
    }
}

void WxListControl::showRows() {
    list_.SetItemCount(view_.size());
    if (view_.size() > 0) {
        list_.setEmptyText(wxString());
    }
    list_.Refresh();
}

std::vector<int> WxListControl::selectedRows() const {
    std::vector<int> rows;
    for (long item = nextSelected(list_, -1); item != -1; item = nextSelected(list_, item)) {
        if (const int row = rowOfItem(item); row >= 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<int> WxListControl::shownRows() const {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(view_.size()));
    for (int item = 0; item < view_.size(); ++item) {
        rows.push_back(view_.rowAt(item));
    }
    return rows;
}

// Replaces the selection with the given rows. Those the filter hides have no item and are passed
// over; the first one found, in the order given, gets the focus and is scrolled into view.
void WxListControl::selectRows(const std::vector<int>& rows) {
    for (long item = nextSelected(list_, -1); item != -1; item = nextSelected(list_, item)) {
        list_.SetItemState(item, 0, wxLIST_STATE_SELECTED);
    }
    // Where each row stands, worked out once when a search a row would cost more.
    std::vector<int> itemsOfRows;
    // For 1,000 rows in a view of 100,000 items, one pass fills a table indexed by row, in place
    // of 1,000 separate searches.
    if (rows.size() > 16 && view_.size() > 4096) {
        itemsOfRows.assign(static_cast<std::size_t>(rowCount()), -1);
        for (int item = 0; item < view_.size(); ++item) {
            if (const int row = view_.rowAt(item); row >= 0 && row < rowCount()) {
                itemsOfRows[static_cast<std::size_t>(row)] = item;
            }
        }
    }
    const auto itemOf = [&](int row) -> long {
        if (itemsOfRows.empty()) {
            return itemOfRow(row);
        }
        return row >= 0 && row < rowCount() ? itemsOfRows[static_cast<std::size_t>(row)] : -1;
    };
    long first = -1;
    for (const int row : rows) {
        if (const long item = itemOf(row); item >= 0) {
            list_.SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            first = first < 0 ? item : first;
        }
    }
    if (first >= 0) {
        list_.SetItemState(first, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        list_.EnsureVisible(first);
    }
}

void WxListControl::setFilter(std::u16string_view text) {
    wanted_.filter = text;
    requestView(requestFor(wanted_));
}

// A first call for a column sorts it ascending, the next descending, the one after ascending
// again. The test is against wanted_, not the view, so a second click reverses the order even
// while the first sort is still being computed.
void WxListControl::sortByColumn(int column) {
    const bool reverse =
        wanted_.column == column && wanted_.direction == RowView::Direction::Ascending;
    wanted_.column = column;
    wanted_.direction = reverse ? RowView::Direction::Descending : RowView::Direction::Ascending;
    requestView(requestFor(wanted_));
}

void WxListControl::markRows(std::unordered_set<std::u16string> dns) {
    marked_ = std::move(dns);
    list_.Refresh();
}

// Rows are matched by the DN in column 1. The test for an empty set comes before the string is
// built, as this is asked for each row drawn.
bool WxListControl::isMarked(int row) const {
    return row >= 0 && row < rowCount() && !marked_.empty() &&
           marked_.count(std::u16string(columnText(row, 1))) != 0;
}

std::unordered_set<std::u16string> WxListControl::rowDns() const {
    std::unordered_set<std::u16string> dns;
    dns.reserve(static_cast<std::size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row) {
        dns.emplace(columnText(row, 1));
    }
    return dns;
}

std::vector<std::u16string> WxListControl::selectedDns() const {
    std::vector<std::u16string> dns;
    for (const int row : selectedRows()) {
        dns.emplace_back(columnText(row, 1));
    }
    return dns;
}

// Empty when the list has no items.
std::u16string WxListControl::topDn() const {
    const long top = list_.GetItemCount() > 0 ? list_.GetTopItem() : -1;
    const int row = top >= 0 ? rowOfItem(top) : -1;
    return row >= 0 ? std::u16string(columnText(row, 1)) : std::u16string();
}

// Finds the selection and the top row again by DN after the rows were replaced, when row numbers
// may mean other entries. DNs that are gone are ignored, and with nothing to restore the list is
// left as it is.
void WxListControl::restorePlace(const std::vector<std::u16string>& dns,
                                 const std::u16string& top) {
    if (dns.empty() && top.empty()) {
        return;
    }
    const std::unordered_set<std::u16string> wanted(dns.begin(), dns.end());
    std::vector<int> rows;
    int topRow = -1;
    for (int row = 0; row < rowCount(); ++row) {
        const std::u16string_view dn = columnText(row, 1);
        if (!wanted.empty() && wanted.count(std::u16string(dn)) != 0) {
            rows.push_back(row);
        }
        if (topRow < 0 && !top.empty() && dn == top) {
            topRow = row;
        }
    }
    // Comes before the scrolling below, because selectRows scrolls to the first selected row and
    // would undo it.
    selectRows(rows);
    if (const long item = topRow >= 0 ? itemOfRow(topRow) : -1; item >= 0) {
        // Scrolled to the end first, the row comes to the top when brought back into view.
        list_.EnsureVisible(list_.GetItemCount() - 1);
        list_.EnsureVisible(item);
    }
}

} // namespace tarnel
