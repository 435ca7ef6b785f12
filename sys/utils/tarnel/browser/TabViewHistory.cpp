// Back and Forward through the entries the person went to.
#include "CTabView.h"
#include "TabViewShared.h"

#include "ResourceIds.h"
#include "Strings.h"
#include "WxTreeControl.h"

namespace tarnel {

// Records visited entries in history_ and replays them: Back and Forward take places from it until
// GoToDnIn shows one, with revisiting_ set meanwhile so that a NoteVisit during the replay adds
// nothing.
void CTabView::NoteVisit(int tab, const std::u16string& dn) {
    if (!revisiting_ && !dn.empty()) {
        history_.visit({tab, dn});
    }
}

bool CTabView::showVisited(const VisitedPlace& place) {
    revisiting_ = true;
    const bool shown = GoToDnIn(place.tab, place.dn);
    // Left set, the flag would keep every later visit out of the history.
    revisiting_ = false;
    return shown;
}

bool CTabView::GoBack() {
    // An entry gone away since is stepped over.
    while (const std::optional<VisitedPlace> place = history_.back()) {
        if (showVisited(*place)) {
            return true;
        }
    }
    // Reached when history_ gives no further place, even if some were tried and none could be
    // shown.
    setStatus(res::LoadString(res::kStringNoWayBack));
    return false;
}

bool CTabView::GoForward() {
    while (const std::optional<VisitedPlace> place = history_.forward()) {
        if (showVisited(*place)) {
            return true;
        }
    }
    setStatus(res::LoadString(res::kStringNoWayForward));
    return false;
}

void CTabView::OnBack(wxCommandEvent&) {
    GoBack();
}

void CTabView::OnForward(wxCommandEvent&) {
    GoForward();
}

void CTabView::OnUpdateBack(wxUpdateUIEvent& event) {
    // Asks history_ alone without trying the place, so an enabled Back can still end in the status
    // message.
    event.Enable(history_.canGoBack());
}

void CTabView::OnUpdateForward(wxUpdateUIEvent& event) {
    event.Enable(history_.canGoForward());
}

} // namespace tarnel
