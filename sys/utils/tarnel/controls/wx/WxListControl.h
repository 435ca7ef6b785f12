// The list control in the window: a virtual wxListCtrl in report view over the sorted rows, so
// a million rows cost one vector and no widget per row.
#pragma once

#include "MemoryListControl.h"

#include <wx/listctrl.h>

namespace tarnel {

class WxListControl;

// The report view; it asks its control for the text of each cell it draws.
class CListCtrl : public wxListCtrl {
public:
    static constexpr long kStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN;

    CListCtrl() = default;
    CListCtrl(wxWindow* parent, wxWindowID id);
    void setRows(const WxListControl* rows) { rows_ = rows; }

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    const WxListControl* rows_ = nullptr;
    wxDECLARE_DYNAMIC_CLASS(CListCtrl);
};

class WxListControl final : public MemoryListControl {
public:
    explicit WxListControl(CListCtrl& list);
    ~WxListControl() override;

protected:
    void rowsChanged() override;

private:
    CListCtrl& list_;
};

} // namespace tarnel
