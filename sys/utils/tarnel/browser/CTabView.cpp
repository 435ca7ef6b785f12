// The view's making, its tabs and layout, its status bar and its going; its walks, pane tools,
// navigation and files are in TabView*.cpp.
#include "CTabView.h"
#include "TabViewShared.h"

#include "AccessibleText.h"
#include "DetailsPanel.h"
#include "FindBar.h"
#include "Icons.h"
#include "KtoNames.h"
#include "KtoValue.h"
#include "ResourceIds.h"
#include "StatusText.h"
#include "Strings.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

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
    EVT_MENU(res::kCommandExportSubtree, CTabView::OnExportSubtree)
    EVT_MENU(res::kCommandOpenStore, CTabView::OnOpenStore)
    EVT_MENU(res::kCommandOpenCacheStore, CTabView::OnOpenStore)
    EVT_MENU(res::kCommandExpandAllBelow, CTabView::OnExpandAllBelow)
    EVT_MENU(res::kCommandDetails, CTabView::OnToggleDetails)
    EVT_MENU(res::kCommandDetailsWider, CTabView::OnDetailsWidth)
    EVT_MENU(res::kCommandDetailsNarrower, CTabView::OnDetailsWidth)
    EVT_UPDATE_UI(res::kCommandDetailsWider, CTabView::OnUpdateDetailsWidth)
    EVT_UPDATE_UI(res::kCommandDetailsNarrower, CTabView::OnUpdateDetailsWidth)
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
    EVT_MENU(res::kCommandBack, CTabView::OnBack)
    EVT_MENU(res::kCommandForward, CTabView::OnForward)
    EVT_UPDATE_UI(res::kCommandBack, CTabView::OnUpdateBack)
    EVT_UPDATE_UI(res::kCommandForward, CTabView::OnUpdateForward)
    EVT_MENU_RANGE(res::kCommandRecentStore, res::kCommandRecentStoreLast, CTabView::OnRecentStore)
    EVT_UPDATE_UI(res::kCommandExpandAllBelow, CTabView::OnUpdateExpandAllBelow)
wxEND_EVENT_TABLE()

namespace {

// The height of the strip's header where the toolkit cannot say.
constexpr int kDefaultHeaderHeight = 22;

// The image list's pictures, by index.
constexpr int kImageIcons[] = {res::kIconPlaceholder, res::kIconValue,  res::kIconEntry,
                               res::kIconAttribute,   res::kIconTree,   res::kIconLockedEntry,
                               res::kIconConsole,     res::kIconSearch, res::kIconFlaggedAttribute};
static_assert(std::size(kImageIcons) == kImageFlaggedAttribute + 1);

// A page of the strip: the panes lie over it, so it never takes the keyboard itself.
class CEmptyPage : public wxWindow {
public:
    // Made here, not by the base's constructor, so that the toolkit asks this class whether it
    // takes the focus.
    explicit CEmptyPage(wxWindow* parent) { Create(parent, wxID_ANY); }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

} // namespace

CTabView::CTabView() {
    hooks_.message = [this](std::u16string_view text) {
        wxMessageBox(toWxShown(text), wxTheApp->GetAppDisplayName(), wxOK, form_);
    };
    hooks_.trace = [](std::u16string_view line) { wxLogDebug("%s", toWx(line)); };
}

CTabView::~CTabView() {
    walks_.letGo();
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
    search_.reset();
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
    // A long list's filter ends after the keystroke's handler: the find bar's count then.
    for (WxListControl* list :
         {contextListControl_.get(), uidListControl_.get(), compareListControl_.get()}) {
        list->setViewShown([this] { showFindInfo(); });
    }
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
    createSearchPane();
    // What a screen reader calls each pane, and says around a tree's rows.
    const RowSpeechWords spoken{fromWx(res::LoadString(res::kStringSpokenLevel)),
                                fromWx(res::LoadString(res::kStringSpokenOpen)),
                                fromWx(res::LoadString(res::kStringSpokenClosed)),
                                fromWx(res::LoadString(res::kStringSpokenOf))};
    mainTree_->setSpokenName(fromWx(fromUtf8(tabName(kTabDirectory))), spoken);
    cacheTree_->setSpokenName(fromWx(fromUtf8(tabName(kTabLhc))), spoken);
    contextList_->setSpokenName(fromWx(fromUtf8(tabName(kTabContextIds))));
    uidList_->setSpokenName(fromWx(fromUtf8(tabName(kTabUids))));
    compareList_->setSpokenName(fromWx(fromUtf8(tabName(kTabCompare))));
}

void CTabView::createSurroundings(wxWindow* frame) {
    if (auto* withBar = wxDynamicCast(frame, wxFrame); withBar && withBar->GetStatusBar()) {
        stopButton_ = new wxButton(withBar->GetStatusBar(), wxID_STOP,
                                   res::LoadString(res::kStringStopButton), wxDefaultPosition,
                                   wxDefaultSize, wxBU_EXACTFIT);
        stopButton_->Hide();
        stopButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelWalk(); });
        withBar->GetStatusBar()->Bind(wxEVT_SIZE, &CTabView::OnStatusBarSize, this);
    }
    if (splitter_ == nullptr) {
        return;
    }
    splitter_->Initialize(form_);
    details_ = new CDetailsPanel(splitter_, res::kDetailsPanel);
    details_->Hide();
    details_->Bind(wxEVT_CHAR_HOOK, &CTabView::OnSurroundingsCharHook, this);
    for (wxWindow* part : details_->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(part)) {
            setAccessibleName(*text, res::LoadString(res::kStringDetailsName));
        }
    }
    if (wxSizer* below = frame->GetSizer()) {
        findBar_ = new CFindBar(frame, res::kFindBar);
        findBar_->Hide();
        findBar_->Bind(wxEVT_CHAR_HOOK, &CTabView::OnSurroundingsCharHook, this);
        below->Add(findBar_, 0, wxEXPAND);
        findBar_->changed = [this](const wxString& text) { onFindChanged(text); };
        findBar_->next = [this] { FindStep(false); };
        findBar_->previous = [this] { FindStep(true); };
        findBar_->closed = [this] { CloseFind(); };
        findBar_->searchStore = [this] { searchStoreFromFind(); };
    }
}

void CTabView::OnInitialUpdate() {
    for (int tab = kTabDirectory; tab <= kTabSearch; ++tab) {
        pane(tab)->Hide();
    }
    BuildImageList();
    InsertTabs();
    const wxSize size = form_->GetClientSize();
    LayoutPanes(size.x, size.y);
    SelectTab();
    session_->InitialConnect(topLevelRead_.get());
    topLevelRead_.reset();
    contextList_->AppendColumn(res::LoadString(res::kStringColumnContextId), wxLIST_FORMAT_LEFT,
                               100);
    contextList_->AppendColumn(res::LoadString(res::kStringColumnFullDn), wxLIST_FORMAT_LEFT, 500);
    uidList_->AppendColumn(res::LoadString(res::kStringColumnUid), wxLIST_FORMAT_LEFT, 200);
    uidList_->AppendColumn(res::LoadString(res::kStringColumnFullDn), wxLIST_FORMAT_LEFT, 500);
    // Both columns in sight beside the details panel.
    compareList_->AppendColumn(res::LoadString(res::kStringColumnFullDn), wxLIST_FORMAT_LEFT, 320);
    compareList_->AppendColumn(res::LoadString(res::kStringColumnDifference), wxLIST_FORMAT_LEFT,
                               160);
    showListHints();
    showStartUpProblems();
}

void CTabView::showListHints() {
    for (const int tab : {kTabContextIds, kTabUids, kTabCompare}) {
        const BrowserSession::RefreshResult& last = session_->lastRefresh(tab);
        const bool read = tab == kTabCompare ? compareRead_ : last.connected && !last.cancelled;
        const WalkJob* walk = walks_.current();
        const bool walking = walk && walk->tab == tab && walk->kind != WalkJob::Kind::Statistics;
        static_cast<CListCtrl*>(pane(tab))->setEmptyText(
            read || walking ? wxString() : fromUtf8(listHint(tab))); // how to fill it
        ensureCurrentRow(tab);
    }
    showTreeHints();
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
        int tab;
        int image;
    };
    const Tab tabs[] = {{kTabDirectory, kImageTree}, {kTabLhc, kImageTree},
                        {kTabContextIds, -1},        {kTabUids, -1},
                        {kTabCompare, -1},           {kTabSearch, -1}};
    for (const Tab& tab : tabs) {
        // An empty page would take the focus itself, a stop of Tab that shows nothing.
        tabStrip_->AddPage(new CEmptyPage(tabStrip_), fromUtf8(tabName(tab.tab)), false, tab.image);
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
    case kTabSearch:
        return searchList();
    default:
        return nullptr;
    }
}

void CTabView::SelectTab() {
    const int selection = tabStrip_->GetSelection();
    for (int tab = kTabDirectory; tab <= kTabSearch; ++tab) {
        pane(tab)->Hide();
    }
    showSearchBar(selection == kTabSearch);
    session_->currentTab = selection;
    if (wxWindow* shown = pane(selection)) {
        shown->Show();
        shown->Raise();
        // The keyboard goes to the pane, whether the key or a click on the strip switched; a
        // click's strip takes the focus after this, so the pane takes it back once it is done.
        FocusPaneInFront();
        form_->CallAfter([this, shown] {
            if (shown->IsShown()) {
                FocusPaneInFront();
            }
        });
    }
    updateDetails();
    if (findBarShown()) {
        showFindInfo();
    }
    if (selection >= kTabDirectory && selection <= kTabSearch) {
        // Each tab keeps its own word; a tab not refreshed yet says which store it reads.
        const wxString& status = tabStatus_[selection];
        setStatus(!status.empty() ? status
                  : selection == kTabCompare
                      ? fromUtf8(unreadListStatus(selection, utf8(storeState(kTabDirectory)),
                                                  utf8(storeState(kTabLhc))))
                  : selection >= kTabContextIds
                      ? fromUtf8(unreadListStatus(selection, utf8(storeState(selection))))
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
    for (int tab = kTabDirectory; tab <= kTabSearch; ++tab) {
        if (wxWindow* window = pane(tab)) {
            window->SetSize(0, header, width, std::max(0, height - header));
            window->Refresh();
        }
    }
    layoutSearchPane(width, header, height);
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
    walkTimer_->Stop();
    walks_.letGo();
    stopButton_ = nullptr;
    session_->ClearAll();
    mainTreeControl_.reset();
    cacheTreeControl_.reset();
    contextListControl_.reset();
    uidListControl_.reset();
    compareListControl_.reset();
    search_.reset();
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

wxString CTabView::statusText() const {
    const auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    const wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    return bar ? bar->GetStatusText(0) : wxString();
}

void CTabView::setTabStatus(int tab, const wxString& text) {
    tabStatus_[tabIndex(tab)] = text;
    if (session_ && tabIndex(session_->currentTab) == tabIndex(tab)) {
        setStatus(text);
    }
}

void CTabView::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && walks_.running()) {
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
    if (extendListSelection(event) || moveFocusAround(event)) {
        return;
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
    const KTO_STATUS got = KTO_GetDataSourceState(source, state);
    if (got == KTO_OK && !state.location.empty() && state.lastOpen < 0 && !state.detail.empty()) {
        wxLogDebug("%s: %s", wxString::FromUTF8(state.location), wxString::FromUTF8(state.detail));
    }
    return fromUtf8(storeStateText(got, state));
}

wxString CTabView::StatusOf(int tab) const {
    if (tab < kTabDirectory || tab > kTabSearch) {
        return {};
    }
    return tabStatus_[tab];
}

void CTabView::ClearAll() {
    // What a running walk would find is of no more use: it stops where it is and ends on its own
    // thread, however long the read it is in still takes, and the window goes at once.
    if (walkTimer_) {
        walkTimer_->Stop();
    }
    walks_.letGo();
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
    case kTabSearch:
        return searchListControl();
    default:
        return nullptr;
    }
}

} // namespace tarnel
