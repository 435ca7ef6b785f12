// The view's state between runs, its caption, the keyboard's place, what start-up could not
// open, the Stop button's place, and store files dropped on the window.
#include "CTabView.h"
#include "TabViewShared.h"

#include "KtoNames.h"
#include "KtoValue.h"
#include "ResourceIds.h"
#include "Strings.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/docview.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

namespace tarnel {

namespace {

// The lists whose column widths are kept, with the key of each.
constexpr struct {
    int tab;
    const char* key;
} kKeptLists[] = {{kTabContextIds, "ContextIds"}, {kTabUids, "UIDs"}, {kTabCompare, "Compare"}};

// The key for one column's width: column 1 of the UIDs list gives "/Window/Columns/UIDs1". Saving
// and restoring both build their keys here, so a change of form loses the widths already kept.
wxString columnKey(const char* list, int column) {
    return wxString::Format("/Window/Columns/%s%d", list, column);
}

// The store's name as a caption or a sentence gives it: a file by its name, a server's store by
// the words that name it; never a password, as the library's shown form holds none.
wxString storeName(const std::string& shownLocation) {
    wxString where = wxString::FromUTF8(shownLocation);
    // StartsWith puts the remainder back into the same string only when the prefix matches:
    // "sqlite:/data/a.db" becomes "/data/a.db" and then "a.db". A location with neither prefix
    // comes back whole.
    if (where.StartsWith("sqlite:", &where)) {
        return wxFileName(where).GetFullName();
    }
    where.StartsWith("postgresql:", &where);
    return where;
}

// The source to ask the library about for a tab: the cache has a name, while null asks for the
// main store, as Caption does.
const char16_t* sourceOf(int tab) {
    return tab == kTabLhc ? kto::names::kLocalHostCache : nullptr;
}

} // namespace

void CTabView::SaveWindowState(wxConfigBase& config) const {
    if (!hasPanes()) {
        return;
    }
    config.Write("/Window/DetailsShown", detailsShown());
    // The width is written only while the panel is open, so closing it leaves the last width in
    // the configuration for when it is opened again.
    if (detailsShown()) {
        // The panel lies right of the sash: a client width of 1000 with the sash at 700 gives 300.
        // It is kept in DIPs, as the column widths are, so that it still fits on a display of
        // another scale.
        const int width = splitter_->GetClientSize().x - splitter_->GetSashPosition();
        config.Write("/Window/DetailsWidth", splitter_->ToDIP(width));
    }
    config.Write("/Window/Tab", static_cast<long>(session_->currentTab));
    for (const auto& kept : kKeptLists) {
        auto* list = static_cast<const CListCtrl*>(pane(kept.tab));
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            config.Write(columnKey(kept.key, column), list->ToDIP(list->GetColumnWidth(column)));
        }
    }
}

// Puts back what SaveWindowState wrote. A value that is absent or out of range leaves the window
// as it already is.
void CTabView::RestoreWindowState(wxConfigBase& config) {
    if (!hasPanes()) {
        return;
    }
    for (const auto& kept : kKeptLists) {
        auto* list = static_cast<CListCtrl*>(pane(kept.tab));
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            // A width too small to grab again is not kept.
            if (const long width = config.ReadLong(columnKey(kept.key, column), 0); width >= 8) {
                list->SetColumnWidth(column, list->FromDIP(static_cast<int>(width)));
            }
        }
    }
    if (splitter_ && config.ReadBool("/Window/DetailsShown", false)) {
        // The panel is opened before its width is set, since a sash position means something only
        // once the splitter is split.
        ShowDetails(true);
        if (const long width = config.ReadLong("/Window/DetailsWidth", 0); width > 0) {
            // With a client width of 1000 and a minimum pane of 100, the panel gets from 100 to
            // 900. The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow: at a client width of 150 the bound would be 50 and is
            // raised to 100.
            const int shown = std::clamp(
                splitter_->FromDIP(static_cast<int>(width)), splitter_->GetMinimumPaneSize(),
                std::max(splitter_->GetMinimumPaneSize(),
                         splitter_->GetClientSize().x - splitter_->GetMinimumPaneSize()));
            splitter_->SetSashPosition(splitter_->GetClientSize().x - shown);
        }
    }
    // The directory tab is the default and needs no selection; a number past the Compare tab is
    // passed over too.
    const long tab = config.ReadLong("/Window/Tab", kTabDirectory);
    if (tab > kTabDirectory && tab <= kTabCompare) {
        tabStrip_->SetSelection(static_cast<std::size_t>(tab)); // as a click on its tab does
    }
}

// The program's name alone, unless the main store is connected and the library gives its location.
// The session is tested first because the later conditions read through it.
wxString CTabView::Caption() const {
    const wxString program = res::LoadString(res::kStringAppName);
    KTO_DataSourceState state;
    if (!session_ || !session_->mainConnection().connected ||
        KTO_GetDataSourceState(nullptr, state) != KTO_OK || state.location.empty()) {
        return program;
    }
    return storeName(state.location) + " - " + program;
}

// Gives the window's own words for the failures listed here; any other status falls through to the
// library's text.
wxString CTabView::openFailureWords(KTO_STATUS status) {
    static constexpr struct {
        KTO_STATUS status;
        int words;
    } kReasons[] = {
        {KTO_E_FILE_MISSING, res::kStringReasonFileMissing},
        {KTO_E_NOT_FILE, res::kStringReasonNotFile},
        {KTO_E_NOT_SQLITE, res::kStringReasonNotSqlite},
        {KTO_E_NOT_STORE, res::kStringReasonNotStore},
        {KTO_E_SCHEMA_VERSION, res::kStringReasonSchemaVersion},
        {KTO_E_CORRUPT, res::kStringReasonCorrupt},
        {KTO_E_LOCKED, res::kStringReasonLocked},
        {KTO_E_PERMISSION, res::kStringReasonPermission},
    };
    for (const auto& reason : kReasons) {
        if (reason.status == status) {
            return res::LoadString(reason.words);
        }
    }
    return wxString(kto::statusText(status).data());
}

// Words for each store that did not connect at start-up, kept per tab. The session must exist by
// now, with the first refresh of both trees behind it, because lastRefresh decides which tabs are
// passed over.
void CTabView::showStartUpProblems() {
    for (const int tab : {kTabLhc, kTabDirectory}) {
        if (session_->lastRefresh(tab).connected) {
            continue;
        }
        KTO_DataSourceState state;
        const KTO_STATUS found = KTO_GetDataSourceState(sourceOf(tab), state);
        wxString status;
        if (found == KTO_E_NO_SOURCE && state.fileProblem.empty() &&
            !wxFileName::FileExists(wxString::FromUTF8(state.file))) {
            // Nothing names the store: no file to blame, no empty location to show.
            status = res::LoadString(tab == kTabLhc ? res::kStringNoCacheConfigured
                                                    : res::kStringNoMainConfigured);
        } else if (found == KTO_E_NO_SOURCE) {
            // There is still no source, but a file or a problem with one is known, so the store's
            // state is told in place of the plain "not configured" sentence.
            status.Printf("%s: %s", fromUtf8(tabName(tab)), storeState(tab));
        } else {
            status.Printf(res::LoadString(res::kStringStoreNotOpenedAtStart),
                          fromUtf8(tabName(tab)),
                          tab == kTabLhc ? "local host cache" : "main store",
                          storeName(state.location), openFailureWords(state.lastOpen));
        }
        tabStatus_[tab] = status;
    }
    // Both tabs may have received words; the status bar shows those of the tab in front, and is
    // left alone if that tab has none.
    if (const wxString& front = tabStatus_[tabIndex(session_->currentTab)]; !front.empty()) {
        setStatus(front);
    }
    showTreeHints();
}

// Shows a line inside an empty tree that has no connected store, and hides it again when that no
// longer holds. It can be called any number of times: each tree's label is made once, on first
// need, and reused.
void CTabView::showTreeHints() {
    if (!hasPanes()) {
        return;
    }
    for (const int tab : {kTabDirectory, kTabLhc}) {
        auto* tree = static_cast<CTreeCtrl*>(pane(tab));
        const bool empty = tree->GetCount() == 0;
        KTO_DataSourceState state;
        const KTO_STATUS found = KTO_GetDataSourceState(sourceOf(tab), state);
        // Stays empty for a tree with nodes, for a connected store, and where neither a missing
        // source nor a failed open explains the empty tree.
        wxString hint;
        if (empty && !session_->lastRefresh(tab).connected) {
            if (found == KTO_E_NO_SOURCE) {
                hint = tab == kTabLhc ? "No local host cache is set up"
                                      : "No main store is set up: File > Open Store";
            } else if (state.lastOpen < 0) {
                hint.Printf(res::LoadString(res::kStringTreeHintNoStore), storeName(state.location),
                            openFailureWords(state.lastOpen));
            }
        }
        // A reference into treeHints_, so that the label made below is stored there for the next
        // call.
        wxStaticText*& line = treeHints_[tab];
        if (!line && hint.empty()) {
            continue;
        }
        if (!line) {
            line = new wxStaticText(tree, wxID_ANY, hint);
            line->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
            // Bound once, with the label's creation; binding it on every call would pile up
            // handlers. The lambda holds a copy of the label's pointer, not the local reference.
            // Skip lets the tree handle its own resizing as well.
            tree->Bind(wxEVT_SIZE, [line, tree](wxSizeEvent& event) {
                event.Skip();
                const wxSize area = tree->GetClientSize();
                const wxSize size = line->GetBestSize();
                line->SetSize((area.x - size.x) / 2, std::max(0, (area.y - size.y) / 3), size.x,
                              size.y);
            });
        }
        line->SetLabel(hint);
        line->Show(!hint.empty());
        // Placed here too, because new words change the label's best size without any size event.
        // In a tree of 400 by 300, a label of 200 by 30 goes to x 100, y 90; the max keeps its top
        // in view when the tree is lower than the label.
        const wxSize area = tree->GetClientSize();
        const wxSize size = line->GetBestSize();
        line->SetSize((area.x - size.x) / 2, std::max(0, (area.y - size.y) / 3), size.x, size.y);
    }
}

void CTabView::ensureCurrentRow(int tab) {
    auto* list = dynamic_cast<CListCtrl*>(pane(tab)); // wxDynamicCast casts before it checks
    if (!list || list->GetItemCount() == 0 ||
        list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) >= 0) {
        return;
    }
    // The list's keys move its current row: without one they do nothing.
    const long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Without a selection the search gives -1, which the max turns into row 0. The mask names only
    // the focused state, so the selection does not change.
    list->SetItemState(std::max(0L, selected), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

void CTabView::FocusPaneInFront() {
    if (!hasPanes()) {
        return;
    }
    wxWindow* shown = pane(session_->currentTab);
    if (!shown || !shown->IsShown()) {
        return;
    }
    // The list gets its current row before it gets the keyboard, so the first arrow key already
    // has a row to move from.
    ensureCurrentRow(session_->currentTab);
    // A list draws its rows on a child window, which is what must hold the keyboard.
    shown->SetFocus();
}

// Puts the button at the right end of the status bar's first field, centred in its height. A
// button 16 high in a field 20 high starts 2 below the field's top; one taller than the field is
// cut to the field's height.
void CTabView::placeStopButton() {
    if (!stopButton_) {
        return;
    }
    auto* bar = static_cast<wxStatusBar*>(stopButton_->GetParent());
    wxRect field;
    if (bar->GetFieldRect(0, field)) {
        const wxSize size = stopButton_->GetBestSize();
        const int height = std::min(size.y, field.height);
        stopButton_->SetSize(field.GetRight() - size.x, field.y + (field.height - height) / 2,
                             size.x, height);
    }
}

void CTabView::OnStatusBarSize(wxSizeEvent& event) {
    event.Skip();
    // The field's new size is known once the bar has laid itself out.
    if (stopButton_ && stopButton_->IsShown()) {
        stopButton_->GetParent()->CallAfter([this] { placeStopButton(); });
    }
}

void CTabView::noteStoreOpened(const wxString& path, bool cache) {
    // Made absolute because a relative path would name another file when the program is next run
    // from a different directory.
    const wxString absolute = wxFileName(path).GetAbsolutePath();
    if (wxDocManager* manager = GetDocumentManager()) {
        manager->AddFileToHistory(absolute);
    }
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write(cache ? "/Stores/Cache" : "/Stores/Main", "sqlite:" + absolute);
        // Written out at once, so the choice of store does not depend on the program ending
        // normally.
        config->Flush();
    }
}

void CTabView::OnRecentStore(wxCommandEvent& event) {
    wxDocManager* manager = GetDocumentManager();
    wxFileHistory* recent = manager ? manager->GetFileHistory() : nullptr;
    // The menu's commands are numbered in a row, so the third entry gives 2. An id below the first
    // one wraps to a huge unsigned number and fails the range check that follows.
    const auto index = static_cast<std::size_t>(event.GetId() - res::kCommandRecentStore);
    if (!recent || index >= recent->GetCount()) {
        return;
    }
    const wxString path = recent->GetHistoryFile(index);
    // Shift opens the file as the cache, otherwise it becomes the main store. An entry leaves the
    // list only if opening failed and the path is gone; a store that is there but locked keeps its
    // place.
    if (!OpenStore(path, wxGetKeyState(WXK_SHIFT)) && !wxFileName::Exists(path)) {
        recent->RemoveFileFromHistory(index); // gone, as the message said
    }
}

// Opens the first of the dropped files and ignores the others. A folder fails the file test and
// gets the same message as a path that does not exist.
bool CTabView::OpenDroppedStores(const wxArrayString& files, bool cache) {
    if (files.empty()) {
        return false;
    }
    if (!wxFileName::FileExists(files[0])) {
        setStatus(wxString::Format(res::LoadString(res::kStringDropNotAStoreFile), files[0]));
        return false;
    }
    return OpenStore(files[0], cache);
}

void CTabView::OnUpdateExpandAllBelow(wxUpdateUIEvent& event) {
    const WxTreeControl* tree = session_ ? treeControl(session_->currentTab) : nullptr;
    event.Enable(tree && tree->selection());
}

// Extends the selection with Shift and an arrow, Home or End key, from listAnchor_ to the row
// reached. Returns true when the key has been dealt with, which includes an empty list, and false
// when it is not for the list.
bool CTabView::extendListSelection(const wxKeyEvent& event) {
    if (!hasPanes() || event.GetModifiers() != wxMOD_SHIFT) {
        return false;
    }
    auto* list = wxDynamicCast(pane(session_->currentTab), CListCtrl);
    const int key = event.GetKeyCode();
    const bool up = key == WXK_UP || key == WXK_NUMPAD_UP;
    const bool down = key == WXK_DOWN || key == WXK_NUMPAD_DOWN;
    const bool home = key == WXK_HOME || key == WXK_NUMPAD_HOME;
    const bool end = key == WXK_END || key == WXK_NUMPAD_END;
    const wxWindow* focus = wxWindow::FindFocus();
    if (!list || !(up || down || home || end) ||
        (focus != list && !list->IsDescendant(const_cast<wxWindow*>(focus)))) {
        return false;
    }
    const long count = list->GetItemCount();
    if (count == 0) {
        return true;
    }
    const long first = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const long second =
        first < 0 ? -1 : list->GetNextItem(first, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const long focused = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // One row selected is where a new run starts; a run already made keeps its start.
    if (first >= 0 && second < 0) {
        // With only row 3 selected, Shift+Down selects 3 to 4. The next Shift+Down finds two rows
        // selected, keeps 3 as the start and selects 3 to 5; Shift+Up then shrinks the run to 3 to
        // 4.
        listAnchor_ = first;
    } else if (first < 0 || listAnchor_ < 0 || listAnchor_ >= count) {
        listAnchor_ = focused >= 0 ? focused : 0;
    }
    const long from = focused >= 0 ? focused : listAnchor_;
    // The clamp holds the target at the first or last row, so a key pressed at either end keeps
    // the run as it is.
    const long to = home ? 0 : end ? count - 1 : std::clamp(from + (down ? 1 : -1), 0L, count - 1);
    // The old run is cleared before the new one is set, or rows would stay selected when the run
    // shrinks or crosses its start.
    for (long item = first; item >= 0;
         item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        list->SetItemState(item, 0, wxLIST_STATE_SELECTED);
    }
    for (long item = std::min(listAnchor_, to); item <= std::max(listAnchor_, to); ++item) {
        list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // The row reached becomes the current one, and the next key counts from it.
    list->SetItemState(to, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    list->EnsureVisible(to);
    return true;
}

} // namespace tarnel
