#include "MainFrame.h"

#include "CTabView.h"
#include "DetailsPanel.h"
#include "FindBar.h"
#include "Icons.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "Strings.h"

#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

namespace tarnel {

wxIMPLEMENT_DYNAMIC_CLASS(CMainFrame, wxDocParentFrame);

wxBEGIN_EVENT_TABLE(CMainFrame, wxDocParentFrame)
    EVT_IDLE(CMainFrame::OnIdle)
wxEND_EVENT_TABLE()

namespace {

// The panes after the message pane, with the key each one shows the state of.
struct Indicator {
    int text;
    wxKeyCode key;
};
constexpr Indicator kIndicators[] = {
    {res::kStringIndicatorCaps, WXK_CAPITAL},
    {res::kStringIndicatorNum, WXK_NUMLOCK},
    {res::kStringIndicatorScroll, WXK_SCROLL},
};

} // namespace

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create(wxDocManager* manager, const wxString& title) {
    if (!wxDocParentFrame::Create(manager, nullptr, wxID_ANY, title, wxDefaultPosition,
                                  wxSize(900, 600))) {
        return false;
    }
    // The document frame binds its own close handler, which closes the documents and never passes
    // the event on; a handler bound after it runs before it, as the browser must be emptied first.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    SetIcons(res::LoadIconBundle(res::kMainFrame));
    SetMenuBar(res::CreateMainMenu());
    SetAcceleratorTable(res::CreateMainAccelerators());

    wxStatusBar* status = CreateStatusBar(1 + static_cast<int>(std::size(kIndicators)),
                                          wxSTB_DEFAULT_STYLE, res::kStatusBar);
    if (status == nullptr) {
        Destroy();
        return false;
    }
    int widths[1 + std::size(kIndicators)] = {-1};
    for (std::size_t i = 0; i < std::size(kIndicators); ++i) {
        widths[i + 1] = status->GetTextExtent(res::LoadString(kIndicators[i].text)).x + 16;
    }
    status->SetStatusWidths(static_cast<int>(std::size(widths)), widths);
    SetStatusText(res::LoadString(res::kStringReady), 0);
    updateIndicators();

    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter_->SetMinimumPaneSize(FromDIP(120));
    splitter_->SetSashGravity(1.0); // a wider window widens the panes, not the details
    details_ = new CDetailsPanel(splitter_, res::kDetailsPanel);
    details_->Hide();
    findBar_ = new CFindBar(this, res::kFindBar);
    findBar_->Hide();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter_, 1, wxEXPAND);
    sizer->Add(findBar_, 0, wxEXPAND);
    SetSizer(sizer);
    return true;
}

wxWindow* CMainFrame::formParent() {
    return splitter_ ? static_cast<wxWindow*>(splitter_) : this;
}

void CMainFrame::attachForm(wxWindow* form) {
    form_ = form;
    if (splitter_ && form_ && form_->GetParent() == splitter_) {
        splitter_->Initialize(form_);
    }
}

void CMainFrame::showDetails(bool show) {
    if (!splitter_ || !form_ || show == detailsShown()) {
        return;
    }
    if (show) {
        const int width = std::min(FromDIP(420), splitter_->GetClientSize().x / 2);
        splitter_->SplitVertically(form_, details_, -width);
    } else {
        splitter_->Unsplit(details_);
    }
}

bool CMainFrame::detailsShown() const {
    return splitter_ && splitter_->IsSplit();
}

void CMainFrame::showFindBar(bool show) {
    if (findBar_ && findBar_->IsShown() != show) {
        findBar_->Show(show);
        Layout();
    }
}

bool CMainFrame::findBarShown() const {
    return findBar_ && findBar_->IsShown();
}

void CMainFrame::updateIndicators() {
    wxStatusBar* status = GetStatusBar();
    if (status == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kIndicators); ++i) {
        const wxString text =
            wxGetKeyState(kIndicators[i].key) ? res::LoadString(kIndicators[i].text) : wxString();
        const int field = static_cast<int>(i) + 1;
        if (status->GetStatusText(field) != text) {
            status->SetStatusText(text, field);
        }
    }
}

void CMainFrame::OnIdle(wxIdleEvent& event) {
    updateIndicators();
    event.Skip();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // The browser gives back every node and row before the view and its controls go.
    if (auto* view = wxDynamicCast(GetDocumentManager()->GetAnyUsableView(), CTabView)) {
        view->ClearAll();
    }
    event.Skip();
}

} // namespace tarnel
