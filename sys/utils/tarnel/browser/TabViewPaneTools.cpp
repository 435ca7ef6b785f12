// The view's pane tools: the details panel, copy, find, sorting and the context menus.
#include "CTabView.h"
#include "TabViewShared.h"

#include "CompareDetails.h"
#include "DetailsPanel.h"
#include "FindBar.h"
#include "LevelFacts.h"
#include "Menus.h"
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

// wxClipboardLocker opens the clipboard and closes it again when this scope ends. Opening can
// fail, for instance while another program holds the clipboard; then nothing is written and the
// old content stays. SetData takes ownership of the data object, so it must not be deleted here.
void putOnClipboard(const wxString& text) {
    wxClipboardLocker locker;
    if (!!locker) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Flush(); // the text stays when the program ends
    }
}

// Ended puts a newline after each row, the last included; Between puts one between neighbours.
// Rows a and b become "a\nb\n" with Ended and "a\nb" with Between.
enum class RowLines { Ended, Between };

// What a copy of the pane in front takes: the selected node of a tree, as `ofNode` gives it, or
// the selected rows of a list, a line each as `ofRow` gives it.
template <typename OfNode, typename OfRow>
wxString selectionText(const WxTreeControl* tree, const WxListControl* list, OfNode ofNode,
                       OfRow ofRow, RowLines lines) {
    // Stays empty for a tree or list with nothing selected and also when both pointers are null;
    // the callers test for empty before they touch the clipboard.
    wxString text;
    if (tree) {
        if (const TreeItem item = tree->selection()) {
            text = ofNode(*tree, item);
        }
    } else if (list) {
        const std::vector<int> rows = list->selectedRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0 && lines == RowLines::Between) {
                text << '\n';
            }
            text << ofRow(*list, rows[i]);
            if (lines == RowLines::Ended) {
                text << '\n';
            }
        }
    }
    return text;
}

// The text control that has the keyboard, if any: it copies its own selection.
wxTextCtrl* focusedText() {
    // The language's own cast: the toolkit's macro casts down first and checks after, which the
    // undefined-behaviour sanitizer rightly refuses for a focus that is no text control.
    return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
}

} // namespace

// Fills the details panel from the selection of the current tab. The compare and search tabs go to
// their own methods, because their rows need more than one call of DescribeListRow. While the
// panel is hidden no describing is done, which is why ShowDetails calls this again on opening it.
void CTabView::updateDetails() {
    if (!session_ || !detailsShown()) {
        return;
    }
    const int tab = session_->currentTab;
    if (tab == kTabCompare) {
        showCompareDetails();
        return;
    }
    if (tab == kTabSearch) {
        showSearchDetails();
        return;
    }
    // Left as constructed when nothing is selected; setText still runs below, so the text of an
    // earlier selection does not linger.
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
    // No selected row and a row that yields no Difference both end as nullopt, and both clear the
    // panel. With several rows selected, the first is described.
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
        // A negative sash position counts from the right edge, so this is the panel's own width:
        // 420 DIP, but at most half the splitter. At 100% scaling a splitter 700 pixels wide gives
        // min(420, 350) = 350.
        const int width = std::min(splitter_->FromDIP(420), splitter_->GetClientSize().x / 2);
        splitter_->SplitVertically(form_, details_, -width);
        // Has to follow the split: updateDetails returns at once while detailsShown() is false.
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
    const wxString text = selectionText(
        treeControl(tab), listControl(tab),
        [](const WxTreeControl& tree, TreeItem item) { return toWx(tree.label(item)); },
        [](const WxListControl& list, int row) {
            // These are the columns a row stores, not those drawn: in the search list the second
            // holds class and match together, although three columns are on screen.
            return toWx(list.columnText(row, 0)) + '\t' + toWx(list.columnText(row, 1));
        },
        RowLines::Ended); // as rows paste into a table
    if (!text.empty()) {
        putOnClipboard(text);
    } else {
        // The clipboard keeps what it held; the person learns why nothing new is in it.
        setStatus(
            wxString::Format(res::LoadString(res::kStringNothingSelected), fromUtf8(tabName(tab))));
    }
}

// Differs from CopySelection in two ways: the last DN gets no newline, so a single one pastes into
// a one-line field as it is, and an empty selection leaves both the clipboard and the status line
// alone.
void CTabView::CopyDn() {
    if (!session_) {
        return;
    }
    const int tab = session_->currentTab;
    const wxString text = selectionText(
        treeControl(tab), listControl(tab),
        [](const WxTreeControl& tree, TreeItem item) { return toWx(EntryDnOf(tree, item)); },
        [tab](const WxListControl& list, int row) {
            return toWx(list.columnText(row, dnColumn(tab)));
        },
        RowLines::Between);
    if (!text.empty()) {
        putOnClipboard(text);
    }
}

// Decides both whether the menu items are enabled and whether CopyValueHex runs, so the two cannot
// disagree. A tab without a tree gives false.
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
    // The bytes are read from the node again rather than from the details panel, so the copy works
    // with the panel closed.
    const NodeDetails details = DescribeTreeNode(tree, tree.selection(), directoryOf(tab));
    putOnClipboard(HexOf(details.bytes.data(), static_cast<std::uint32_t>(details.bytes.size())));
}

void CTabView::showFindBar(bool show) {
    if (findBar_ && findBar_->IsShown() != show) {
        findBar_->Show(show);
        // Showing or hiding a window does not move its siblings; the parent has to lay them out
        // again to give or take back the room.
        findBar_->GetParent()->Layout();
    }
}

void CTabView::OpenFind() {
    if (!findBar_) {
        return;
    }
    // Comes before focusText, since a hidden window cannot take the keyboard.
    showFindBar(true);
    findBar_->focusText();
    showFindInfo();
}

void CTabView::CloseFind() {
    if (!findBar_ || !session_) {
        return;
    }
    // Puts a tree's selection back to where typing began, unless FindStep has dropped that record
    // in the meantime.
    restoreFindPlace();
    showFindBar(false);
    // Clears every list and not just the one in front, since a filter may still sit on a list
    // whose tab was left.
    for (const int tab : {int{kTabContextIds}, int{kTabUids}, int{kTabCompare}, int{kTabSearch}}) {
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
        findBar_->setInfo(fromUtf8(findRowsShownText(static_cast<std::size_t>(list->view().size()),
                                                     static_cast<std::size_t>(list->rowCount()))));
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
        // The filter must be set before showFindInfo, which counts the rows of the filtered view.
        list->setFilter(wanted);
        showFindInfo();
        return;
    }
    if (treeControl(tab)) {
        findInTree(tab, wanted);
    }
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
        // Nothing to step to, and the remainder below would divide by zero.
        if (count == 0) {
            return;
        }
        const long current = control->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        // Steps round the ends. Adding count - 1 stands for subtracting 1 and keeps the remainder
        // from going negative: with 5 items, back from 0 gives (0 + 4) % 5 = 4, and forward from 4
        // gives 5 % 5 = 0. With no selection, it starts at the first or last item.
        const long target = current < 0 ? (backward ? count - 1 : 0)
                                        : (current + (backward ? count - 1 : 1)) % count;
        // target is a position in the filtered and sorted view, while selectRows takes row
        // numbers.
        list->selectRows({list->rowOfItem(target)});
        return;
    }
    if (WxTreeControl* tree = treeControl(tab)) {
        const TreeItem found =
            FindNode(*tree, tree->selection(), fromWx(findBar_->text()),
                     backward ? SearchDirection::Backward : SearchDirection::Forward);
        if (found) {
            selectTreeItem(tab, found);
            forgetFindPlace(); // a place stepped to is kept
        }
        findBar_->setInfo(found ? wxString() : fromUtf8(findNotFoundText()));
    }
}

void CTabView::SortList(int tab, int column) {
    if (WxListControl* list = listControl(tab)) {
        list->sortByColumn(column);
    }
}

void CTabView::OnCopy(wxCommandEvent&) {
    // A text field with the keyboard comes first; otherwise copying while typing in the find bar
    // would take the selected node or row instead.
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
    // The menu's commands work on the selection, so the node under the pointer is selected first.
    // A click on empty space has no valid item and keeps the selection.
    if (event.GetItem().IsOk()) {
        tree->SelectItem(event.GetItem());
    }
    wxMenu menu;
    res::AppendTreeContextItems(menu);
    // Asked after SelectItem, because the answer depends on the node just selected.
    menu.Enable(res::kCommandCopyValueHex, isValueNodeSelected());
    tree->PopupMenu(&menu, event.GetPoint());
}

void CTabView::OnListSelected(wxListEvent& event) {
    event.Skip();
    updateDetails();
}

void CTabView::OnListColumnClick(wxListEvent& event) {
    // wxWidgets reports column -1 for a click outside the columns, which must not reach the sort.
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
    res::AppendListContextItems(menu);
    // PopupMenu returns once the menu is closed, so a menu on the stack lives long enough.
    list->PopupMenu(&menu, event.GetPoint());
}

} // namespace tarnel
