// The view's pane tools: the details panel, copy, find, sorting and the context menus.
#include "CTabView.h"
#include "TabViewShared.h"

#include "CompareDetails.h"
#include "DetailsPanel.h"
#include "FindBar.h"
#include "LevelFacts.h"
#include "NodeDetails.h"
#include "ResourceIds.h"
#include "Strings.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/splitter.h>

namespace tarnel {

namespace {

void putOnClipboard(const wxString& text) {
    wxClipboardLocker locker;
    if (!!locker) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Flush(); // the text stays when the program ends
    }
}

// The text control that has the keyboard, if any: it copies its own selection.
wxTextCtrl* focusedText() {
    // The language's own cast: the toolkit's macro casts down first and checks after, which the
    // undefined-behaviour sanitizer rightly refuses for a focus that is no text control.
    return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
}

} // namespace

void CTabView::updateDetails() {
    if (!session_ || !detailsShown()) {
        return;
    }
    const int tab = session_->currentTab;
    if (tab == kTabCompare) {
        showCompareDetails();
        return;
    }
    NodeDetails details;
    if (WxTreeControl* tree = treeControl(tab)) {
        if (const TreeItem item = tree->selection()) {
            details = DescribeTreeNode(*tree, item, directoryOf(tab));
        }
    } else if (WxListControl* list = listControl(tab)) {
        const std::vector<int> rows = list->selectedRows();
        if (!rows.empty()) {
            details = DescribeListRow(*list, rows.front(), directoryOf(tab));
        }
    }
    details_->setText(details.text);
}

void CTabView::showCompareDetails() {
    const std::vector<int> rows = compareListControl_->selectedRows();
    const std::optional<Difference> row =
        rows.empty() ? std::nullopt : DifferenceOfListRow(*compareListControl_, rows.front());
    if (!row) {
        details_->setText(u"");
        return;
    }
    const DifferenceSides sides =
        DescribeDifference(*row, directoryOf(kTabDirectory), directoryOf(kTabLhc));
    details_->setSides(sides.mainSide, sides.cacheSide);
}

void CTabView::ShowDetails(bool show) {
    if (!splitter_ || !details_ || show == detailsShown()) {
        return;
    }
    if (show) {
        const int width = std::min(splitter_->FromDIP(420), splitter_->GetClientSize().x / 2);
        splitter_->SplitVertically(form_, details_, -width);
        updateDetails();
    } else {
        splitter_->Unsplit(details_);
    }
}

void CTabView::CopySelection() {
    if (!session_) {
        return;
    }
    const int tab = session_->currentTab;
    wxString text;
    if (WxTreeControl* tree = treeControl(tab)) {
        if (const TreeItem item = tree->selection()) {
            text = toWx(tree->label(item));
        }
    } else if (WxListControl* list = listControl(tab)) {
        for (const int row : list->selectedRows()) {
            text << toWx(list->columnText(row, 0)) << '\t' << toWx(list->columnText(row, 1))
                 << '\n';
        }
    }
    if (!text.empty()) {
        putOnClipboard(text);
    } else {
        // The clipboard keeps what it held; the person learns why nothing new is in it.
        setStatus(wxString::Format(res::LoadString(res::kStringNothingSelected),
                                   kTabNames[tabIndex(tab)]));
    }
}

void CTabView::CopyDn() {
    if (!session_) {
        return;
    }
    const int tab = session_->currentTab;
    wxString text;
    if (WxTreeControl* tree = treeControl(tab)) {
        if (const TreeItem item = tree->selection()) {
            text = toWx(EntryDnOf(*tree, item));
        }
    } else if (WxListControl* list = listControl(tab)) {
        const std::vector<int> rows = list->selectedRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            text << (i ? "\n" : "") << toWx(list->columnText(rows[i], dnColumn(tab)));
        }
    }
    if (!text.empty()) {
        putOnClipboard(text);
    }
}

bool CTabView::isValueNodeSelected() const {
    if (!session_) {
        return false;
    }
    const WxTreeControl* tree = treeControl(session_->currentTab);
    return tree && KindOfNode(*tree, tree->selection()) == NodeKind::Value;
}

void CTabView::CopyValueHex() {
    if (!isValueNodeSelected()) {
        return;
    }
    const int tab = session_->currentTab;
    const WxTreeControl& tree = *treeControl(tab);
    const NodeDetails details = DescribeTreeNode(tree, tree.selection(), directoryOf(tab));
    putOnClipboard(HexOf(details.bytes.data(), static_cast<std::uint32_t>(details.bytes.size())));
}

void CTabView::showFindBar(bool show) {
    if (findBar_ && findBar_->IsShown() != show) {
        findBar_->Show(show);
        findBar_->GetParent()->Layout();
    }
}

void CTabView::OpenFind() {
    if (!findBar_) {
        return;
    }
    showFindBar(true);
    findBar_->focusText();
    showFindInfo();
}

void CTabView::CloseFind() {
    if (!findBar_ || !session_) {
        return;
    }
    showFindBar(false);
    for (const int tab : {kTabContextIds, kTabUids, kTabCompare}) {
        listControl(tab)->setFilter(u""); // keeps the selection, and shows it
    }
    findBar_->setText(wxString());
    findBar_->setInfo(wxString());
    if (wxWindow* shown = pane(session_->currentTab)) {
        shown->SetFocus();
    }
}

void CTabView::showFindInfo() {
    if (!findBar_ || !session_) {
        return;
    }
    if (WxListControl* list = listControl(session_->currentTab)) {
        findBar_->setInfo(wxString::Format("%d of %d rows", list->view().size(), list->rowCount()));
    } else {
        findBar_->setInfo(wxString());
    }
}

void CTabView::onFindChanged(const wxString& text) {
    if (!session_) {
        return;
    }
    const int tab = session_->currentTab;
    const std::u16string wanted = fromWx(text);
    if (WxListControl* list = listControl(tab)) {
        list->setFilter(wanted);
        showFindInfo();
        return;
    }
    WxTreeControl* tree = treeControl(tab);
    if (!tree || wanted.empty()) {
        return;
    }
    // As it is typed, the node in front stays while it still matches.
    const TreeItem current = tree->selection();
    TreeItem found = current && containsFolded(tree->label(current), foldText(wanted))
                         ? current
                         : FindNode(*tree, current, wanted, SearchDirection::Forward);
    if (found) {
        selectTreeItem(tab, found);
    }
    findBar_->setInfo(found ? wxString() : wxString("not found"));
}

void CTabView::FindStep(bool backward) {
    if (!findBar_ || !session_) {
        return;
    }
    if (!findBarShown() || findBar_->text().empty()) {
        OpenFind();
        return;
    }
    const int tab = session_->currentTab;
    if (WxListControl* list = listControl(tab)) {
        // The filter shows the matches: step through them.
        auto* control = static_cast<CListCtrl*>(pane(tab));
        const long count = control->GetItemCount();
        if (count == 0) {
            return;
        }
        const long current = control->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        const long target = current < 0 ? (backward ? count - 1 : 0)
                                        : (current + (backward ? count - 1 : 1)) % count;
        list->selectRows({list->rowOfItem(target)});
        return;
    }
    if (WxTreeControl* tree = treeControl(tab)) {
        const TreeItem found =
            FindNode(*tree, tree->selection(), fromWx(findBar_->text()),
                     backward ? SearchDirection::Backward : SearchDirection::Forward);
        if (found) {
            selectTreeItem(tab, found);
        }
        findBar_->setInfo(found ? wxString() : wxString("not found"));
    }
}

void CTabView::SortList(int tab, int column) {
    if (WxListControl* list = listControl(tab)) {
        list->sortByColumn(column);
    }
}

void CTabView::OnCopy(wxCommandEvent&) {
    if (wxTextCtrl* text = focusedText()) {
        text->Copy();
        return;
    }
    CopySelection();
}

void CTabView::OnCopyDn(wxCommandEvent&) {
    CopyDn();
}

void CTabView::OnCopyValueHex(wxCommandEvent&) {
    CopyValueHex();
}

void CTabView::OnFind(wxCommandEvent&) {
    OpenFind();
}

void CTabView::OnFindNext(wxCommandEvent&) {
    FindStep(false);
}

void CTabView::OnFindPrevious(wxCommandEvent&) {
    FindStep(true);
}

void CTabView::OnCloseFind(wxCommandEvent&) {
    CloseFind();
}

void CTabView::OnToggleDetails(wxCommandEvent& event) {
    ShowDetails(event.IsChecked());
}

void CTabView::OnUpdateDetails(wxUpdateUIEvent& event) {
    event.Check(detailsShown());
}

void CTabView::OnUpdateCopyValueHex(wxUpdateUIEvent& event) {
    event.Enable(isValueNodeSelected());
}

void CTabView::OnTreeSelChanged(wxTreeEvent& event) {
    event.Skip();
    updateDetails();
}

void CTabView::OnTreeMenu(wxTreeEvent& event) {
    auto* tree = wxDynamicCast(event.GetEventObject(), CTreeCtrl);
    if (!tree) {
        return;
    }
    if (event.GetItem().IsOk()) {
        tree->SelectItem(event.GetItem());
    }
    wxMenu menu;
    menu.Append(res::kCommandCopy, "&Copy\tCtrl+C");
    menu.Append(res::kCommandCopyDn, "Copy &DN\tCtrl+Shift+C");
    menu.Append(res::kCommandCopyValueHex, "Copy Value as &Hex");
    menu.Enable(res::kCommandCopyValueHex, isValueNodeSelected());
    menu.Append(res::kCommandExpandAllBelow, "&Expand All Below");
    menu.Append(res::kCommandStatistics, "&Statistics\tCtrl+I");
    menu.AppendSeparator();
    menu.Append(res::kCommandRefresh, "&Refresh\tF5");
    tree->PopupMenu(&menu, event.GetPoint());
}

void CTabView::OnListSelected(wxListEvent& event) {
    event.Skip();
    updateDetails();
}

void CTabView::OnListColumnClick(wxListEvent& event) {
    if (session_ && event.GetColumn() >= 0) {
        SortList(session_->currentTab, event.GetColumn());
    }
}

void CTabView::OnListRightClick(wxListEvent& event) {
    auto* list = wxDynamicCast(event.GetEventObject(), CListCtrl);
    if (!list) {
        return;
    }
    wxMenu menu;
    menu.Append(res::kCommandCopy, "&Copy\tCtrl+C");
    menu.Append(res::kCommandCopyDn, "Copy &DN\tCtrl+Shift+C");
    menu.Append(res::kCommandStatistics, "&Statistics\tCtrl+I");
    menu.AppendSeparator();
    menu.Append(res::kCommandRefresh, "&Refresh\tF5");
    list->PopupMenu(&menu, event.GetPoint());
}

} // namespace tarnel
