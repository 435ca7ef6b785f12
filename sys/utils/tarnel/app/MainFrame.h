// The main frame: menu, F5, the status bar with its indicators, and an orderly close.
#pragma once

#include <wx/docview.h>

class wxSplitterWindow;

namespace tarnel {

class CMainFrame : public wxDocParentFrame {
public:
    CMainFrame() = default;
    ~CMainFrame() override;
    // The frame, then its status bar; false (and no window) when either fails.
    bool Create(wxDocManager* manager, const wxString& title);

protected:
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id,
                                   const wxString& name) override;

private:
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void updateIndicators();

    wxDECLARE_DYNAMIC_CLASS(CMainFrame);
    wxDECLARE_EVENT_TABLE();
};

} // namespace tarnel
