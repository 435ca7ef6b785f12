// The one view of the application: the tab strip, the panes under it (the session's four, and
// the window's own compare list), and the session that fills them. The browser's one toolkit file.
#pragma once

#include "BrowserHooks.h"
#include "BrowserSession.h"
#include "History.h"
#include "WalkRunner.h"

#include <wx/docview.h>
#include <wx/imaglist.h>

#include <functional>
#include <iosfwd>
#include <memory>

class wxTimer;

class wxBookCtrlEvent;
class wxConfigBase;
class wxStaticText;
class wxButton;
class wxKeyEvent;
class wxTimerEvent;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxSplitterWindow;
class wxTreeEvent;
class wxUpdateUIEvent;

namespace tarnel {

class CDetailsPanel;
class CFindBar;
class CListCtrl;
class CTreeCtrl;
class WxListControl;
class WxTreeControl;
struct WalkJob;
struct SearchPane;

class CTabView : public wxView {
public:
    CTabView();
    ~CTabView() override;

    // Builds the form and its controls in the main frame, binds them, then runs the initial update.
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}

    void OnInitialUpdate();
    void BuildImageList();
    void InsertTabs();
    // Shows the pane of the strip's selection; never refreshes it.
    void SelectTab();
    // The strip over the whole form, the panes below its header. Controls not made yet stay put.
    void LayoutPanes(int width, int height);
    // The Refresh command: rebuilds the pane in front and says in the status bar how much it
    // added. The walk runs on a thread of its own, showing its progress when it takes long, and
    // its rows or nodes go in only when it read all of them.
    void RefreshCurrentTab();
    // Whether a long walk (a refresh, an expansion, the compare, the statistics) is running.
    bool walkRunning() const { return walks_.running(); }
    // Asks the running walk to stop; its list stays empty.
    void CancelWalk();
    // Waits for the running walk and puts in what it found, as its end does on its own.
    void FinishWalk();
    // Stops the running walk, if one runs, and puts in what it leaves (a cancelled refresh, a
    // closed entry) before anything else happens.
    void StopWalk();
    // Counts what the subtree below the selected entry holds, on a thread of its own, and shows
    // it in the details panel.
    void ShowStatistics();
    // Empties all the panes (the main frame calls this before it closes); a walk still running
    // is told to stop and not waited for.
    void ClearAll();

    // Getting things out of the panes.
    CDetailsPanel* details() const { return details_; }
    CFindBar* findBar() const { return findBar_; }
    bool detailsShown() const;
    bool findBarShown() const;
    void ShowDetails(bool show);
    void CopySelection();
    void CopyDn();
    void CopyValueHex();
    void OpenFind();
    void CloseFind();
    void FindStep(bool backward);
    // Opens the tree in front (the Directory tree when a list is) at the entry of `dn`.
    bool GoToDn(const std::u16string& dn);
    // Opens the tree of `tab` at the entry of `dn`, bringing that tab to the front.
    bool GoToDnIn(int tab, const std::u16string& dn);
    // Writes the pane in front: CSV, or JSON when the file's name ends in ".json".
    bool ExportPane(const wxString& path);
    // Writes everything below the selected entry (the whole store with nothing selected in a
    // tree), read from its store: JSON or CSV by the file's name, else text.
    bool ExportSubtree(const wxString& path);
    void ExpandAllBelow();
    void SortList(int tab, int column);
    // Reads a store file as the main store (or the cache) from now on, and fills its pane.
    bool OpenStore(const wxString& path, bool cache);
    // What the status bar says of a tab: its last refresh, or what its store is.
    wxString StatusOf(int tab) const;

    // Brings the Search tab to the front, its base the entry selected in a tree, its query field
    // ready for typing.
    void OpenSearch();
    // Runs the Search tab's query as a walk; its rows show while it reads.
    void RunSearch();
    // The Search tab's list and query field, for its tests.
    CListCtrl* searchList() const;
    wxWindow* searchQuery() const;

    // What the window shows, for its tests.
    std::int32_t currentTab() const { return session_ ? session_->currentTab : kTabDirectory; }
    wxNotebook* tabStrip() const { return tabStrip_; }
    CTreeCtrl* mainTree() const { return mainTree_; }
    CTreeCtrl* cacheTree() const { return cacheTree_; }
    CListCtrl* contextList() const { return contextList_; }
    CListCtrl* uidList() const { return uidList_; }
    CListCtrl* compareList() const { return compareList_; }
    wxWindow* pane(int tab) const;
    wxImageList* imageList() const { return imageList_.get(); }
    wxPanel* form() const { return form_; }

    WxTreeControl* treeControl(int tab) const;
    WxListControl* listControl(int tab) const;

    // The window's state kept between runs: the details panel, the columns, the tab in front.
    void SaveWindowState(wxConfigBase& config) const;
    void RestoreWindowState(wxConfigBase& config);
    // The caption: the main store's file (or server) and the program's name.
    wxString Caption() const;
    // Store files dropped on the window: the first opens as the main store, or as the cache.
    bool OpenDroppedStores(const wxArrayString& files, bool cache);
    // Back and Forward through the entries gone to (a DN gone to, a list row's entry, a search
    // result). GoToDnIn notes each entry it shows; a pane that shows an entry some other way
    // notes it here, with the tab of the tree that holds it.
    void NoteVisit(int tab, const std::u16string& dn);
    bool GoBack();
    bool GoForward();
    const History& history() const { return history_; }
    // The keyboard to the pane in front, with a current row in a list that has rows.
    void FocusPaneInFront();

private:
    void createForm(wxWindow* parent);
    void OnTabChanged(wxBookCtrlEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnCopyDn(wxCommandEvent& event);
    void OnCopyValueHex(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnFindPrevious(wxCommandEvent& event);
    void OnCloseFind(wxCommandEvent& event);
    void OnGoToDn(wxCommandEvent& event);
    void OnExportPane(wxCommandEvent& event);
    void OnExportSubtree(wxCommandEvent& event);
    void OnOpenStore(wxCommandEvent& event);
    void OnExpandAllBelow(wxCommandEvent& event);
    void OnToggleDetails(wxCommandEvent& event);
    void OnUpdateDetails(wxUpdateUIEvent& event);
    void OnUpdateCopyValueHex(wxUpdateUIEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnTreeMenu(wxTreeEvent& event);
    void OnListSelected(wxListEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnListColumnClick(wxListEvent& event);
    void OnListRightClick(wxListEvent& event);
    void OnStatistics(wxCommandEvent& event);
    void OnUpdateStatistics(wxUpdateUIEvent& event);
    // The DN of the selected entry or row, and the tab whose store holds it.
    bool selectedEntryDn(int& tab, std::u16string& dn) const;
    void refreshCompare();
    void showCompareDetails();
    // Shows the entry of a compare row in the Directory tree, or in the LHC tree.
    void activateDifference(int row, bool inCache);
    // The column of a list tab's rows that holds their DN.
    static int dnColumn(int tab) { return tab == kTabCompare || tab == kTabSearch ? 0 : 1; }
    void createSurroundings(wxWindow* frame);
    KTO_DIR_ServiceInterface& directoryOf(int tab) const;
    void updateDetails();
    void onFindChanged(const wxString& text);
    void showFindInfo();
    void showFindBar(bool show);
    wxString storeState(int tab) const;
    void selectTreeItem(int tab, TreeItem item);
    bool isValueNodeSelected() const;
    void OnFormSize(wxSizeEvent& event);
    void OnFormDestroy(wxWindowDestroyEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnMainTreeExpanding(wxTreeEvent& event);
    void OnCacheTreeExpanding(wxTreeEvent& event);
    int tabHeaderHeight() const;
    // The session fills the panes only while the form and its controls exist.
    bool hasPanes() const { return session_ && form_; }
    void setStatus(const wxString& text) const;
    void setTabStatus(int tab, const wxString& text);
    // A list's refresh: emptied and reopened here, walked on a thread, its place kept by DN.
    void refreshList(std::int32_t tab);
    // A tree's refresh: rebuilt from scratch on a thread, then opened again where it was.
    void refreshTree(std::int32_t tab);
    void finishTree(WalkJob& job);
    // An entry's level is read on a thread; its node opens once the level is all there.
    void onTreeExpanding(std::int32_t tab, wxTreeEvent& event);
    void finishExpansion(WalkJob& job);
    class SyncExpansions;
    int syncExpansions_ = 0;
    void startWalk(std::unique_ptr<WalkJob> job);
    // True, with a word in the status bar, when a walk runs and another must wait.
    bool walkBusy(int inTab = -1); // the tab that asked, if any
    void finishWalk(std::unique_ptr<WalkJob> job);
    void putInWhatWasRead(std::unique_ptr<WalkJob> job);
    // The status bar's text now.
    wxString statusText() const;
    void finishCompare(WalkJob& job);
    void finishStatistics(WalkJob& job);
    void showRefresh(std::int32_t tab, const BrowserSession::RefreshResult& result, double seconds,
                     const wxString& changes = wxString());
    void OnWalkTimer(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // The keyboard alone (TabViewKeyboard.cpp): F6 and Shift+F6 go round the pane in front, the
    // details panel and the find bar; the details panel changes tab with Ctrl+PgUp/PgDn as the
    // panes do, and grows or shrinks from the View menu.
    bool moveFocusAround(const wxKeyEvent& event);
    void OnSurroundingsCharHook(wxKeyEvent& event);
    void OnDetailsWidth(wxCommandEvent& event);
    void OnUpdateDetailsWidth(wxUpdateUIEvent& event);
    void showStopButton(bool show);
    void showListHints();
    // The Search tab's parts (TabViewSearch.cpp).
    void createSearchPane();
    WxListControl* searchListControl() const;
    void layoutSearchPane(int width, int top, int height);
    void showSearchBar(bool show);
    void takeSearchRows();
    void finishSearch(WalkJob& job);
    void showSearchDetails();
    // The find bar over a tree: it moves the selection only to a node named by the whole text,
    // offers a search of the store when nothing loaded matches, and Esc puts the selection back.
    void findInTree(int tab, const std::u16string& wanted);
    void searchStoreFromFind();
    void restoreFindPlace();
    void forgetFindPlace();
    // Writes the Search tab's rows shown; false for another tab.
    bool exportSearch(std::ostream& out, bool json, std::size_t& written);

    // The window's state: files, keyboard, going back.
    void OnBack(wxCommandEvent& event);
    void OnForward(wxCommandEvent& event);
    void OnUpdateBack(wxUpdateUIEvent& event);
    void OnUpdateForward(wxUpdateUIEvent& event);
    void OnRecentStore(wxCommandEvent& event);
    void OnUpdateExpandAllBelow(wxUpdateUIEvent& event);
    void OnStatusBarSize(wxSizeEvent& event);
    // Where the Stop button stands: at the right of the message pane, as large as fits.
    void placeStopButton();
    // Says at start-up which store would not open, in the status bar and in its empty tree.
    void showStartUpProblems();
    void showTreeHints();
    // A current row in a list that has rows and none, so that the keys have one to move.
    void ensureCurrentRow(int tab);
    // Shift with an arrow, Home or End in the list in front: the selection runs from the row
    // the last single selection left (a click, a find, an arrow) to the new current row. The
    // list's own anchor forgets that row when a find filters it.
    bool extendListSelection(const wxKeyEvent& event);
    long listAnchor_ = -1;
    // The reason in words of a store that would not open.
    static wxString openFailureWords(KTO_STATUS status);
    // Remembers a store opened, for File > Recent Stores and the next start.
    void noteStoreOpened(const wxString& path, bool cache);
    // Shows a place gone back or forward to, noting nothing.
    bool showVisited(const VisitedPlace& place);
    History history_;
    bool revisiting_ = false;         // a place shown by Back or Forward is no new visit
    wxStaticText* treeHints_[2] = {}; // the line in an empty tree whose store is not open

    // The controls, in the order the form binds them to; the form owns them as their parent.
    CTreeCtrl* mainTree_ = nullptr;
    CTreeCtrl* cacheTree_ = nullptr;
    CListCtrl* contextList_ = nullptr;
    CListCtrl* uidList_ = nullptr;
    CListCtrl* compareList_ = nullptr; // the window's own tab, after the four
    wxNotebook* tabStrip_ = nullptr;
    std::unique_ptr<wxImageList> imageList_;
    wxPanel* form_ = nullptr;
    wxString tabStatus_[kTabSearch + 1]; // the last word of each tab's refresh
    wxString treeChanges_;               // what the last tree refresh changed, in words
    // Around the form, in the main frame's splitter and sizer: null without a frame that has them.
    wxSplitterWindow* splitter_ = nullptr;
    CDetailsPanel* details_ = nullptr;
    CFindBar* findBar_ = nullptr;

    std::unique_ptr<WxTreeControl> mainTreeControl_;
    std::unique_ptr<WxTreeControl> cacheTreeControl_;
    std::unique_ptr<WxListControl> contextListControl_;
    std::unique_ptr<WxListControl> uidListControl_;
    std::unique_ptr<WxListControl> compareListControl_;
    BrowserHooks hooks_;
    // currentTab, the two directories, their opened flags and the last record live here.
    std::unique_ptr<BrowserSession> session_;
    std::unique_ptr<TopLevelRead> topLevelRead_; // from the application, for the first fill
    // The long walk running on its thread, if any, and what shows its progress.
    WalkRunner walks_{[this](std::function<void()> call) { CallAfter(std::move(call)); }};
    std::unique_ptr<wxTimer> walkTimer_;
    bool walkShown_ = false;             // the running walk shows its progress and Stop button
    bool compareRead_ = false;           // whether the compare list holds a walk's rows
    wxButton* stopButton_ = nullptr;     // on the status bar; null without one
    std::shared_ptr<SearchPane> search_; // the Search tab's controls and its walk's rows

    wxDECLARE_DYNAMIC_CLASS(CTabView);
    wxDECLARE_EVENT_TABLE();
};

} // namespace tarnel
