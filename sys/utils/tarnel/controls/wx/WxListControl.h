// The list control in the window: a virtual wxListCtrl in report view over the sorted rows, so
// a million rows cost one vector and no widget per row.
#pragma once

#include "ListAccessible.h"
#include "MemoryListControl.h"
#include "RowView.h"

#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <memory>
#include <string>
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
    void setRows(const WxListControl* rows) { rows_ = rows; }
    // A line shown in the middle of the list while it has no rows; empty shows none.
    void setEmptyText(const wxString& text);
    wxString emptyText() const;
    // What a screen reader calls the list ("UIDs").
    void setSpokenName(std::u16string_view name);

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void placeEmptyText();

    const WxListControl* rows_ = nullptr;
    mutable wxItemAttr marked_;
    wxStaticText* emptyText_ = nullptr;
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

    void setFilter(std::u16string_view text);
    // A first click sorts by the column, the next one reverses; the header shows which way.
    void sortByColumn(int column);

protected:
    void rowsChanged() override;

private:
    void showRows();

    CListCtrl& list_;
    RowView view_;
    std::unordered_set<std::u16string> marked_;
};

} // namespace tarnel
