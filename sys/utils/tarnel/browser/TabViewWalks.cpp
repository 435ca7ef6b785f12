// The view's long walks: their start, their progress in the status bar, and what each puts in
// the panes when it ends.
#include "CTabView.h"
#include "TabViewShared.h"

#include "CompareDetails.h"
#include "DetailsPanel.h"
#include "KtoValue.h"
#include "StatusText.h"
#include "Strings.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/button.h>
#include <wx/timer.h>
#include <wx/wupdlock.h>

namespace tarnel {

namespace {

// How often a running walk's progress is shown; its end comes on its own.
constexpr int kWalkPollMilliseconds = 100;
// How long the window waits for a walk before it shows the walk's progress instead.
constexpr std::chrono::milliseconds kQuickWalk{150};

} // namespace

// Starts the kind of walk that suits the tab in front. The search goes its own way before the busy
// test; for the other tabs walkBusy both refuses a second walk and tells the user why.
void CTabView::RefreshCurrentTab() {
    if (!hasPanes()) {
        return;
    }
    const std::int32_t tab = session_->currentTab;
    if (tab == kTabSearch) {
        RunSearch(); // the search again, as it stands
        return;
    }
    if (walkBusy(tab)) {
        return;
    }
    if (tab == kTabCompare) {
        refreshCompare();
    } else if (BrowserSession::isListTab(tab)) {
        refreshList(tab);
    } else {
        refreshTree(tab);
    }
}

void CTabView::refreshList(std::int32_t tab) {
    auto job = std::make_unique<WalkJob>();
    job->tab = tab;
    const WxListControl& rows = *listControl(tab);
    // The selection and the top row are noted now, while the old rows are still in the list, for
    // putInWhatWasRead to restore.
    job->selected = rows.selectedDns();
    job->top = rows.topDn();
    const BrowserSession::RefreshResult& last = session_->lastRefresh(tab);
    // Changes are told only against a complete earlier list. After a failed or cancelled refresh,
    // rows that were merely not read then would be marked as new.
    job->compare = last.connected && !last.cancelled;
    if (job->compare) {
        job->before = DnDigests(rows);
    }
    if (!session_->BeginListRefresh()) {
        // No walk was started, so the empty result is shown at once and the job is dropped.
        showRefresh(tab, {}, secondsSince(job->start));
        return;
    }
    startWalk(std::move(job));
}

void CTabView::refreshTree(std::int32_t tab) {
    WxTreeControl& tree = *treeControl(tab);
    auto* control = static_cast<CTreeCtrl*>(pane(tab));
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Tree;
    job->tab = tab;
    job->compare = session_->lastRefresh(tab).connected;
    // Notes which nodes are open and what is selected before the refresh begins; finishTree opens
    // the same nodes again from this.
    job->place = RememberPlace(
        tree, [control](TreeItem item) { return control->IsExpanded(WxTreeControl::toId(item)); });
    // The words about the previous refresh's changes go now, so a refresh that fails or is
    // cancelled does not repeat them.
    treeChanges_.clear();
    if (!session_->BeginTreeRefresh(tab)) {
        showRefresh(tab, session_->lastRefresh(tab), secondsSince(job->start));
        return;
    }
    job->searchOption = session_->searchOptionOf(tab);
    startWalk(std::move(job));
}

// Puts the level that was read into the tree, then brings back the open nodes and the selection. A
// cancelled walk skips the restoring and only reports its result.
void CTabView::finishTree(WalkJob& job) {
    const std::int32_t tab = job.tab;
    WxTreeControl& tree = *treeControl(tab);
    auto* control = static_cast<CTreeCtrl*>(pane(tab));
    BrowserSession::RefreshResult result;
    {
        const wxBusyCursor busy;
        wxWindowUpdateLocker painted; // once, when complete, whatever the fill throws
        painted.Lock(control);
        result =
            session_->FinishTreeRefresh(tab, *job.level, job.added, job.failure, job.cancel.load());
        if (!result.cancelled) {
            // Expand raises the expanding event, which comes back to onTreeExpanding. Without this
            // guard an unread node would be vetoed there and handed to a new walk, and the nodes
            // below it could not be restored in this pass.
            const SyncExpansions reading(syncExpansions_);
            const PlaceChanges changes =
                RestorePlace(tree, directoryOf(tab), job.place, [control](TreeItem node) {
                    control->Expand(WxTreeControl::toId(node));
                });
            // Compared only if the store was connected before; otherwise every node would count as
            // added. New nodes turn bold, while vanished ones can only be counted in the words.
            if (job.compare) {
                for (const TreeItem item : changes.added) {
                    control->SetItemBold(WxTreeControl::toId(item));
                }
                treeChanges_ = fromUtf8(changesText(changes.added.size(), changes.gone));
            }
            if (changes.selection) {
                selectTreeItem(tab, changes.selection);
            }
            // Expansions on the way count in the tree's result.
            result.failure = session_->lastRefresh(tab).failure;
        }
    }
    showRefresh(tab, result, secondsSince(job.start), treeChanges_);
}

// Decides how a node gets its children: at once through the session, or on a walk when an unread
// entry is being opened by the user. Events of another type and nodes already read take the direct
// way.
void CTabView::onTreeExpanding(std::int32_t tab, wxTreeEvent& event) {
    if (!hasPanes()) {
        return;
    }
    WxTreeControl& tree = *treeControl(tab);
    const TreeItem node = WxTreeControl::toItem(event.GetItem());
    const NodeRecord* record = tree.itemData(node);
    const bool unread = event.GetEventType() == wxEVT_TREE_ITEM_EXPANDING && record &&
                        record->state == NodeState::EntryUnfilled;
    if (!unread || syncExpansions_ > 0) {
        session_->OnExpanding(tree, node);
        return;
    }
    // The level is read on a thread; the node opens once it is all there.
    event.Veto();
    // Tested after the veto, so during another walk the node stays closed and the status bar says
    // what is running.
    if (walkBusy()) {
        return;
    }
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Expansion;
    job->tab = tab;
    job->node = node;
    // The job takes its own copy of the DN, which does not depend on the tree's record while the
    // thread runs.
    job->base = std::u16string(record->dn());
    job->searchOption = record->searchOption;
    startWalk(std::move(job));
}

void CTabView::finishExpansion(WalkJob& job) {
    const std::int32_t tab = job.tab;
    // Taken before the tree is filled, so the time reported is that of the read and not of the
    // painting.
    const double seconds = secondsSince(job.start);
    if (job.cancel.load()) {
        // The node stays as it was: not read, ready to be opened again.
        setStatus(fromUtf8(expansionCancelledStatus(tab, job.base, seconds)));
        return;
    }
    auto* control = static_cast<CTreeCtrl*>(pane(tab));
    KTO_STATUS failure = KTO_OK;
    {
        const wxBusyCursor busy;
        wxWindowUpdateLocker painted;
        painted.Lock(control);
        // The children go in first and the node is opened after. Its expanding event then passes
        // through onTreeExpanding under the guard instead of being vetoed a second time.
        failure = session_->FinishExpanding(*treeControl(tab), job.node, *job.level, job.failure);
        const SyncExpansions opening(syncExpansions_);
        control->Expand(WxTreeControl::toId(job.node));
    }
    if (failure < 0) {
        setStatus(fromUtf8(expansionIncompleteStatus(tab, job.base, failure)));
    } else if (job.visible) {
        // Told only if the walk's progress was on show; a quick expansion leaves the status bar as
        // it was.
        setStatus(fromUtf8(expansionReadStatus(tab, job.added, job.base, seconds)));
    }
}

void CTabView::showRefresh(std::int32_t tab, const BrowserSession::RefreshResult& result,
                           double seconds, const wxString& changes) {
    const int shownTab = tabIndex(tab);
    // Which store that was, or why it would not open, in words.
    setTabStatus(shownTab,
                 fromUtf8(refreshStatus(shownTab, BrowserSession::isListTab(tab), result, seconds,
                                        utf8(changes), utf8(storeState(shownTab)))));
    showListHints();
}

// A test with a side effect: when a walk is running, it also replaces the status bar's words. Call
// it only where the user has just asked for something.
bool CTabView::walkBusy(int inTab) {
    const WalkJob* walk = walks_.current();
    if (!walk) {
        return false;
    }
    // One walk at a time; the one running says where it is.
    setStatus(fromUtf8(walkBusyStatus(inTab, *walk)));
    return true;
}

void CTabView::startWalk(std::unique_ptr<WalkJob> job) {
    // Cleared before the start, since finishWalk copies this flag into the job as its visible
    // mark.
    walkShown_ = false;
    if (!walks_.start(std::move(job),
                      [this](std::unique_ptr<WalkJob> ended) { finishWalk(std::move(ended)); })) {
        // The start was refused and the job is gone with the move; the walk in the way is named
        // instead.
        walkBusy();
        return;
    }
    // A walk that ends at once goes in when it ends, with no progress or Stop button flashing
    // by; the timer shows them once it has taken longer.
    walkTimer_->Start(kWalkPollMilliseconds);
}

// Empties the list before the walk, unlike the other refreshes, which keep the old rows until the
// new ones are there. If the walk is cancelled the list stays empty and compareRead_ stays false.
void CTabView::refreshCompare() {
    compareListControl_->deleteAllRows();
    compareRead_ = false;
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Compare;
    job->tab = kTabCompare;
    startWalk(std::move(job));
    updateDetails();
}

void CTabView::finishCompare(WalkJob& job) {
    const double seconds = secondsSince(job.start);
    const CompareResult& compared = job.compared;
    // A comparison that ended early for a reason other than cancelling still shows the rows it
    // has; compareStatus is given the result and words how it ended.
    if (job.openFailure >= 0 && compared.end != CompareEnd::Cancelled) {
        {
            const wxBusyCursor busy;
            const wxWindowUpdateLocker painted(compareList_);
            FillCompareList(*compareListControl_, compared.rows);
        }
        compareRead_ = true;
    }
    setTabStatus(kTabCompare, fromUtf8(compareStatus(
                                  job.openFailure, job.cacheFailedToOpen, compared, seconds,
                                  utf8(storeState(kTabDirectory)), utf8(storeState(kTabLhc)))));
    showListHints();
    updateDetails();
}

void CTabView::ShowStatistics() {
    if (!hasPanes()) {
        return;
    }
    if (walkBusy()) {
        return;
    }
    int storeTab = kTabDirectory;
    std::u16string base;
    // Fills both variables when an entry is selected: the store it belongs to and its DN.
    if (!selectedEntryDn(storeTab, base)) {
        setStatus(fromUtf8(tableText(res::kStringStatisticsNoSelection)));
        return;
    }
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Statistics;
    // A cache entry's walk belongs to the cache tab. Otherwise it belongs to the tab in front,
    // which OnWalkTimer compares with the current tab before it shows progress.
    job->tab = storeTab == kTabLhc ? kTabLhc : session_->currentTab;
    job->base = std::move(base);
    startWalk(std::move(job));
}

void CTabView::finishStatistics(WalkJob& job) {
    const double seconds = secondsSince(job.start);
    const SubtreeStats& stats = job.stats;
    // Without figures the details panel keeps its text and only the status bar reports.
    // ShowDetails comes before the test of details_, as the panel may not be there until it is
    // shown.
    if (statisticsHaveFigures(job.openFailure, stats)) {
        ShowDetails(true);
        if (details_) {
            details_->setText(SubtreeStatsText(stats, job.base));
        }
    }
    // A word of the moment, of the details panel whichever tab is in front.
    setStatus(fromUtf8(statisticsStatus(job.openFailure, stats, job.base, seconds)));
    showListHints();
}

// Shows a running walk in stages: nothing while it is quick, then the Stop button and the opening
// words once, then progress on each later tick.
void CTabView::OnWalkTimer(wxTimerEvent&) {
    const WalkJob* running = walks_.current();
    if (!running) {
        walkTimer_->Stop();
        return;
    }
    const WalkJob& job = *running;
    if (job.kind == WalkJob::Kind::Search) {
        takeSearchRows(); // rows show as they are found, from the first tick on
    }
    if (!walkShown_) {
        // With ticks every 100 ms and a limit of 150 ms, the first tick normally returns here and
        // the second, near 200 ms, shows the walk.
        if (std::chrono::steady_clock::now() - job.start < kQuickWalk) {
            return;
        }
        walkShown_ = true;
        showStopButton(true);
        showListHints();
        // These two kinds do not refresh a tab, so their words go to the status bar alone; the
        // others are kept as the tab's own status.
        if (job.kind == WalkJob::Kind::Statistics || job.kind == WalkJob::Kind::Expansion) {
            setStatus(fromUtf8(walkStartedStatus(job)));
        } else {
            setTabStatus(job.tab, fromUtf8(walkStartedStatus(job)));
        }
        return;
    }
    switch (job.kind) {
    case WalkJob::Kind::List:
    case WalkJob::Kind::Compare:
    case WalkJob::Kind::Tree:
    case WalkJob::Kind::Search:
        setTabStatus(job.tab, fromUtf8(walkProgressStatus(job)));
        break;
    case WalkJob::Kind::Expansion:
    case WalkJob::Kind::Statistics:
        // A word of the moment: the tab keeps the word of its last refresh.
        if (session_->currentTab == job.tab) {
            setStatus(fromUtf8(walkProgressStatus(job)));
        }
        break;
    }
}

void CTabView::CancelWalk() {
    walks_.cancel();
}

void CTabView::FinishWalk() {
    walks_.finishNow();
}

void CTabView::StopWalk() {
    // The cancel comes first, so the walk is already told to stop when finishNow ends it.
    walks_.cancel();
    walks_.finishNow();
}

// The one place where ended walks arrive, cancelled ones included. It takes down the timer and the
// Stop button before the results go in.
void CTabView::finishWalk(std::unique_ptr<WalkJob> job) {
    walkTimer_->Stop();
    // Copied before the flag is cleared, because finishExpansion reads it to decide whether to
    // speak.
    job->visible = walkShown_;
    walkShown_ = false;
    showStopButton(false);
    // These three are copied out because the job is moved away below and can no longer be read
    // after that.
    const WalkJob::Kind kind = job->kind;
    const std::int32_t tab = job->tab;
    const std::uint64_t damaged = job->damagedRows;
    putInWhatWasRead(std::move(job));
    // Appended after the results are in, since putting them in writes the status these words are
    // added to.
    if (damaged > 0) {
        // What the pane lacks is said with what it shows.
        const wxString skipped = fromUtf8(damagedRowsText(damaged));
        if (kind == WalkJob::Kind::Statistics || kind == WalkJob::Kind::Expansion) {
            setStatus(statusText() + skipped);
        } else {
            setTabStatus(tab, tabStatus_[tabIndex(tab)] + skipped);
        }
    }
}

// Hands each kind to its finishing method. A list has none: its case leaves the switch and is
// finished below.
void CTabView::putInWhatWasRead(std::unique_ptr<WalkJob> job) {
    switch (job->kind) {
    case WalkJob::Kind::List:
        break;
    case WalkJob::Kind::Compare:
        finishCompare(*job);
        return;
    case WalkJob::Kind::Statistics:
        finishStatistics(*job);
        return;
    case WalkJob::Kind::Tree:
        finishTree(*job);
        return;
    case WalkJob::Kind::Expansion:
        finishExpansion(*job);
        return;
    case WalkJob::Kind::Search:
        finishSearch(*job);
        return;
    }
    BrowserSession::RefreshResult result;
    {
        const wxBusyCursor busy;
        wxWindowUpdateLocker painted;
        if (wxWindow* shown = pane(job->tab)) {
            painted.Lock(shown);
        }
        // The new rows must be in before the marks and the old place are set, as both apply to
        // rows now in the list.
        result = session_->FinishListRefresh(job->tab, std::move(job->result));
        if (!result.cancelled) {
            WxListControl& rows = *listControl(job->tab);
            rows.markRows(std::move(job->changes.added));
            rows.restorePlace(job->selected, job->top);
        }
    }
    wxString changes;
    if (job->compare && !result.cancelled) {
        // The added rows are counted from the marks in the list, the vanished ones from the walk's
        // own count.
        changes = fromUtf8(changesText(listControl(job->tab)->markedCount(), job->changes.gone));
    }
    showRefresh(job->tab, result, secondsSince(job->start), changes);
}

void CTabView::showStopButton(bool show) {
    if (!stopButton_) {
        return;
    }
    // Placed just before it appears, because OnStatusBarSize does not move a hidden button and the
    // bar may have changed size meanwhile.
    if (show) {
        auto* bar = static_cast<wxStatusBar*>(stopButton_->GetParent());
        wxRect field;
        if (bar->GetFieldRect(0, field)) {
            const wxSize size = stopButton_->GetBestSize();
            const int height = std::min(size.y, field.height);
            stopButton_->SetSize(field.GetRight() - size.x, field.y + (field.height - height) / 2,
                                 size.x, height);
        }
    }
    stopButton_->Show(show);
}

void CTabView::OnRefresh(wxCommandEvent&) {
    RefreshCurrentTab();
}

void CTabView::OnMainTreeExpanding(wxTreeEvent& event) {
    onTreeExpanding(kTabDirectory, event);
}

void CTabView::OnCacheTreeExpanding(wxTreeEvent& event) {
    onTreeExpanding(kTabLhc, event);
}

void CTabView::OnStatistics(wxCommandEvent&) {
    ShowStatistics();
}

void CTabView::OnUpdateStatistics(wxUpdateUIEvent& event) {
    // Enabled even with nothing selected; ShowStatistics then answers with a sentence saying so.
    event.Enable(hasPanes());
}

} // namespace tarnel
