// The window from the keyboard alone: F6 round the parts of the window, the tab changed from the
// details panel too, and the details panel's width from the View menu.
#include "CTabView.h"
#include "TabViewShared.h"

#include "DetailsPanel.h"
#include "FindBar.h"
#include "ResourceIds.h"

#include <wx/notebook.h>
#include <wx/splitter.h>

#include <algorithm>
#include <vector>

namespace tarnel {

namespace {

bool holds(const wxWindow* part, const wxWindow* focus) {
    for (const wxWindow* at = focus; at != nullptr; at = at->GetParent()) {
        if (at == part) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CTabView::moveFocusAround(const wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_F6 || (event.GetModifiers() & ~wxMOD_SHIFT) != wxMOD_NONE ||
        !session_) {
        return false;
    }
    // The parts shown, in the order they stand: the pane in front, the details beside it, the
    // find bar below.
    std::vector<wxWindow*> parts{pane(session_->currentTab)};
    if (details_ && detailsShown()) {
        parts.push_back(details_);
    }
    if (findBar_ && findBarShown()) {
        parts.push_back(findBar_);
    }
    const wxWindow* focus = wxWindow::FindFocus();
    const auto at = std::find_if(parts.begin(), parts.end(),
                                 [focus](const wxWindow* part) { return holds(part, focus); });
    const std::size_t count = parts.size();
    const std::size_t here = at == parts.end() ? 0 : static_cast<std::size_t>(at - parts.begin());
    const std::size_t next = event.ShiftDown() ? (here + count - 1) % count : (here + 1) % count;
    if (parts[next] != nullptr) {
        parts[next]->SetFocus();
    }
    return true;
}

void CTabView::OnSurroundingsCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (moveFocusAround(event)) {
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_PAGEUP) &&
        tabStrip_ && holds(details_, wxWindow::FindFocus())) {
        tabStrip_->AdvanceSelection(key == WXK_PAGEDOWN);
        return;
    }
    event.Skip();
}

void CTabView::OnDetailsWidth(wxCommandEvent& event) {
    if (!splitter_ || !detailsShown()) {
        return;
    }
    // A tenth of the window a step; the panel keeps at least a fifth and leaves the panes a fifth.
    const int width = splitter_->GetClientSize().x;
    const int step = std::max(width / 10, 1);
    const int wider = event.GetId() == res::kCommandDetailsWider ? -step : step;
    const int position = std::clamp(splitter_->GetSashPosition() + wider, width / 5, width * 4 / 5);
    splitter_->SetSashPosition(position);
}

void CTabView::OnUpdateDetailsWidth(wxUpdateUIEvent& event) {
    event.Enable(splitter_ != nullptr && detailsShown());
}

} // namespace tarnel
