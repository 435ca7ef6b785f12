// The view's files: a store opened in place of the data-source file's, and a pane exported.
#include "CTabView.h"
#include "TabViewShared.h"

#include "CompareDetails.h"
#include "KtoNames.h"
#include "KtoValue.h"
#include "PaneExport.h"
#include "ResourceIds.h"
#include "Strings.h"
#include "SubtreeExport.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include <stdexcept>

namespace tarnel {

namespace {

bool endsWith(const wxString& text, const char* suffix) {
    return text.Lower().EndsWith(suffix);
}

// The rows selected when several are, else every row shown.
std::vector<int> rowsToExport(const WxListControl& list) {
    std::vector<int> selected = list.selectedRows();
    return selected.size() > 1 ? selected : list.shownRows();
}

// The name under which a store about to be opened is tried first, on a connection of its own, so
// that one that will not open leaves the store read until now as it was.
constexpr char16_t kTrialSource[] = u"TarnelStoreOnTrial";

// Opens `location` on a connection of its own and closes it again: the status of that open.
KTO_STATUS tryOpen(const std::string& location) {
    KTO_STATUS status = KTO_SetDataSourceLocation(kTrialSource, location.c_str());
    if (status == KTO_OK) {
        KTO_PS_Directory trial;
        status = trial.OpenDataSource(kTrialSource, 0, 0);
        if (status >= 0) {
            trial.CloseDataSource();
        }
    }
    KTO_SetDataSourceLocation(kTrialSource, nullptr);
    return status < 0 ? status : KTO_OK;
}

} // namespace

bool CTabView::OpenStore(const wxString& path, bool cache) {
    if (!hasPanes()) {
        return false;
    }
    const std::string location = "sqlite:" + std::string(path.utf8_str());
    // A file that is no store leaves everything as it was: the panes, the walk that runs, the
    // store read until now. Only the message says what happened.
    if (const KTO_STATUS status = tryOpen(location); status != KTO_OK) {
        const wxString message =
            wxString::Format(res::LoadString(res::kStringStoreNotOpenedAs), path,
                             cache ? "local host cache" : "main store", openFailureWords(status));
        setStatus(message);
        wxMessageBox(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, form_);
        return false;
    }
    // Whatever runs reads a store about to be replaced, or keeps the refresh of the tree that
    // shows it from starting: it stops first, so the open happens whole.
    StopWalk();
    if (const KTO_STATUS status = KTO_SetDataSourceLocation(
            cache ? kto::names::kLocalHostCache : nullptr, location.c_str());
        status != KTO_OK) {
        // The name is not repeated: it may hold what the refusal is about.
        setStatus(fromUtf8(storeNotOpenedStatus(status)));
        return false;
    }
    noteStoreOpened(path, cache);
    history_.forgetTab(cache ? kTabLhc : kTabDirectory);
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
    if (auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame)) {
        frame->SetTitle(Caption());
    }
    return (cache ? session_->cacheConnection() : session_->mainConnection()).connected;
}

void CTabView::OnOpenStore(wxCommandEvent& event) {
    const bool cache = event.GetId() == res::kCommandOpenCacheStore;
    wxFileDialog ask(
        form_,
        res::LoadString(cache ? res::kStringOpenCacheStoreTitle : res::kStringOpenStoreTitle),
        wxString(), wxString(), res::LoadString(res::kStringStoreFilesFilter),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (ask.ShowModal() == wxID_OK) {
        OpenStore(ask.GetPath(), cache);
    }
}

bool CTabView::ExportPane(const wxString& path) {
    if (!session_) {
        return false;
    }
    const int tab = session_->currentTab;
    const bool json = endsWith(path, ".json");
    std::size_t written = 0;
    const auto writePane = [&](std::ostream& out) {
        if (exportSearch(out, json, written)) {
            // the Search tab's own columns
        } else if (WxTreeControl* tree = treeControl(tab)) {
            written = json ? WriteTreeJson(out, *tree, directoryOf(tab)) : WriteTreeCsv(out, *tree);
        } else if (tab == kTabCompare) {
            std::vector<Difference> rows;
            for (const int row : rowsToExport(*compareListControl_)) {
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
            const std::vector<int> rows = rowsToExport(*list);
            if (json) {
                WriteListJson(out, *list, rows);
            } else {
                WriteListCsv(out, *list, kListColumnNames[tab == kTabUids ? 1 : 0], rows);
            }
            written = rows.size();
        }
    };
    if (const std::optional<std::string> failure = WriteExportFile(path.utf8_string(), writePane)) {
        setStatus(fromUtf8(notExportedStatus(utf8(wxString(failure->c_str(), *wxConvFileName)))));
        return false;
    }
    setStatus(fromUtf8(exportedStatus(written, treeControl(tab) != nullptr, utf8(path))));
    return true;
}

void CTabView::OnExportPane(wxCommandEvent&) {
    if (!session_) {
        return;
    }
    static const char* const names[] = {"directory", "lhc",     "contextids",
                                        "uids",      "compare", "search"};
    const int tab = session_->currentTab;
    wxFileDialog ask(form_, res::LoadString(res::kStringExportPaneTitle), wxString(),
                     wxString(names[tabIndex(tab)]) + ".csv",
                     res::LoadString(res::kStringExportFilesFilter),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (ask.ShowModal() == wxID_OK) {
        wxString path = ask.GetPath();
        if (ask.GetFilterIndex() == 1 && !endsWith(path, ".json")) {
            path += ".json";
        }
        ExportPane(path);
    }
}

bool CTabView::ExportSubtree(const wxString& path) {
    int tab = kTabDirectory;
    std::u16string dn;
    if (!hasPanes() || !selectedEntryDn(tab, dn)) {
        setStatus("Export Subtree: select an entry first");
        return false;
    }
    const int storeTab = tab == kTabLhc ? kTabLhc : kTabDirectory; // a list's rows: the main store
    const ExportFormat format = endsWith(path, ".json")  ? ExportFormat::Json
                                : endsWith(path, ".csv") ? ExportFormat::Csv
                                                         : ExportFormat::Text;
    SubtreeExportResult result;
    const auto writeSubtree = [&](std::ostream& out) {
        result = WriteSubtree(out, directoryOf(storeTab), dn, kAllLevels, format);
        if (result.status < 0) {
            throw std::runtime_error(std::string(kto::statusText(result.status)));
        }
    };
    const wxString where = dn.empty() ? wxString("the whole store") : toWxShown(dn);
    if (const std::optional<std::string> failure =
            WriteExportFile(std::string(path.fn_str()), writeSubtree)) {
        setStatus(wxString::Format("Not exported: %s: %s", where,
                                   wxString(failure->c_str(), *wxConvFileName)));
        return false;
    }
    setStatus(wxString::Format("Exported %zu nodes below %s to %s", result.written, where, path));
    return true;
}

void CTabView::OnExportSubtree(wxCommandEvent&) {
    int tab = kTabDirectory;
    std::u16string dn;
    if (!hasPanes() || !selectedEntryDn(tab, dn)) {
        setStatus("Export Subtree: select an entry first");
        return;
    }
    wxFileDialog ask(form_, "Export Subtree", wxString(), "subtree.txt",
                     "Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|JSON files (*.json)|*.json",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (ask.ShowModal() == wxID_OK) {
        static const char* const extensions[] = {".txt", ".csv", ".json"};
        wxString path = ask.GetPath();
        const int chosen = ask.GetFilterIndex();
        if (chosen >= 0 && chosen < 3 && !endsWith(path, extensions[chosen])) {
            path += extensions[chosen];
        }
        ExportSubtree(path);
    }
}

} // namespace tarnel
