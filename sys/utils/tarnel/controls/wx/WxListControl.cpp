#include "WxListControl.h"

#include "WxText.h"

#include <wx/settings.h>

#include <algorithm>

namespace tarnel {
namespace {

long nextSelected(const wxListCtrl& list, long after) {
    return list.GetNextItem(after, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CListCtrl, wxListCtrl);

CListCtrl::CListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, kStyle),
      accessible_(std::make_unique<ListAccessible>(*this)) {}

void CListCtrl::setSpokenName(std::u16string_view name) {
    if (accessible_) {
        accessible_->setName(name);
    }
}

wxString CListCtrl::OnGetItemText(long item, long column) const {
    if (rows_ == nullptr || item < 0 || item > static_cast<long>(INT32_MAX)) {
        return {};
    }
    return toWxShown(rows_->columnText(rows_->rowOfItem(item), static_cast<int>(column)));
}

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

void CListCtrl::setEmptyText(const wxString& text) {
    // The rows are drawn by a child of the control, under the header; the text goes on it.
    wxWindow* rowsArea = this;
    for (wxWindow* child : GetChildren()) {
        if (child->GetClassInfo() &&
            wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow") {
            rowsArea = child;
        }
    }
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
    emptyText_->SetSize((area.x - size.x) / 2, std::max(0, (area.y - size.y) / 3), size.x, size.y);
}

WxListControl::WxListControl(CListCtrl& list) : list_(list) {
    list_.setRows(this);
}

WxListControl::~WxListControl() {
    list_.setRows(nullptr);
}

void WxListControl::rowsChanged() {
    view_.reset(*this); // the browser's order at every refresh
    list_.RemoveSortIndicator();
    showRows();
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

void WxListControl::selectRows(const std::vector<int>& rows) {
    for (long item = nextSelected(list_, -1); item != -1; item = nextSelected(list_, item)) {
        list_.SetItemState(item, 0, wxLIST_STATE_SELECTED);
    }
    long first = -1;
    for (const int row : rows) {
        if (const long item = itemOfRow(row); item >= 0) {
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
    const std::vector<int> selected = selectedRows();
    view_.setFilter(*this, text);
    showRows();
    selectRows(selected);
}

void WxListControl::sortByColumn(int column) {
    const bool reverse =
        view_.sortColumn() == column && view_.sortDirection() == RowView::Direction::Ascending;
    const auto direction = reverse ? RowView::Direction::Descending : RowView::Direction::Ascending;
    const std::vector<int> selected = selectedRows();
    view_.sortBy(*this, column, direction);
    list_.ShowSortIndicator(column, direction == RowView::Direction::Ascending);
    showRows();
    selectRows(selected);
}

void WxListControl::markRows(std::unordered_set<std::u16string> dns) {
    marked_ = std::move(dns);
    list_.Refresh();
}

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

std::u16string WxListControl::topDn() const {
    const long top = list_.GetItemCount() > 0 ? list_.GetTopItem() : -1;
    const int row = top >= 0 ? rowOfItem(top) : -1;
    return row >= 0 ? std::u16string(columnText(row, 1)) : std::u16string();
}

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
    selectRows(rows);
    if (const long item = topRow >= 0 ? itemOfRow(topRow) : -1; item >= 0) {
        // Scrolled to the end first, the row comes to the top when brought back into view.
        list_.EnsureVisible(list_.GetItemCount() - 1);
        list_.EnsureVisible(item);
    }
}

} // namespace tarnel
