// The view's long walks: their start, their progress in the status bar, and what each puts in
// the panes when it ends.
#include "CTabView.h"
#include "TabViewShared.h"

#include "CompareDetails.h"
#include "DetailsPanel.h"
#include "KtoValue.h"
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

void CTabView::RefreshCurrentTab() {
    if (!hasPanes()) {
        return;
    }
    const std::int32_t tab = session_->currentTab;
    if (tab == kTabSearch) {
        RunSearch(); // the search again, as it stands
        return;
    }
    if (walkBusy(wxString::Format("%s: ", kTabNames[tabIndex(tab)]))) {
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
    job->selected = rows.selectedDns();
    job->top = rows.topDn();
    const BrowserSession::RefreshResult& last = session_->lastRefresh(tab);
    job->compare = last.connected && !last.cancelled;
    if (job->compare) {
        job->before = DnDigests(rows);
    }
    if (!session_->BeginListRefresh()) {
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
    job->place = RememberPlace(
        tree, [control](TreeItem item) { return control->IsExpanded(WxTreeControl::toId(item)); });
    treeChanges_.clear();
    if (!session_->BeginTreeRefresh(tab)) {
        showRefresh(tab, session_->lastRefresh(tab), secondsSince(job->start));
        return;
    }
    job->searchOption = session_->searchOptionOf(tab);
    startWalk(std::move(job));
}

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
            const SyncExpansions reading(syncExpansions_);
            const PlaceChanges changes =
                RestorePlace(tree, directoryOf(tab), job.place, [control](TreeItem node) {
                    control->Expand(WxTreeControl::toId(node));
                });
            if (job.compare) {
                for (const TreeItem item : changes.added) {
                    control->SetItemBold(WxTreeControl::toId(item));
                }
                treeChanges_.Printf(", %zu new, %zu gone", changes.added.size(), changes.gone);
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
    if (walkBusy()) {
        return;
    }
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Expansion;
    job->tab = tab;
    job->node = node;
    job->base = std::u16string(record->dn());
    job->searchOption = record->searchOption;
    startWalk(std::move(job));
}

void CTabView::finishExpansion(WalkJob& job) {
    const std::int32_t tab = job.tab;
    const double seconds = secondsSince(job.start);
    const wxString where = toWxShown(job.base);
    if (job.cancel.load()) {
        // The node stays as it was: not read, ready to be opened again.
        setStatus(wxString::Format("%s: opening %s cancelled after %.1f s", kTabNames[tab], where,
                                   seconds));
        return;
    }
    auto* control = static_cast<CTreeCtrl*>(pane(tab));
    KTO_STATUS failure = KTO_OK;
    {
        const wxBusyCursor busy;
        wxWindowUpdateLocker painted;
        painted.Lock(control);
        failure = session_->FinishExpanding(*treeControl(tab), job.node, *job.level, job.failure);
        const SyncExpansions opening(syncExpansions_);
        control->Expand(WxTreeControl::toId(job.node));
    }
    if (failure < 0) {
        setStatus(wxString::Format("%s: %s opened; incomplete: %s", kTabNames[tab], where,
                                   wxString(kto::statusText(failure).data())));
    } else if (job.visible) {
        setStatus(wxString::Format("%s: %zu entries below %s read in %.1f s", kTabNames[tab],
                                   job.added, where, seconds));
    }
}

void CTabView::showRefresh(std::int32_t tab, const BrowserSession::RefreshResult& result,
                           double seconds, const wxString& changes) {
    const int shownTab = tabIndex(tab);
    const bool list = BrowserSession::isListTab(tab);
    wxString status;
    if (!result.connected) {
        status = wxString::Format("%s: the data source could not be opened", kTabNames[shownTab]);
    } else if (result.cancelled) {
        status = wxString::Format("%s: cancelled after %.1f s", kTabNames[shownTab], seconds);
    } else {
        status = wxString::Format("%s: %zu %s added%s in %.1f s", kTabNames[shownTab], result.added,
                                  list ? "rows" : "entries", changes, seconds);
        if (result.failure < 0) {
            status << "; incomplete: " << wxString(kto::statusText(result.failure).data());
        }
    }
    // Which store that was, or why it would not open, in words.
    status << " (" << storeState(shownTab) << ")";
    setTabStatus(shownTab, status);
    showListHints();
}

wxString CTabView::walkName(const WalkJob& job) {
    switch (job.kind) {
    case WalkJob::Kind::Statistics:
        return "Statistics";
    case WalkJob::Kind::Expansion:
        return toWxShown(job.base);
    default:
        return kTabNames[tabIndex(job.tab)];
    }
}

bool CTabView::walkBusy(const wxString& prefix) {
    const WalkJob* walk = walks_.current();
    if (!walk) {
        return false;
    }
    // One walk at a time; the one running says where it is.
    setStatus(wxString::Format("%s%s is still being read; Esc stops it", prefix, walkName(*walk)));
    return true;
}

void CTabView::startWalk(std::unique_ptr<WalkJob> job) {
    walkShown_ = false;
    if (!walks_.start(std::move(job),
                      [this](std::unique_ptr<WalkJob> ended) { finishWalk(std::move(ended)); })) {
        walkBusy();
        return;
    }
    // A walk that ends at once goes in when it ends, with no progress or Stop button flashing
    // by; the timer shows them once it has taken longer.
    walkTimer_->Start(kWalkPollMilliseconds);
}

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
    wxString status;
    if (job.openFailure < 0) {
        status.Printf("Compare: the %s could not be opened: %s",
                      job.cacheFailedToOpen ? "local host cache" : "main store",
                      wxString(kto::statusText(job.openFailure).data()));
    } else if (compared.end == CompareEnd::Cancelled) {
        status.Printf("Compare: cancelled after %.1f s", seconds);
    } else {
        {
            const wxBusyCursor busy;
            const wxWindowUpdateLocker painted(compareList_);
            FillCompareList(*compareListControl_, compared.rows);
        }
        compareRead_ = true;
        status.Printf("Compare: %zu differences, %zu entries read in %.1f s", compared.rows.size(),
                      compared.entriesRead, seconds);
        if (compared.end == CompareEnd::Failed) {
            // The rows found before the failure stay, said to be a part only.
            status << "; incomplete: " << (compared.failedInCache ? "cache: " : "main store: ")
                   << wxString(kto::statusText(compared.status).data());
        }
    }
    status << " (" << storeState(kTabDirectory) << " against " << storeState(kTabLhc) << ")";
    setTabStatus(kTabCompare, status);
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
    if (!selectedEntryDn(storeTab, base)) {
        setStatus("Statistics: select an entry first");
        return;
    }
    auto job = std::make_unique<WalkJob>();
    job->kind = WalkJob::Kind::Statistics;
    job->tab = storeTab == kTabLhc ? kTabLhc : session_->currentTab;
    job->base = std::move(base);
    startWalk(std::move(job));
}

void CTabView::finishStatistics(WalkJob& job) {
    const double seconds = secondsSince(job.start);
    const wxString where = job.base.empty() ? wxString("the whole store") : toWxShown(job.base);
    const SubtreeStats& stats = job.stats;
    wxString status;
    if (job.openFailure < 0) {
        status.Printf("Statistics: the store could not be opened: %s",
                      wxString(kto::statusText(job.openFailure).data()));
    } else if (stats.end == CompareEnd::Cancelled) {
        status.Printf("Statistics of %s: cancelled after %.1f s", where, seconds);
    } else if (stats.end == CompareEnd::Failed && stats.entries == 0) {
        status.Printf("Statistics of %s: %s", where,
                      wxString(kto::statusText(stats.status).data()));
    } else {
        ShowDetails(true);
        if (details_) {
            details_->setText(SubtreeStatsText(stats, job.base));
        }
        status.Printf("Statistics of %s: %llu entries in %.1f s", where,
                      static_cast<unsigned long long>(stats.entries), seconds);
        if (stats.end == CompareEnd::Failed) {
            status << "; incomplete: " << wxString(kto::statusText(stats.status).data());
        }
    }
    setStatus(status); // a word of the moment, of the details panel whichever tab is in front
    showListHints();
}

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
        if (std::chrono::steady_clock::now() - job.start < kQuickWalk) {
            return;
        }
        walkShown_ = true;
        showStopButton(true);
        showListHints();
        if (job.kind == WalkJob::Kind::Statistics || job.kind == WalkJob::Kind::Expansion) {
            setStatus(wxString::Format("%s: reading (Esc stops)", walkName(job)));
        } else {
            setTabStatus(job.tab,
                         wxString::Format("%s: reading (Esc stops)", kTabNames[tabIndex(job.tab)]));
        }
        return;
    }
    const char* doing = job.cancel ? "stopping;" : "reading:";
    const auto entries = static_cast<unsigned long long>(job.entries.load());
    switch (job.kind) {
    case WalkJob::Kind::List:
        setTabStatus(job.tab, wxString::Format("%s: %s %llu entries read, %zu rows so far (Esc "
                                               "stops)",
                                               kTabNames[tabIndex(job.tab)], doing, entries,
                                               job.rows.load()));
        break;
    case WalkJob::Kind::Compare:
        setTabStatus(job.tab, wxString::Format("Compare: %s %llu entries of both stores read (Esc "
                                               "stops)",
                                               doing, entries));
        break;
    case WalkJob::Kind::Tree:
        setTabStatus(job.tab, wxString::Format("%s: %s %llu entries read (Esc stops)",
                                               kTabNames[tabIndex(job.tab)], doing, entries));
        break;
    case WalkJob::Kind::Expansion:
        if (session_->currentTab == job.tab) {
            setStatus(wxString::Format("%s: opening %s: %s %llu entries read (Esc stops)",
                                       kTabNames[tabIndex(job.tab)], toWxShown(job.base), doing,
                                       entries));
        }
        break;
    case WalkJob::Kind::Search:
        setTabStatus(job.tab, wxString::Format(res::LoadString(res::kStringSearchReading), doing,
                                               entries, job.rows.load()));
        break;
    case WalkJob::Kind::Statistics:
        // A word of the moment: the tab keeps the word of its last refresh.
        if (session_->currentTab == job.tab) {
            setStatus(wxString::Format("Statistics of %s: %s %llu entries read (Esc stops)",
                                       job.base.empty() ? wxString("the whole store")
                                                        : toWxShown(job.base),
                                       doing, entries));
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
    walks_.cancel();
    walks_.finishNow();
}

void CTabView::finishWalk(std::unique_ptr<WalkJob> job) {
    walkTimer_->Stop();
    job->visible = walkShown_;
    walkShown_ = false;
    showStopButton(false);
    const WalkJob::Kind kind = job->kind;
    const std::int32_t tab = job->tab;
    const std::uint64_t damaged = job->damagedRows;
    putInWhatWasRead(std::move(job));
    if (damaged > 0) {
        // What the pane lacks is said with what it shows.
        const wxString skipped = wxString::Format(res::LoadString(res::kStringDamagedRowsSkipped),
                                                  static_cast<unsigned long long>(damaged));
        if (kind == WalkJob::Kind::Statistics || kind == WalkJob::Kind::Expansion) {
            setStatus(statusText() + skipped);
        } else {
            setTabStatus(tab, tabStatus_[tabIndex(tab)] + skipped);
        }
    }
}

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
        result = session_->FinishListRefresh(job->tab, std::move(job->result));
        if (!result.cancelled) {
            WxListControl& rows = *listControl(job->tab);
            rows.markRows(std::move(job->changes.added));
            rows.restorePlace(job->selected, job->top);
        }
    }
    wxString changes;
    if (job->compare && !result.cancelled) {
        changes.Printf(", %zu new, %zu gone", listControl(job->tab)->markedCount(),
                       job->changes.gone);
    }
    showRefresh(job->tab, result, secondsSince(job->start), changes);
}

void CTabView::showStopButton(bool show) {
    if (!stopButton_) {
        return;
    }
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
    event.Enable(hasPanes());
}

} // namespace tarnel
