// The main frame: menu, F5, the status bar with its indicators, and an orderly close.
#pragma once

#include <wx/docview.h>

class wxSplitterWindow;

namespace tarnel {

class CDetailsPanel;
class CFindBar;

class CMainFrame : public wxDocParentFrame {
public:
    CMainFrame() = default;
    ~CMainFrame() override;
    // The frame, then its status bar; false (and no window) when either fails.
    bool Create(wxDocManager* manager, const wxString& title);

    // Where the view puts its form: beside the details panel, above the find bar.
    wxWindow* formParent();
    void attachForm(wxWindow* form);
    CDetailsPanel* details() const { return details_; }
    CFindBar* findBar() const { return findBar_; }
    // Hidden, the form fills the frame as if the panel were not there.
    void showDetails(bool show);
    bool detailsShown() const;
    void showFindBar(bool show);
    bool findBarShown() const;

private:
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void updateIndicators();

    wxSplitterWindow* splitter_ = nullptr;
    wxWindow* form_ = nullptr;
    CDetailsPanel* details_ = nullptr;
    CFindBar* findBar_ = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CMainFrame);
    wxDECLARE_EVENT_TABLE();
};

} // namespace tarnel
