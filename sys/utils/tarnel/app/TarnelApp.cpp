#include "TarnelApp.h"

#include "AboutBox.h"
#include "CTabView.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "StatusText.h"
#include "Strings.h"
#include "TarnelDoc.h"
#include "WalkRunner.h"

#include <wx/config.h>
#include <wx/filehistory.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace tarnel {

wxBEGIN_EVENT_TABLE(CTarnelApp, wxApp)
    EVT_MENU(res::kCommandAbout, CTarnelApp::OnAppAbout)
wxEND_EVENT_TABLE()

namespace {

// A document manager whose recent-file list is File > Recent Stores: its commands are the
// view's, not the document manager's own.
class CDocManager : public wxDocManager {
public:
    CDocManager() : wxDocManager(0, false) {}
    wxFileHistory* OnCreateFileHistory() override {
        return new wxFileHistory(CTarnelApp::kRecentFiles, res::kCommandRecentStore);
    }
};

} // namespace

CTarnelApp::CTarnelApp() = default;
CTarnelApp::~CTarnelApp() = default;

bool CTarnelApp::OnInit() {
    // The native controls have their own look: nothing to enable for it.
    // Settings under the vendor, as the framework keeps them: the window's state and the
    // stores opened last.
    SetVendorName(kVendor);
    SetAppName(res::LoadString(res::kStringAppTitle));
    SetAppDisplayName(res::LoadString(res::kStringAppTitle));
    UseProgramConfig();
    wxConfigBase& config = *wxConfigBase::Get();
    RestoreLastStores(config);

    docManager_ = std::make_unique<CDocManager>();
    docManager_->Initialize();
    config.SetPath("/RecentStores");
    docManager_->FileHistoryLoad(config);
    config.SetPath("/");

    registerTemplate();

    // The program's own command line is handled before the toolkit starts (CommandLine.h).
    if (!wxApp::OnInit()) {
        return false;
    }
    return CreateMainWindow() != nullptr;
}

void CTarnelApp::registerTemplate() {
    using res::DocumentField;
    // The manager owns it, and drops it when the main frame closes.
    new wxDocTemplate(docManager_.get(), res::DocumentTypeField(DocumentField::FileNewName),
                      res::DocumentTypeField(DocumentField::Filter), wxString(),
                      res::DocumentTypeField(DocumentField::Extension),
                      res::DocumentTypeField(DocumentField::RegistryId),
                      res::DocumentTypeField(DocumentField::RegistryName), wxCLASSINFO(CTarnelDoc),
                      wxCLASSINFO(CTabView));
}

CMainFrame* CTarnelApp::CreateMainWindow() {
    // The stores' top levels are read while the window is made, which takes as long.
    topLevelRead_ = std::make_unique<TopLevelRead>();
    if (docManager_->GetTemplates().empty()) {
        registerTemplate(); // a window made after the last one closed
    }
    auto* frame = new CMainFrame();
    if (!frame->Create(docManager_.get(), res::LoadString(res::kStringAppTitle))) {
        return nullptr;
    }
    SetTopWindow(frame);
    if (docManager_->CreateDocument(wxString(), wxDOC_NEW) == nullptr) {
        frame->Destroy();
        return nullptr;
    }
    auto* view = wxDynamicCast(docManager_->GetAnyUsableView(), CTabView);
    if (wxConfigBase* config = wxConfigBase::Get()) {
        RestoreFrameState(*config, *frame);
        if (view) {
            view->RestoreWindowState(*config);
        }
    }
    frame->SetTitle(view ? view->Caption() : res::LoadString(res::kStringAppName));
    frame->Show(true);
    frame->Update();
    return frame;
}

int CTarnelApp::OnExit() {
    topLevelRead_.reset();
    docManager_.reset();
    WaitForEndingWalks(); // walks stopped when their window closed, which no window waits for
    delete wxConfigBase::Set(nullptr);
    return wxApp::OnExit();
}

void CTarnelApp::OnAppAbout(wxCommandEvent&) {
    CAboutBox about(GetTopWindow());
    about.ShowModal();
}

bool CTarnelApp::OnExceptionInMainLoop() {
    try {
        throw;
    } catch (const std::exception& error) {
        wxLogError("%s",
                   wxString::FromUTF8(tableText(res::kStringUnexpectedErrorWhy, {error.what()})));
    } catch (...) {
        wxLogError("%s", res::LoadString(res::kStringUnexpectedError));
    }
    return true; // report it and go on
}

void CTarnelApp::OnUnhandledException() {
    wxLogError("%s", res::LoadString(res::kStringUnexpectedError));
}

} // namespace tarnel
