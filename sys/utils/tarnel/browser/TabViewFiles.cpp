// The view's files: a store opened in place of the data-source file's, and a pane exported.
#include "CTabView.h"
#include "TabViewShared.h"

#include "CompareDetails.h"
#include "KtoNames.h"
#include "KtoValue.h"
#include "PaneExport.h"
#include "ResourceIds.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <wx/filedlg.h>
#include <wx/notebook.h>

namespace tarnel {

namespace {

bool endsWith(const wxString& text, const char* suffix) {
    return text.Lower().EndsWith(suffix);
}

} // namespace

bool CTabView::OpenStore(const wxString& path, bool cache) {
    if (!hasPanes()) {
        return false;
    }
    // Whatever runs reads a store about to be replaced, or keeps the refresh of the tree that
    // shows it from starting: it stops first, so the open happens whole.
    StopWalk();
    const std::string location = "sqlite:" + std::string(path.utf8_str());
    if (const KTO_STATUS status = KTO_SetDataSourceLocation(
            cache ? kto::names::kLocalHostCache : nullptr, location.c_str());
        status != KTO_OK) {
        // The name is not repeated: it may hold what the refusal is about.
        setStatus(wxString::Format("Store not opened: %s", kto::statusText(status).data()));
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

bool CTabView::ExportPane(const wxString& path) {
    if (!session_) {
        return false;
    }
    const int tab = session_->currentTab;
    const bool json = endsWith(path, ".json");
    std::size_t written = 0;
    const auto writePane = [&](std::ostream& out) {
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
    };
    if (const std::optional<std::string> failure = WriteExportFile(path.utf8_string(), writePane)) {
        setStatus(
            wxString::Format("Not exported: %s", wxString(failure->c_str(), *wxConvFileName)));
        return false;
    }
    setStatus(wxString::Format("Exported %zu %s to %s", written,
                               treeControl(tab) ? "nodes" : "rows", path));
    return true;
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

} // namespace tarnel
