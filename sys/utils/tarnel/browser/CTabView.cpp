#include "CTabView.h"

#include "CompareDetails.h"
#include "DetailsPanel.h"
#include "FindBar.h"
#include "Icons.h"
#include "KtoNames.h"
#include "KtoValue.h"
#include "LevelFacts.h"
#include "MemoryTreeControl.h"
#include "NodeDetails.h"
#include "PaneExport.h"
#include "ResourceIds.h"
#include "StoreCompare.h"
#include "Strings.h"
#include "SubtreeStats.h"
#include "TreePlace.h"
#include "TreeSearch.h"
#include "WalkJob.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>
#include <wx/wupdlock.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <unordered_set>

namespace tarnel {

wxIMPLEMENT_DYNAMIC_CLASS(CTabView, wxView);

// The main frame hands the view every event that reaches it: its commands, and the notifications
// of the form's controls, which rise through the form to the frame. Each arrives here once.
wxBEGIN_EVENT_TABLE(CTabView, wxView)
    EVT_NOTEBOOK_PAGE_CHANGED(res::kTabStrip, CTabView::OnTabChanged)
    EVT_MENU(res::kCommandRefresh, CTabView::OnRefresh)
    EVT_TREE_ITEM_EXPANDING(res::kMainTree, CTabView::OnMainTreeExpanding)
    EVT_TREE_ITEM_COLLAPSING(res::kMainTree, CTabView::OnMainTreeExpanding)
    EVT_TREE_ITEM_EXPANDING(res::kCacheTree, CTabView::OnCacheTreeExpanding)
    EVT_TREE_ITEM_COLLAPSING(res::kCacheTree, CTabView::OnCacheTreeExpanding)
    EVT_MENU(res::kCommandCopy, CTabView::OnCopy)
    EVT_MENU(res::kCommandCopyDn, CTabView::OnCopyDn)
    EVT_MENU(res::kCommandCopyValueHex, CTabView::OnCopyValueHex)
    EVT_MENU(res::kCommandFind, CTabView::OnFind)
    EVT_MENU(res::kCommandFindNext, CTabView::OnFindNext)
    EVT_MENU(res::kCommandFindPrevious, CTabView::OnFindPrevious)
    EVT_MENU(res::kCommandCloseFind, CTabView::OnCloseFind)
    EVT_MENU(res::kCommandGoToDn, CTabView::OnGoToDn)
    EVT_MENU(res::kCommandExportPane, CTabView::OnExportPane)
    EVT_MENU(res::kCommandOpenStore, CTabView::OnOpenStore)
    EVT_MENU(res::kCommandOpenCacheStore, CTabView::OnOpenStore)
    EVT_MENU(res::kCommandExpandAllBelow, CTabView::OnExpandAllBelow)
    EVT_MENU(res::kCommandDetails, CTabView::OnToggleDetails)
    EVT_UPDATE_UI(res::kCommandDetails, CTabView::OnUpdateDetails)
    EVT_UPDATE_UI(res::kCommandCopyValueHex, CTabView::OnUpdateCopyValueHex)
    EVT_TREE_SEL_CHANGED(res::kMainTree, CTabView::OnTreeSelChanged)
    EVT_TREE_SEL_CHANGED(res::kCacheTree, CTabView::OnTreeSelChanged)
    EVT_TREE_ITEM_MENU(res::kMainTree, CTabView::OnTreeMenu)
    EVT_TREE_ITEM_MENU(res::kCacheTree, CTabView::OnTreeMenu)
    EVT_LIST_ITEM_SELECTED(res::kContextList, CTabView::OnListSelected)
    EVT_LIST_ITEM_SELECTED(res::kUidList, CTabView::OnListSelected)
    EVT_LIST_ITEM_ACTIVATED(res::kContextList, CTabView::OnListActivated)
    EVT_LIST_ITEM_ACTIVATED(res::kUidList, CTabView::OnListActivated)
    EVT_LIST_COL_CLICK(res::kContextList, CTabView::OnListColumnClick)
    EVT_LIST_COL_CLICK(res::kUidList, CTabView::OnListColumnClick)
    EVT_LIST_ITEM_RIGHT_CLICK(res::kContextList, CTabView::OnListRightClick)
    EVT_LIST_ITEM_RIGHT_CLICK(res::kUidList, CTabView::OnListRightClick)
    EVT_LIST_ITEM_SELECTED(res::kCompareList, CTabView::OnListSelected)
    EVT_LIST_ITEM_ACTIVATED(res::kCompareList, CTabView::OnListActivated)
    EVT_LIST_COL_CLICK(res::kCompareList, CTabView::OnListColumnClick)
    EVT_LIST_ITEM_RIGHT_CLICK(res::kCompareList, CTabView::OnListRightClick)
    EVT_MENU(res::kCommandStatistics, CTabView::OnStatistics)
    EVT_UPDATE_UI(res::kCommandStatistics, CTabView::OnUpdateStatistics)
wxEND_EVENT_TABLE()

namespace {

// The height of the strip's header where the toolkit cannot say.
constexpr int kDefaultHeaderHeight = 22;

// The image list's pictures, by index.
constexpr int kImageIcons[] = {res::kIconPlaceholder, res::kIconValue,  res::kIconEntry,
                               res::kIconAttribute,   res::kIconTree,   res::kIconLockedEntry,
                               res::kIconConsole,     res::kIconSearch, res::kIconFlaggedAttribute};
static_assert(std::size(kImageIcons) == kImageFlaggedAttribute + 1);

constexpr const char* kTabNames[] = {"Directory", "LHC", "ContextIds", "UIDs", "Compare"};

int tabIndex(int tab) {
    return tab >= kTabDirectory && tab <= kTabCompare ? tab : kTabUids;
}

// Until a list has been read whole, it says in itself how to fill it.
const char* const kListHints[] = {"", "", "Press F5 to list the context nodes",
                                  "Press F5 to list the unique identifiers",
                                  "Press F5 to compare the local host cache with the main store"};

// How often a running walk's progress is shown, and its end looked for.
constexpr int kWalkPollMilliseconds = 100;
// How long the window waits for a walk before it shows the walk's progress instead.
constexpr std::chrono::milliseconds kQuickWalk{150};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// While set, an expansion reads its level at once, on the window thread: for the window's own
// expansions (going to a DN, opening the tree again where it was), which read on.
class CTabView::SyncExpansions {
public:
    explicit SyncExpansions(int& depth) : depth_(depth) { ++depth_; }
    ~SyncExpansions() { --depth_; }
    SyncExpansions(const SyncExpansions&) = delete;
    SyncExpansions& operator=(const SyncExpansions&) = delete;

private:
    int& depth_;
};

CTabView::CTabView() {
    hooks_.message = [this](std::u16string_view text) {
        wxMessageBox(toWxShown(text), wxTheApp->GetAppDisplayName(), wxOK, form_);
    };
    hooks_.trace = [](std::u16string_view line) { wxLogDebug("%s", toWx(line)); };
}

CTabView::~CTabView() {
    letWalkGo();
    walkTimer_.reset();
    if (hasPanes()) {
        // A view that goes without its frame's close (the program's end) still gives back every
        // record before the controls that hold them go.
        session_->ClearAll();
    }
    session_.reset(); // closes whichever connections are open
    mainTreeControl_.reset();
    cacheTreeControl_.reset();
    contextListControl_.reset();
    uidListControl_.reset();
    compareListControl_.reset();
    if (form_) {
        if (findBar_) {
            findBar_->GetContainingSizer()->Detach(findBar_);
            findBar_->Destroy();
        }
        if (details_) {
            if (splitter_->IsSplit()) {
                splitter_->Unsplit(details_);
            }
            details_->Destroy();
        }
        if (stopButton_) {
            stopButton_->Destroy();
        }
        form_->Unbind(wxEVT_DESTROY, &CTabView::OnFormDestroy, this);
        form_->Destroy(); // and with it the controls, before the image list they show
    }
    imageList_.reset();
}

bool CTabView::OnCreate(wxDocument* doc, long flags) {
    if (auto* source = dynamic_cast<TopLevelSource*>(wxTheApp)) {
        topLevelRead_ = source->takeTopLevelRead();
    }
    if (!wxView::OnCreate(doc, flags)) {
        return false;
    }
    auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    if (frame == nullptr) {
        return false;
    }
    splitter_ = wxDynamicCast(frame->FindWindow(res::kFormSplitter), wxSplitterWindow);
    createForm(splitter_ ? static_cast<wxWindow*>(splitter_) : frame);

    // Binding, in the order 1004, 1011, 1000, 1013, 1003.
    mainTreeControl_ = std::make_unique<WxTreeControl>(*mainTree_);
    cacheTreeControl_ = std::make_unique<WxTreeControl>(*cacheTree_);
    contextListControl_ = std::make_unique<WxListControl>(*contextList_);
    uidListControl_ = std::make_unique<WxListControl>(*uidList_);
    compareListControl_ = std::make_unique<WxListControl>(*compareList_);
    session_ = std::make_unique<BrowserSession>(
        BrowserPanes{*mainTreeControl_, *cacheTreeControl_, *contextListControl_, *uidListControl_},
        hooks_);
    // A size event does not rise to the frame, so the form's own comes here directly.
    form_->Bind(wxEVT_SIZE, &CTabView::OnFormSize, this);
    form_->Bind(wxEVT_DESTROY, &CTabView::OnFormDestroy, this);
    // Keys meant for the window whichever pane has them; they rise from the panes to the form.
    form_->Bind(wxEVT_CHAR_HOOK, &CTabView::OnCharHook, this);
    walkTimer_ = std::make_unique<wxTimer>();
    walkTimer_->Bind(wxEVT_TIMER, &CTabView::OnWalkTimer, this);
    createSurroundings(frame);

    OnInitialUpdate();
    return true;
}

void CTabView::createForm(wxWindow* parent) {
    // Form 102 and its controls, in template order. Where the controls stand does not matter,
    // as LayoutPanes places them; the lists start hidden.
    // Made at the frame's size, not the toolkit's tiny default: a window manager may have the
    // strip drawn before the first layout, and GTK complains of a strip with no room for its
    // header.
    const wxSize start = parent->GetClientSize();
    form_ = new wxPanel(parent, res::kTabViewForm, wxDefaultPosition, start);
    tabStrip_ = new wxNotebook(form_, res::kTabStrip, wxDefaultPosition, start);
    mainTree_ = new CTreeCtrl(form_, res::kMainTree);
    cacheTree_ = new CTreeCtrl(form_, res::kCacheTree);
    contextList_ = new CListCtrl(form_, res::kContextList);
    uidList_ = new CListCtrl(form_, res::kUidList);
    compareList_ = new CListCtrl(form_, res::kCompareList);
    contextList_->Hide();
    uidList_->Hide();
    compareList_->Hide();
}

void CTabView::createSurroundings(wxWindow* frame) {
    if (auto* withBar = wxDynamicCast(frame, wxFrame); withBar && withBar->GetStatusBar()) {
        stopButton_ = new wxButton(withBar->GetStatusBar(), wxID_STOP, "Stop", wxDefaultPosition,
                                   wxDefaultSize, wxBU_EXACTFIT);
        stopButton_->Hide();
        stopButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelWalk(); });
    }
    if (splitter_ == nullptr) {
        return;
    }
    splitter_->Initialize(form_);
    details_ = new CDetailsPanel(splitter_, res::kDetailsPanel);
    details_->Hide();
    if (wxSizer* below = frame->GetSizer()) {
        findBar_ = new CFindBar(frame, res::kFindBar);
        findBar_->Hide();
        below->Add(findBar_, 0, wxEXPAND);
        findBar_->changed = [this](const wxString& text) { onFindChanged(text); };
        findBar_->next = [this] { FindStep(false); };
        findBar_->previous = [this] { FindStep(true); };
        findBar_->closed = [this] { CloseFind(); };
    }
}

void CTabView::OnInitialUpdate() {
    for (int tab = kTabDirectory; tab <= kTabCompare; ++tab) {
        pane(tab)->Hide();
    }
    BuildImageList();
    InsertTabs();
    const wxSize size = form_->GetClientSize();
    LayoutPanes(size.x, size.y);
    SelectTab();
    session_->InitialConnect(topLevelRead_.get());
    topLevelRead_.reset();
    contextList_->AppendColumn("ContextId", wxLIST_FORMAT_LEFT, 100);
    contextList_->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 500);
    uidList_->AppendColumn("UID", wxLIST_FORMAT_LEFT, 200);
    uidList_->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 500);
    // Both columns in sight beside the details panel.
    compareList_->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 320);
    compareList_->AppendColumn("Difference", wxLIST_FORMAT_LEFT, 160);
    showListHints();
}

void CTabView::showListHints() {
    for (const int tab : {kTabContextIds, kTabUids, kTabCompare}) {
        const BrowserSession::RefreshResult& last = session_->lastRefresh(tab);
        const bool read = tab == kTabCompare ? compareRead_ : last.connected && !last.cancelled;
        const bool walking = walk_ && walk_->tab == tab && walk_->kind != WalkJob::Kind::Statistics;
        static_cast<CListCtrl*>(pane(tab))->setEmptyText(
            read || walking ? wxString() : wxString(kListHints[tab]));
    }
}

void CTabView::BuildImageList() {
    imageList_ = std::make_unique<wxImageList>(16, 16, true, 0);
    for (const int icon : kImageIcons) {
        imageList_->Add(res::LoadIconBitmap(icon, 16));
    }
    for (CTreeCtrl* tree : {mainTree_, cacheTree_}) {
        tree->SetIndent(10);
        tree->SetImageList(imageList_.get());
    }
    tabStrip_->SetImageList(imageList_.get());
}

void CTabView::InsertTabs() {
    // The strip only shows tabs: its pages stay empty, and the panes lie over them.
    struct Tab {
        const char* text;
        int image;
    };
    const Tab tabs[] = {{"Directory", kImageTree},
                        {"LHC", kImageTree},
                        {"ContextIds", -1},
                        {"UIDs", -1},
                        {"Compare", -1}};
    for (const Tab& tab : tabs) {
        tabStrip_->AddPage(new wxPanel(tabStrip_), tab.text, false, tab.image);
    }
}

wxWindow* CTabView::pane(int tab) const {
    switch (tab) {
    case kTabDirectory:
        return mainTree_;
    case kTabLhc:
        return cacheTree_;
    case kTabContextIds:
        return contextList_;
    case kTabUids:
        return uidList_;
    case kTabCompare:
        return compareList_;
    default:
        return nullptr;
    }
}

void CTabView::SelectTab() {
    const int selection = tabStrip_->GetSelection();
    for (int tab = kTabDirectory; tab <= kTabCompare; ++tab) {
        pane(tab)->Hide();
    }
    session_->currentTab = selection;
    if (wxWindow* shown = pane(selection)) {
        shown->Show();
        shown->Raise();
        // The keyboard goes to the pane, whether the key or a click on the strip switched; a
        // click's strip takes the focus after this, so the pane takes it back once it is done.
        shown->SetFocus();
        form_->CallAfter([shown] {
            if (shown->IsShown()) {
                shown->SetFocus();
            }
        });
    }
    updateDetails();
    if (findBarShown()) {
        showFindInfo();
    }
    if (selection >= kTabDirectory && selection <= kTabCompare) {
        // Each tab keeps its own word; a tab not refreshed yet says which store it reads.
        const wxString& status = tabStatus_[selection];
        wxString hint = kListHints[selection];
        if (!hint.empty()) {
            hint[0] = wxTolower(hint[0]); // "ContextIds: press F5 ..."
        }
        hint = wxString(kTabNames[selection]) + ": " + hint;
        setStatus(!status.empty()            ? status
                  : selection == kTabCompare ? hint + " (" + storeState(kTabDirectory) +
                                                   " against " + storeState(kTabLhc) + ")"
                  : selection >= kTabContextIds ? hint + " (" + storeState(selection) + ")"
                                                : res::LoadString(res::kStringReady));
    }
}

int CTabView::tabHeaderHeight() const {
    // What the strip needs beyond an empty page: its header, on this platform.
    const int header = tabStrip_ ? tabStrip_->CalcSizeFromPage(wxSize(0, 0)).y : 0;
    return header > 0 ? header : kDefaultHeaderHeight;
}

void CTabView::LayoutPanes(int width, int height) {
    // A window manager may size the frame to almost nothing while it maps it; a strip given less
    // room than its header draws with GTK's complaints, and keeps the size it had instead.
    const wxSize least = tabStrip_ ? tabStrip_->CalcSizeFromPage(wxSize(1, 1)) : wxSize();
    if (width < least.x || height < least.y) {
        return;
    }
    if (tabStrip_) {
        tabStrip_->SetSize(0, 0, width, height);
        tabStrip_->Refresh();
    }
    const int header = tabHeaderHeight();
    for (int tab = kTabDirectory; tab <= kTabCompare; ++tab) {
        if (wxWindow* window = pane(tab)) {
            window->SetSize(0, header, width, std::max(0, height - header));
            window->Refresh();
        }
    }
}

void CTabView::OnFormSize(wxSizeEvent& event) {
    event.Skip(); // the form's own size handling first
    const wxSize size = form_->GetClientSize();
    LayoutPanes(size.x, size.y);
}

void CTabView::OnFormDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != form_) {
        return;
    }
    // The frame, and the form with it, went before the view: the controls still stand, so the
    // records go back now, and nothing is left pointing at a window.
    letWalkGo();
    stopButton_ = nullptr;
    session_->ClearAll();
    mainTreeControl_.reset();
    cacheTreeControl_.reset();
    contextListControl_.reset();
    uidListControl_.reset();
    compareListControl_.reset();
    form_ = nullptr;
    splitter_ = nullptr;
    details_ = nullptr;
    findBar_ = nullptr;
    tabStrip_ = nullptr;
    mainTree_ = cacheTree_ = nullptr;
    contextList_ = uidList_ = compareList_ = nullptr;
}

void CTabView::OnTabChanged(wxBookCtrlEvent& event) {
    event.Skip();
    SelectTab();
}

void CTabView::setStatus(const wxString& text) const {
    if (auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame)) {
        frame->SetStatusText(text, 0);
    }
}

void CTabView::setTabStatus(int tab, const wxString& text) {
    tabStatus_[tabIndex(tab)] = text;
    if (session_ && tabIndex(session_->currentTab) == tabIndex(tab)) {
        setStatus(text);
    }
}

void CTabView::RefreshCurrentTab() {
    if (!hasPanes()) {
        return;
    }
    const std::int32_t tab = session_->currentTab;
    if (walk_) {
        // One walk at a time; the one running says where it is.
        setStatus(wxString::Format("%s: %s is still being read; Esc stops it",
                                   kTabNames[tabIndex(tab)], walkName(*walk_)));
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
    if (walk_) {
        setStatus(wxString::Format("%s is still being read; Esc stops it", walkName(*walk_)));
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

void CTabView::startWalk(std::unique_ptr<WalkJob> started) {
    walk_ = std::move(started);
    const std::int32_t tab = walk_->tab;
    WalkJob* job = walk_.get();
    job->thread = std::thread([job] { job->run(); });
    // A walk that ends at once goes in at once, with no progress or Stop button flashing by.
    const auto quick = std::chrono::steady_clock::now() + kQuickWalk;
    while (!job->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < quick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (job->done.load(std::memory_order_acquire)) {
        FinishWalk();
        return;
    }
    job->visible = true;
    walkTimer_->Start(kWalkPollMilliseconds);
    showStopButton(true);
    showListHints();
    if (job->kind == WalkJob::Kind::Statistics || job->kind == WalkJob::Kind::Expansion) {
        setStatus(wxString::Format("%s: reading (Esc stops)", walkName(*job)));
    } else {
        setTabStatus(tab, wxString::Format("%s: reading (Esc stops)", kTabNames[tabIndex(tab)]));
    }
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

void CTabView::ShowStatistics() {
    if (!hasPanes()) {
        return;
    }
    if (walk_) {
        setStatus(wxString::Format("%s is still being read; Esc stops it", walkName(*walk_)));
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
    if (!walk_) {
        walkTimer_->Stop();
        return;
    }
    if (walk_->done.load(std::memory_order_acquire)) {
        FinishWalk();
        return;
    }
    const WalkJob& job = *walk_;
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
    if (walk_) {
        walk_->cancel = true;
    }
}

void CTabView::FinishWalk() {
    if (!walk_) {
        return;
    }
    walkTimer_->Stop();
    walk_->thread.join();
    const std::unique_ptr<WalkJob> job = std::move(walk_);
    showStopButton(false);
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

void CTabView::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && walk_) {
        CancelWalk();
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && session_ &&
        session_->currentTab == kTabCompare &&
        (event.GetModifiers() & ~wxMOD_SHIFT) == wxMOD_NONE) {
        // Enter shows the entry in the Directory tree, Shift+Enter in the LHC tree; the list's
        // own activation does not say which keys were down.
        const std::vector<int> rows = compareListControl_->selectedRows();
        if (!rows.empty()) {
            activateDifference(rows.front(), event.ShiftDown());
            return;
        }
    }
    if (event.GetModifiers() == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_PAGEUP) &&
        tabStrip_) {
        tabStrip_->AdvanceSelection(key == WXK_PAGEDOWN); // as a click on the tab does
        return;
    }
    event.Skip();
}

wxString CTabView::storeState(int tab) const {
    const char16_t* source = tab == kTabLhc ? kto::names::kLocalHostCache : nullptr;
    KTO_DataSourceState state;
    if (KTO_GetDataSourceState(source, state) != KTO_OK || state.location.empty()) {
        return state.file.empty() ? wxString("no data-source file")
                                  : wxString::Format("no location in %s", state.file);
    }
    wxString where = wxString::FromUTF8(state.location);
    where.StartsWith("sqlite:", &where);
    if (state.lastOpen < 0) {
        return wxString::Format("%s: %s", where, wxString(kto::statusText(state.lastOpen).data()));
    }
    return where;
}

wxString CTabView::StatusOf(int tab) const {
    if (tab < kTabDirectory || tab > kTabCompare) {
        return {};
    }
    return tabStatus_[tab];
}

bool CTabView::OpenStore(const wxString& path, bool cache) {
    if (!hasPanes()) {
        return false;
    }
    if (walk_ && (!cache || walk_->kind != WalkJob::Kind::List)) {
        CancelWalk(); // it reads the store about to be replaced
        FinishWalk();
    }
    const std::string location = "sqlite:" + std::string(path.utf8_str());
    if (KTO_SetDataSourceLocation(cache ? kto::names::kLocalHostCache : nullptr,
                                  location.c_str()) != KTO_OK) {
        setStatus(wxString::Format("Not a store file name: %s", path));
        return false;
    }
    if (!cache) {
        session_->ClearLists(); // their rows came from the store read before
        showListHints();
        for (const int tab : {kTabContextIds, kTabUids}) {
            tabStatus_[tab].clear();
        }
    }
    // Its rows came from the two stores read before.
    compareListControl_->deleteAllRows();
    compareRead_ = false;
    tabStatus_[kTabCompare].clear();
    showListHints();
    const int tab = cache ? kTabLhc : kTabDirectory;
    session_->ForgetRefresh(tab); // nothing to compare the other store's tree with
    tabStrip_->SetSelection(static_cast<std::size_t>(tab)); // as a click on the tab does
    RefreshCurrentTab();
    return (cache ? session_->cacheConnection() : session_->mainConnection()).connected;
}

void CTabView::OnOpenStore(wxCommandEvent& event) {
    const bool cache = event.GetId() == res::kCommandOpenCacheStore;
    wxFileDialog ask(form_, cache ? "Open Cache Store" : "Open Store", wxString(), wxString(),
                     "Store files (*.db;*.sqlite;*.sqlite3)|*.db;*.sqlite;*.sqlite3|All files|*",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (ask.ShowModal() == wxID_OK) {
        OpenStore(ask.GetPath(), cache);
    }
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

void CTabView::letWalkGo() {
    if (!walk_) {
        return;
    }
    if (walkTimer_) {
        walkTimer_->Stop();
    }
    // What the walk would find is of no more use: it stops where it is and ends on its own
    // thread, however long the read it is in still takes, and the window goes at once.
    LetWalkEnd(std::move(walk_));
}

void CTabView::ClearAll() {
    letWalkGo();
    if (hasPanes()) {
        session_->ClearAll();
        compareListControl_->deleteAllRows();
        compareRead_ = false;
    }
}

bool CTabView::detailsShown() const {
    return splitter_ && splitter_->IsSplit();
}

bool CTabView::findBarShown() const {
    return findBar_ && findBar_->IsShown();
}

KTO_DIR_ServiceInterface& CTabView::directoryOf(int tab) const {
    return session_->directoryOf(tab);
}

WxTreeControl* CTabView::treeControl(int tab) const {
    switch (tab) {
    case kTabDirectory:
        return mainTreeControl_.get();
    case kTabLhc:
        return cacheTreeControl_.get();
    default:
        return nullptr;
    }
}

WxListControl* CTabView::listControl(int tab) const {
    switch (tab) {
    case kTabContextIds:
        return contextListControl_.get();
    case kTabUids:
        return uidListControl_.get();
    case kTabCompare:
        return compareListControl_.get();
    default:
        return nullptr;
    }
}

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

const char16_t* const kListColumnNames[] = {u"ContextId", u"UID"};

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

void CTabView::selectTreeItem(int tab, TreeItem item) {
    auto* tree = static_cast<CTreeCtrl*>(pane(tab));
    const wxTreeItemId id = WxTreeControl::toId(item);
    tree->SelectItem(id);
    tree->EnsureVisible(id);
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
        setStatus(wxString::Format(
            result == GoToResult::BadDn ? "Not a DN: %s" : "No entry named %s", toWxShown(dn)));
        return false;
    }
    selectTreeItem(tab, found);
    control->SetFocus();
    setStatus(toWxShown(dn));
    return true;
}

namespace {

bool endsWith(const wxString& text, const char* suffix) {
    return text.Lower().EndsWith(suffix);
}

} // namespace

bool CTabView::ExportPane(const wxString& path) {
    if (!session_) {
        return false;
    }
    const int tab = session_->currentTab;
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    const bool json = endsWith(path, ".json");
    std::size_t written = 0;
    if (WxTreeControl* tree = treeControl(tab)) {
        written = json ? WriteTreeJson(out, *tree, directoryOf(tab)) : WriteTreeCsv(out, *tree);
    } else if (tab == kTabCompare) {
        std::vector<Difference> rows;
        for (const int row : compareListControl_->shownRows()) {
            if (std::optional<Difference> difference =
                    DifferenceOfListRow(*compareListControl_, row)) {
                rows.push_back(std::move(*difference));
            }
        }
        if (json) {
            WriteDifferencesJson(out, rows);
        } else {
            WriteDifferencesCsv(out, rows);
        }
        written = rows.size();
    } else if (WxListControl* list = listControl(tab)) {
        const std::vector<int> rows = list->shownRows();
        if (json) {
            WriteListJson(out, *list, rows);
        } else {
            WriteListCsv(out, *list, kListColumnNames[tab == kTabUids ? 1 : 0], rows);
        }
        written = rows.size();
    }
    out.close();
    if (!out) {
        setStatus(wxString::Format("Could not write %s", path));
        return false;
    }
    setStatus(wxString::Format("Exported %zu %s to %s", written,
                               treeControl(tab) ? "nodes" : "rows", path));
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

void CTabView::OnGoToDn(wxCommandEvent&) {
    wxTextEntryDialog ask(form_, "DN, written as the lists show it:", "Go to DN");
    if (ask.ShowModal() == wxID_OK && !ask.GetValue().empty()) {
        GoToDn(fromWx(ask.GetValue()));
    }
}

void CTabView::OnExportPane(wxCommandEvent&) {
    if (!session_) {
        return;
    }
    static const char* const names[] = {"directory", "lhc", "contextids", "uids", "compare"};
    const int tab = session_->currentTab;
    wxFileDialog ask(form_, "Export Pane", wxString(), wxString(names[tabIndex(tab)]) + ".csv",
                     "CSV files (*.csv)|*.csv|JSON files (*.json)|*.json",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (ask.ShowModal() == wxID_OK) {
        wxString path = ask.GetPath();
        if (ask.GetFilterIndex() == 1 && !endsWith(path, ".json")) {
            path += ".json";
        }
        ExportPane(path);
    }
}

void CTabView::OnExpandAllBelow(wxCommandEvent&) {
    ExpandAllBelow();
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

void CTabView::OnStatistics(wxCommandEvent&) {
    ShowStatistics();
}

void CTabView::OnUpdateStatistics(wxUpdateUIEvent& event) {
    event.Enable(hasPanes());
}

} // namespace tarnel
