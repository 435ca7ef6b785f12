// The view's Search tab: a query over a whole store, run as one more walk of the runner, its rows
// shown while the walk still reads.
#include "CTabView.h"
#include "TabViewShared.h"

#include "AccessibleText.h"
#include "DetailsPanel.h"
#include "EntryLookup.h"
#include "FindBar.h"
#include "KtoValue.h"
#include "MemoryListControl.h"
#include "MemoryTreeControl.h"
#include "NodeDetails.h"
#include "ResourceIds.h"
#include "StoreSearch.h"
#include "Strings.h"
#include "TreeSearch.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wupdlock.h>

#include <ostream>

namespace tarnel {

namespace {

// The list's three columns over the two a row holds: the DN, then the class and the match that
// share the second.
class CSearchListCtrl final : public CListCtrl {
public:
    CSearchListCtrl(wxWindow* parent, wxWindowID id) : CListCtrl(parent, id) {}
    void setControl(const WxListControl* control) { control_ = control; }

protected:
    // Called by the virtual list for each cell it draws. Column 0 goes to the base class; columns
    // 1 and 2 are both cut out of the row's stored column 1.
    wxString OnGetItemText(long item, long column) const override {
        // The upper bound protects the cast to int below where long is wider than 32 bits. A null
        // control_ also ends here, as before setControl and after SearchPane has let go of the
        // list.
        if (column == 0 || control_ == nullptr || item < 0 || item > static_cast<long>(INT32_MAX)) {
            return CListCtrl::OnGetItemText(item, column);
        }
        // item is a position in the view; rowOfItem turns it into the row number that columnText
        // takes, which differs once the list is sorted or filtered.
        const auto [className, match] = SplitSearchColumns(
            control_->columnText(control_->rowOfItem(static_cast<int>(item)), 1));
        return toWxShown(column == 1 ? className : match);
    }

private:
    const WxListControl* control_ = nullptr;
};

// In the order of the scope choice's strings, because RunSearch uses the choice's index directly:
// index 1, the second string, gives One.
constexpr SearchScope kScopes[] = {SearchScope::Sub, SearchScope::One, SearchScope::Base};

// How often a running search's rows go into its list: twenty times a second.
constexpr int kSearchRowsMilliseconds = 50;

} // namespace

struct SearchPane {
    SearchPane() = default;
    // Not copyable: the destructor of a copy would detach the list from rows that are still in
    // use.
    SearchPane(const SearchPane&) = delete;
    SearchPane& operator=(const SearchPane&) = delete;
    // The list outlives its rows' control only while its form goes; it draws nothing from it.
    ~SearchPane() {
        if (list) {
            list->setControl(nullptr);
        }
    }

    wxPanel* bar = nullptr;
    wxTextCtrl* query = nullptr;
    wxChoice* store = nullptr;
    wxTextCtrl* base = nullptr;
    wxChoice* scope = nullptr;
    CSearchListCtrl* list = nullptr;
    // Wraps the list above and holds its rows, while the list points back at it to draw; the
    // destructor cuts that pointer before this member goes.
    std::unique_ptr<WxListControl> rows;
    // The walk's rows on their way, and the tree of the store that was searched.
    std::shared_ptr<SearchStream> stream;
    // The store of the last search started, not the one now chosen in the bar. Opening a row and
    // describing it use this, so changing the choice afterwards does not send old results to the
    // wrong tree.
    int searchedTab = kTabDirectory;
    // Where the find bar found the selection of a tree, to put it back on Esc; -1: nowhere.
    int findTab = -1;
    // Null when nothing was selected; restoreFindPlace then leaves the selection as it is.
    TreeItem findOrigin;
};

void CTabView::createSearchPane() {
    // Built in a local and moved into search_ at the end, so the other methods see either no pane
    // or a complete one.
    auto pane = std::make_shared<SearchPane>();
    pane->bar = new wxPanel(form_, res::kSearchBar);
    // Two rows, so that the query keeps its room beside a details panel: the query and its
    // button, then where to search.
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    const int gap = pane->bar->FromDIP(3);
    const auto label = [&](wxBoxSizer* row, const wxString& text) {
        row->Add(new wxStaticText(pane->bar, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
                 2 * gap);
    };
    label(first, res::LoadString(res::kStringSearchFindLabel));
    // Without wxTE_PROCESS_ENTER the control would not send the wxEVT_TEXT_ENTER that starts a
    // search further down.
    pane->query = new wxTextCtrl(pane->bar, res::kSearchQuery, wxString(), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    pane->query->SetHint(res::LoadString(res::kStringSearchQueryHint));
    first->Add(pane->query, 1, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    // A reader names each field by the label before it.
    const auto spokenLabel = [](int id) {
        // Takes out the mnemonic mark and cuts at the colon: a label "&Name:" is spoken as "Name".
        // A label without a colon is kept whole.
        return wxStripMenuCodes(res::LoadString(id)).BeforeFirst(':');
    };
    setAccessibleName(*pane->query, spokenLabel(res::kStringSearchFindLabel));
    auto* button =
        new wxButton(pane->bar, res::kSearchButton, res::LoadString(res::kStringSearchButton));
    first->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    label(second, res::LoadString(res::kStringSearchInLabel));
    // The order matters: RunSearch reads index 1 as the cache, and OpenSearch and
    // searchStoreFromFind set it by the same numbers.
    const wxString stores[] = {res::LoadString(res::kStringSearchInMain),
                               res::LoadString(res::kStringSearchInCache)};
    pane->store = new wxChoice(pane->bar, res::kSearchStoreChoice, wxDefaultPosition, wxDefaultSize,
                               2, stores);
    pane->store->SetSelection(0);
    second->Add(pane->store, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    label(second, res::LoadString(res::kStringSearchBelowLabel));
    pane->base = new wxTextCtrl(pane->bar, res::kSearchBase, wxString(), wxDefaultPosition,
                                wxDefaultSize, wxTE_PROCESS_ENTER);
    pane->base->SetHint(res::LoadString(res::kStringSearchBaseHint));
    second->Add(pane->base, 1, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    setAccessibleName(*pane->base, spokenLabel(res::kStringSearchBelowLabel));
    const wxString scopes[] = {res::LoadString(res::kStringSearchScopeSubtree),
                               res::LoadString(res::kStringSearchScopeOne),
                               res::LoadString(res::kStringSearchScopeBase)};
    pane->scope =
        new wxChoice(pane->bar, res::kSearchScope, wxDefaultPosition, wxDefaultSize, 3, scopes);
    pane->scope->SetSelection(0);
    second->Add(pane->scope, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    rows->Add(first, 0, wxEXPAND);
    rows->Add(second, 0, wxEXPAND);
    pane->bar->SetSizer(rows);
    // Bar and list both start hidden; showSearchBar brings the bar up later.
    pane->bar->Hide();

    pane->list = new CSearchListCtrl(form_, res::kSearchList);
    pane->list->Hide();
    pane->rows = std::make_unique<WxListControl>(*pane->list);
    // Completes the link in both directions: the control works on the list, and the list asks the
    // control for its second and third columns.
    pane->list->setControl(pane->rows.get());
    pane->list->AppendColumn(res::LoadString(res::kStringColumnFullDn), wxLIST_FORMAT_LEFT, 420);
    pane->list->AppendColumn(res::LoadString(res::kStringColumnClass), wxLIST_FORMAT_LEFT, 160);
    pane->list->AppendColumn(res::LoadString(res::kStringColumnMatch), wxLIST_FORMAT_LEFT, 260);
    // Stands in the empty list until the first search; RunSearch blanks it and finishSearch sets a
    // text that fits the outcome.
    pane->list->setEmptyText(res::LoadString(res::kStringSearchHint));

    const auto run = [this](wxCommandEvent&) { RunSearch(); };
    pane->query->Bind(wxEVT_TEXT_ENTER, run);
    pane->base->Bind(wxEVT_TEXT_ENTER, run);
    button->Bind(wxEVT_BUTTON, run);
    // The lists' own handlers serve this one too; it opens its rows in the store it searched.
    pane->list->Bind(wxEVT_LIST_ITEM_SELECTED, &CTabView::OnListSelected, this);
    pane->list->Bind(wxEVT_LIST_COL_CLICK, &CTabView::OnListColumnClick, this);
    pane->list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CTabView::OnListRightClick, this);
    // Uses search_ rather than the local pane, which is moved from below. The DN is stored in
    // column 0 here, so OnListActivated, which reads column 1, cannot serve this list.
    pane->list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        const int shown = search_->rows->rowOfItem(event.GetIndex());
        if (shown >= 0) {
            GoToDnIn(search_->searchedTab, std::u16string(search_->rows->columnText(shown, 0)));
        }
    });
    // The frame hands its commands to the view, whose handlers bound here hear them as well.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OpenSearch(); }, res::kCommandSearchStore);
    search_ = std::move(pane);
}

CListCtrl* CTabView::searchList() const {
    return search_ ? search_->list : nullptr;
}

wxWindow* CTabView::searchQuery() const {
    return search_ ? search_->query : nullptr;
}

WxListControl* CTabView::searchListControl() const {
    return search_ ? search_->rows.get() : nullptr;
}

void CTabView::layoutSearchPane(int width, int top, int height) {
    if (!search_) {
        return;
    }
    const int barHeight = search_->bar->GetBestSize().y;
    search_->bar->SetSize(0, top, width, barHeight);
    search_->bar->Layout();
    // height reaches from the top of the form, so both top and the bar come off it: height 600,
    // top 30 and a bar of 60 put the list at 90 with 510 left. In a form too small for that, max
    // keeps the height at 0.
    search_->list->SetSize(0, top + barHeight, width, std::max(0, height - top - barHeight));
}

void CTabView::showSearchBar(bool show) {
    if (search_) {
        search_->bar->Show(show);
        if (show) {
            search_->bar->Raise();
        }
    }
}

void CTabView::OpenSearch() {
    if (!hasPanes() || !search_) {
        return;
    }
    // From a tree, its selected entry is the base; from anywhere else the base stays.
    const int from = session_->currentTab;
    if (const WxTreeControl* tree = treeControl(from)) {
        const TreeItem item = tree->selection();
        // ChangeValue sets the text without sending a change event. A tree with no selection gives
        // an empty base, so a base left from an earlier search is cleared.
        search_->base->ChangeValue(item ? toWx(EntryDnOf(*tree, item)) : wxString());
        search_->store->SetSelection(from == kTabLhc ? 1 : 0);
    }
    if (from != kTabSearch) {
        tabStrip_->SetSelection(static_cast<std::size_t>(kTabSearch));
    }
    // After the tab's own focus, which goes to its list.
    wxTextCtrl* query = search_->query;
    // Queued on the form, so it runs after the events of the tab change have been handled; focus
    // set directly here would be taken away again. SelectAll lets typing replace the old query.
    form_->CallAfter([query] {
        query->SetFocus();
        query->SelectAll();
    });
}

// Checks everything that can refuse the search before it touches the list, so a bad filter or a
// walk still busy leaves the earlier results in place. After that the rows are cleared and a job
// is handed to the runner; takeSearchRows and finishSearch bring in what it finds.
void CTabView::RunSearch() {
    if (!hasPanes() || !search_) {
        return;
    }
    std::string error;
    SearchFilter filter = SearchFilter::Parse(fromWx(search_->query->GetValue()), error);
    if (!filter.valid()) {
        setTabStatus(kTabSearch, wxString::Format(res::LoadString(res::kStringSearchBadFilter),
                                                  wxString::FromUTF8(error)));
        return;
    }
    if (walkBusy(kTabSearch)) {
        return;
    }
    auto stream = std::make_shared<SearchStream>();
    stream->filter = std::move(filter);
    stream->request.base = fromWx(search_->base->GetValue().Strip(wxString::both));
    const int scope = search_->scope->GetSelection();
    // GetSelection gives -1 when nothing is chosen; that and any other index outside the array
    // fall back to 0, which is Sub.
    stream->request.scope = kScopes[scope >= 0 && scope < 3 ? scope : 0];
    stream->inCache = search_->store->GetSelection() == 1;
    // Set before the next line, which asks for the search option of this very tab.
    search_->searchedTab = stream->inCache ? kTabLhc : kTabDirectory;
    stream->request.searchOption = session_->searchOptionOf(search_->searchedTab);
    // The stream is shared: the pane takes rows out through this pointer, and the job gets its own
    // further down. The pane can therefore let go of it in finishSearch while the job still reads
    // the request.
    search_->stream = stream;
    search_->rows->deleteAllRows();
    search_->list->setEmptyText(wxString());
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Search;
    job->tab = kTabSearch;
    job->search = std::move(stream);
    setTabStatus(kTabSearch, res::LoadString(res::kStringSearchStarted));
    startWalk(std::move(job));
    // startWalk may return with nothing running, and then the timer is not needed. Start on a
    // timer that already runs restarts it with the new interval.
    if (walks_.running()) {
        // Its rows come sooner than the other walks' progress needs to.
        walkTimer_->Start(kSearchRowsMilliseconds);
    }
}

// Moves the rows found since the last call into the list. Without a stream, before a search and
// after finishSearch has reset it, this does nothing.
void CTabView::takeSearchRows() {
    if (!search_ || !search_->stream) {
        return;
    }
    RowBatch found = search_->stream->take();
    if (found.empty()) {
        return;
    }
    // Holds back painting until the end of the scope, so a batch appears in one go. It comes after
    // the empty check, so a call that finds nothing causes no repaint.
    const wxWindowUpdateLocker painted(search_->list);
    search_->rows->insertRows(std::move(found));
}

void CTabView::finishSearch(WalkJob& job) {
    // Measured first, so that inserting the last rows is not counted as search time.
    const double seconds = secondsSince(job.start);
    // Fetches the rows that came after the last timer tick. It must run before the reset, because
    // it reads through the same pointer.
    takeSearchRows();
    search_->stream.reset();
    const ListWalk& result = job.result;
    const auto entries = static_cast<unsigned long long>(result.progress.entries);
    const std::size_t matched = result.progress.rows;
    const int storeTab = job.search->inCache ? kTabLhc : kTabDirectory;
    wxString status;
    // Tested first: when the store did not open, the walk's result has nothing to report. The
    // formats below take their arguments in different orders, seconds first when cancelled and
    // last when done, so each string resource must keep to its own.
    if (job.openFailure < 0) {
        status.Printf(res::LoadString(res::kStringSearchNotOpened),
                      wxString(kto::statusText(job.openFailure).data()));
    } else if (result.end == WalkEnd::Cancelled) {
        status.Printf(res::LoadString(res::kStringSearchCancelled), seconds, matched, entries);
    } else {
        status.Printf(res::LoadString(res::kStringSearchDone), matched, entries, seconds);
        if (result.end == WalkEnd::Incomplete) {
            status << "; incomplete: " << wxString(kto::statusText(result.failure).data());
            // This failure alone adds the base DN, so that the person can see which name the
            // search was asked to start from.
            if (result.failure == KTO_E_NO_ENTRY) {
                status << " (" << toWxShown(job.search->request.base) << ")";
            }
        }
    }
    status << " (" << storeState(storeTab) << ")";
    // Counts all rows, not the filtered view, so a find filter that hides everything does not
    // bring up the text for no match.
    if (search_->rows->rowCount() == 0) {
        search_->list->setEmptyText(result.end == WalkEnd::Cancelled
                                        ? res::LoadString(res::kStringSearchCancelledHint)
                                        : res::LoadString(res::kStringSearchNoMatch));
    }
    setTabStatus(kTabSearch, status);
}

void CTabView::showSearchDetails() {
    const std::vector<int> rows = search_->rows->selectedRows();
    if (rows.empty()) {
        details_->setText(u"");
        return;
    }
    // The row as the lists describe theirs: its match (or class) as the row's text, and its DN.
    const auto [className, match] = SplitSearchColumns(search_->rows->columnText(rows.front(), 1));
    // DescribeListRow reads a row with text in column 0 and the DN in column 1, while search rows
    // hold the DN in 0. A one-row list in memory swaps them, so the same description serves both.
    MemoryListControl row;
    row.insertRow(0, match.empty() ? className : match);
    row.setColumnText(0, 1, search_->rows->columnText(rows.front(), 0));
    details_->setText(DescribeListRow(row, 0, directoryOf(search_->searchedTab)).text);
}

// Returns false unless the Search tab is in front, and then leaves out and written untouched.
bool CTabView::exportSearch(std::ostream& out, bool json, std::size_t& written) {
    if (!session_ || session_->currentTab != kTabSearch || !search_) {
        return false;
    }
    const std::vector<int> rows = search_->rows->shownRows();
    WriteSearchRows(out, *search_->rows, rows,
                    json ? SearchRowsFormat::Json : SearchRowsFormat::Csv);
    written = rows.size();
    return true;
}

void CTabView::findInTree(int tab, const std::u16string& wanted) {
    WxTreeControl* tree = treeControl(tab);
    if (!tree || !search_ || !findBar_) {
        return;
    }
    // Recorded once per tab, at the first change of the text. Later letters keep it, so Esc goes
    // back to the node selected before typing and not to the last match.
    if (search_->findTab != tab) {
        search_->findTab = tab;
        search_->findOrigin = tree->selection();
    }
    findBar_->offerStoreSearch(false);
    if (wanted.empty()) {
        // Also forgets the place, so the next letter typed records the restored selection afresh.
        restoreFindPlace();
        findBar_->setInfo(wxString());
        return;
    }
    // Only a node the whole text names moves the selection; the node in front stays while it
    // still does.
    if (const TreeItem found = FindWholeNode(*tree, tree->selection(), wanted)) {
        selectTreeItem(tab, found);
        findBar_->setInfo(wxString());
    } else if (FindNode(*tree, {}, wanted, SearchDirection::Forward)) {
        findBar_->setInfo(res::LoadString(res::kStringFindNextContains));
    } else {
        findBar_->setInfo(res::LoadString(res::kStringFindNotLoaded));
        findBar_->offerStoreSearch(true);
    }
}

void CTabView::restoreFindPlace() {
    if (!search_ || search_->findTab < 0) {
        return;
    }
    // Both are copied out because forgetFindPlace clears them. Forgetting first also means one
    // record is used once, even when the node turns out to be gone.
    const int tab = search_->findTab;
    const TreeItem origin = search_->findOrigin;
    forgetFindPlace();
    WxTreeControl* tree = treeControl(tab);
    MemoryTreeControl* nodes = tree ? tree->memoryNodes() : nullptr;
    // Unless the tree was read again since, and the node is gone.
    if (origin && nodes && nodes->contains(origin) && tree->selection() != origin) {
        selectTreeItem(tab, origin);
    }
}

void CTabView::forgetFindPlace() {
    if (search_) {
        search_->findTab = -1;
        search_->findOrigin = {};
    }
}

void CTabView::searchStoreFromFind() {
    if (!hasPanes() || !search_ || !findBar_) {
        return;
    }
    const int tab = session_->currentTab;
    WxTreeControl* tree = treeControl(tab);
    if (!tree) {
        return;
    }
    // Read before CloseFind, which empties the field.
    const std::u16string text = fromWx(findBar_->text());
    CloseFind(); // the selection back where it was, which is the base
    // Read after CloseFind, since that may just have moved the selection back.
    const TreeItem item = tree->selection();
    search_->query->ChangeValue(toWx(NameContainsFilter(text)));
    search_->base->ChangeValue(item ? toWx(EntryDnOf(*tree, item)) : wxString());
    search_->store->SetSelection(tab == kTabLhc ? 1 : 0);
    search_->scope->SetSelection(0);
    // The tab changes before the search starts, so its rows and status appear in front. If a walk
    // is still busy, RunSearch returns and the fields filled in above stay ready for another try.
    tabStrip_->SetSelection(static_cast<std::size_t>(kTabSearch));
    RunSearch();
}

} // namespace tarnel
