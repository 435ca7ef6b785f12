#include "WxListControl.h"

#include "WxText.h"

namespace tarnel {

wxIMPLEMENT_DYNAMIC_CLASS(CListCtrl, wxListCtrl);

CListCtrl::CListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, kStyle) {}

wxString CListCtrl::OnGetItemText(long item, long column) const {
    if (rows_ == nullptr || item < 0 || item > static_cast<long>(INT32_MAX)) {
        return {};
    }
    return toWx(rows_->columnText(static_cast<int>(item), static_cast<int>(column)));
}

WxListControl::WxListControl(CListCtrl& list) : list_(list) {
    list_.setRows(this);
}

WxListControl::~WxListControl() {
    list_.setRows(nullptr);
}

void WxListControl::rowsChanged() {
    list_.SetItemCount(rowCount());
    list_.Refresh();
}

} // namespace tarnel
