#include "StoreDropTarget.h"

#include "CTabView.h"

#include <wx/utils.h>

namespace tarnel {

bool CStoreDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    auto* view = wxDynamicCast(manager_.GetAnyUsableView(), CTabView);
    if (!view) {
        return false;
    }
    // The drop's own end comes first: a message box about a file that is no store must not
    // stand in the middle of the drag.
    const bool cache = wxGetKeyState(WXK_SHIFT);
    view->CallAfter([view, files, cache] { view->OpenDroppedStores(files, cache); });
    return !files.empty();
}

} // namespace tarnel
