// Getting around the view: going to a DN, opening all below an entry, and a list row's entry
// shown in its tree.
#include "CTabView.h"
#include "TabViewShared.h"

#include "AccessibleText.h"

#include "CompareDetails.h"
#include "DnResolve.h"
#include "NodeDetails.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/notebook.h>
#include <wx/textdlg.h>

namespace tarnel {

bool CTabView::selectedEntryDn(int& tab, std::u16string& dn) const {
    if (!session_) {
        return false;
    }
    tab = session_->currentTab;
    if (const WxTreeControl* tree = treeControl(tab)) {
        const TreeItem item = tree->selection();
        // Nothing selected: the whole store.
        dn = item ? EntryDnOf(*tree, item) : std::u16string();
        return true;
    }
    if (const WxListControl* list = listControl(tab)) {
        const std::vector<int> rows = list->selectedRows();
        if (rows.empty()) {
            return false;
        }
        dn = list->columnText(rows.front(), dnColumn(tab));
        tab = kTabDirectory; // the lists' rows are the main store's entries
        return true;
    }
    return false;
}

void CTabView::selectTreeItem(int tab, TreeItem item) {
    auto* tree = static_cast<CTreeCtrl*>(pane(tab));
    const wxTreeItemId id = WxTreeControl::toId(item);
    tree->SelectItem(id);
    tree->EnsureVisible(id);
}

bool CTabView::GoToDn(const std::u16string& dn) {
    if (!session_) {
        return false;
    }
    const int tab = session_->currentTab;
    return GoToDnIn(treeControl(tab) ? tab : kTabDirectory, dn);
}

bool CTabView::GoToDnIn(int tab, const std::u16string& dn) {
    if (!session_ || !treeControl(tab)) {
        return false;
    }
    // Where the person stood, so that Back comes back to it.
    if (const WxTreeControl* from = treeControl(session_->currentTab)) {
        if (const TreeItem item = from->selection()) {
            NoteVisit(session_->currentTab, EntryDnOf(*from, item));
        }
    }
    if (session_->currentTab != tab) {
        tabStrip_->SetSelection(static_cast<std::size_t>(tab)); // as a click on its tab does
    }
    WxTreeControl& tree = *treeControl(tab);
    auto* control = static_cast<CTreeCtrl*>(pane(tab));
    TreeItem found;
    const SyncExpansions reading(syncExpansions_);
    const GoToResult result = tarnel::GoToDn(
        tree, directoryOf(tab), dn,
        [control](TreeItem node) { control->Expand(WxTreeControl::toId(node)); }, found);
    if (result != GoToResult::Found) {
        // How far it got, in words, and a name that holds a '/' where one was meant.
        setStatus(result == GoToResult::BadDn
                      ? fromUtf8(goToFailedStatus(true, dn))
                      : toWxShown(UnresolvedDnText(ResolveDn(directoryOf(tab), dn), dn)));
        return false;
    }
    selectTreeItem(tab, found);
    control->SetFocus();
    setStatus(toWxShown(dn));
    NoteVisit(tab, dn);
    return true;
}

void CTabView::ExpandAllBelow() {
    if (!session_) {
        return;
    }
    const int tab = session_->currentTab;
    WxTreeControl* tree = treeControl(tab);
    if (!tree || !tree->selection()) {
        return;
    }
    auto* control = static_cast<CTreeCtrl*>(pane(tab));
    const wxBusyCursor busy;
    const SyncExpansions reading(syncExpansions_);
    // Every entry below, level by level as expansion reads them, with a stack of our own.
    std::vector<TreeItem> pending{EntryNodeOf(*tree, tree->selection())};
    while (!pending.empty()) {
        const TreeItem item = pending.back();
        pending.pop_back();
        if (!item) {
            continue;
        }
        control->Expand(WxTreeControl::toId(item));
        for (TreeItem child = tree->firstChild(item); child; child = tree->nextSibling(child)) {
            if (KindOfNode(*tree, child) == NodeKind::Entry) {
                pending.push_back(child);
            }
        }
    }
}

void CTabView::OnGoToDn(wxCommandEvent&) {
    // The selected entry's DN to start from, all of it selected so that typing replaces it.
    int tab = kTabDirectory;
    std::u16string selected;
    selectedEntryDn(tab, selected);
    wxTextEntryDialog ask(form_, res::LoadString(res::kStringGoToDnPrompt),
                          res::LoadString(res::kStringGoToDnTitle), toWx(selected));
    setAccessibleRole(ask, AccessibleRole::Dialog);
    for (wxWindow* child : ask.GetChildren()) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) {
            setAccessibleName(*field, ask.GetTitle());
        }
    }
    if (ask.ShowModal() == wxID_OK && !ask.GetValue().empty()) {
        GoToDn(fromWx(ask.GetValue()));
    }
}

void CTabView::OnExpandAllBelow(wxCommandEvent&) {
    ExpandAllBelow();
}

void CTabView::OnListActivated(wxListEvent& event) {
    if (!session_) {
        return;
    }
    const int tab = session_->currentTab;
    const WxListControl* list = listControl(tab);
    const int row = list ? list->rowOfItem(event.GetIndex()) : -1;
    if (row < 0) {
        return;
    }
    if (tab == kTabCompare) {
        activateDifference(row, wxGetMouseState().ShiftDown());
        return;
    }
    GoToDn(std::u16string(list->columnText(row, 1)));
}

void CTabView::activateDifference(int row, bool inCache) {
    const std::optional<Difference> difference = DifferenceOfListRow(*compareListControl_, row);
    if (!difference) {
        return;
    }
    // An entry one store lacks can only be shown in the other.
    if (difference->kind == DifferenceKind::OnlyInMain) {
        inCache = false;
    } else if (difference->kind == DifferenceKind::OnlyInCache) {
        inCache = true;
    }
    GoToDnIn(inCache ? kTabLhc : kTabDirectory, difference->dn);
}

} // namespace tarnel
