// The application: settings, the document template, the main window, About.
#pragma once

#include "TopLevelRead.h"

#include <wx/app.h>
#include <wx/docview.h>

#include <memory>

namespace tarnel {

class CMainFrame;

class CTarnelApp : public wxApp, public TopLevelSource {
public:
    CTarnelApp();
    ~CTarnelApp() override;

    bool OnInit() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    // The main frame with its document and view, captioned and shown. Start-up makes the first;
    // the window tests make one each.
    CMainFrame* CreateMainWindow();
    wxDocManager* docManager() const { return docManager_.get(); }
    // The stores' top levels read for the window being made, once.
    std::unique_ptr<TopLevelRead> takeTopLevelRead() override { return std::move(topLevelRead_); }

    static constexpr const char* kVendor = "Local AppWizard-Generated Applications";
    static constexpr int kRecentFiles = 9;

private:
    void OnAppAbout(wxCommandEvent& event);
    void registerTemplate();

    std::unique_ptr<wxDocManager> docManager_;
    std::unique_ptr<TopLevelRead> topLevelRead_;

    wxDECLARE_EVENT_TABLE();
};

} // namespace tarnel

wxDECLARE_APP(tarnel::CTarnelApp);
