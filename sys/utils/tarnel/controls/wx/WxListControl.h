// The list control in the window: a virtual wxListCtrl in report view over the sorted rows, so
// a million rows cost one vector and no widget per row.
#pragma once

#include "ListAccessible.h"
#include "MemoryListControl.h"
#include "RowView.h"

#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tarnel {

class WxListControl;

// The report view; it asks its control for the text of each cell it draws.
class CListCtrl : public wxListCtrl {
public:
    static constexpr long kStyle = wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SUNKEN;

    CListCtrl() = default;
    CListCtrl(wxWindow* parent, wxWindowID id);
    ~CListCtrl() override;
    void setRows(const WxListControl* rows) { rows_ = rows; }
    // A line shown in the middle of the list while it has no rows; empty shows none.
    void setEmptyText(const wxString& text);
    wxString emptyText() const;
    // What a screen reader calls the list ("UIDs").
    void setSpokenName(std::u16string_view name);

    // The column headed kDnHeader fills the width the others leave, and a DN too long for it
    // is cut in the middle (MiddleCut.h); the row's tooltip holds it whole. -1 when none is.
    static constexpr const char* kDnHeader = "Full DN Path";
    int dnColumn() const;
    // Sizes the DN column to the width the other columns leave.
    void fillWidth();
    // A cell as the list draws it: a DN cut to its column's width.
    wxString cellText(long item, long column) const;
    // The whole of the cell under a point of the rows' area when the cell shows it cut, else
    // empty: the tooltip there.
    wxString cutCellAt(const wxPoint& inRows) const;
    wxWindow* rowsArea() const;
    // The ids of the menu's Sort By commands, a column each from the first on, which the list
    // with the focus takes (the window's resources number them so).
    static constexpr int kSortByFirstColumn = 0x7400;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void placeEmptyText();
    void showTooltipAt(const wxPoint& inRows);
    void sortFromMenu(wxCommandEvent& event);
    void menuFromKeyboard(wxContextMenuEvent& event);
    void watchRowsArea();

    const WxListControl* rows_ = nullptr;
    mutable wxItemAttr marked_;
    wxStaticText* emptyText_ = nullptr;
    wxWindow* menuOwner_ = nullptr; // the frame whose menu's Sort By this list takes
    bool watching_ = false;
    bool filling_ = false;
    std::unique_ptr<ListAccessible> accessible_;
    wxDECLARE_DYNAMIC_CLASS(CListCtrl);
};

class WxListControl final : public MemoryListControl {
public:
    explicit WxListControl(CListCtrl& list);
    ~WxListControl() override;

    // The rows as the window shows them: filtered and sorted by the person, over the list's own
    // rows, which keep the order the browser gave them.
    const RowView& view() const { return view_; }
    int rowOfItem(long item) const { return view_.rowAt(static_cast<int>(item)); }
    long itemOfRow(int row) const { return view_.indexOf(row); }
    // The selected rows of the list, in the order shown.
    std::vector<int> selectedRows() const;
    std::vector<int> shownRows() const;
    void selectRows(const std::vector<int>& rows);

    // Rows whose DN (column 1) is in `dns` show in bold, until the next call.
    void markRows(std::unordered_set<std::u16string> dns);
    bool isMarked(int row) const;
    std::size_t markedCount() const { return marked_.size(); }
    // The DN of every row, and of the selected rows and of the row at the top of the view.
    std::unordered_set<std::u16string> rowDns() const;
    std::vector<std::u16string> selectedDns() const;
    std::u16string topDn() const;
    // Selects the rows of `dns` and brings the row of `top` to the top, as far as they exist.
    void restorePlace(const std::vector<std::u16string>& dns, const std::u16string& top);

    // On a list of kRowsWorkedAside rows or more the new rows are worked out on a thread of
    // their own, and the list shows them once they are there; the window goes on answering
    // meanwhile. A new filter, sort or change of rows drops the work in hand.
    void setFilter(std::u16string_view text);
    // A first click sorts by the column, the next one reverses; the header shows which way.
    void sortByColumn(int column);
    static constexpr int kRowsWorkedAside = 50'000;
    // Whether the rows a filter or sort asked for are still being worked out.
    bool viewPending() const { return work_ != nullptr; }
    // Called each time the list shows a new filter's or sort's rows.
    void setViewShown(std::function<void()> shown) { viewShown_ = std::move(shown); }

protected:
    void rowsChanging() override { stopViewWork(); }
    void rowsChanged() override;

private:
    struct Wanted {
        std::u16string filter;
        int column = -1;
        RowView::Direction direction = RowView::Direction::Ascending;
    };
    struct ViewWork {
        std::atomic<bool> stop{false};
        std::thread thread;
    };
    RowView::Request requestFor(const Wanted& wanted) const;
    void requestView(RowView::Request request);
    void showView(RowView::Request request, std::vector<int> rows);
    void stopViewWork();
    void showRows();

    CListCtrl& list_;
    RowView view_;
    Wanted wanted_; // the view asked for last, shown or still being worked out
    std::unique_ptr<ViewWork> work_;
    std::uint64_t generation_ = 0; // of the work in hand; a result of an older one is dropped
    // Results come back through the application, which outlives the control; they find the
    // control only while this lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::function<void()> viewShown_;
    std::unordered_set<std::u16string> marked_;
};

} // namespace tarnel
