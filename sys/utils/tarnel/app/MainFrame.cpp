#include "MainFrame.h"

#include "AccessibleText.h"
#include "AppIcons.h"
#include "CTabView.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "StoreDropTarget.h"
#include "Strings.h"

#include <wx/config.h>
#include <wx/menu.h>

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

wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id,
                                           const wxString& name) {
    // A status bar a screen reader can read.
    auto* status = new SpokenStatusBar(this, id, style, name);
    status->SetFieldsCount(number);
    return status;
}

bool CMainFrame::Create(wxDocManager* manager, const wxString& title) {
    if (!wxDocParentFrame::Create(manager, nullptr, wxID_ANY, title)) {
        return false;
    }
    // The document frame binds its own close handler, which closes the documents and never passes
    // the event on; a handler bound after it runs before it, as the browser must be emptied first.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // Small enough for a corner of the screen; large enough for the four tabs of the strip and a
    // few lines of a pane above the status bar. Set before anything is shown, so that a window
    // manager never gives the menu bar less room than it needs.
    SetMinSize(FromDIP(wxSize(440, 340)));
    // The client size, not the whole size: a frame given its whole size before the window
    // manager has said how large its decorations are is shown, hidden and shown again once it
    // has, and GTK squeezes the menu bar while it does.
    SetClientSize(FromDIP(wxSize(900, 600)));
    SetIcons(res::LoadApplicationIcons());
    SetMenuBar(res::CreateMainMenu());
    if (wxMenuItem* refresh = GetMenuBar()->FindItem(res::kCommandRefresh)) {
        setAccessibleName(*refresh, refresh->GetItemLabelText().BeforeFirst(' '));
    }
    SetAcceleratorTable(res::CreateMainAccelerators());
    if (wxMenu* recent = res::RecentStoresMenu(*GetMenuBar())) {
        manager->FileHistoryUseMenu(recent);
        manager->FileHistoryAddFilesToMenu(recent);
    }
    SetDropTarget(new CStoreDropTarget(*manager));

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

    // The view puts its form in the splitter, with the details panel beside it when shown, and
    // its find bar in the sizer below.
    auto* splitter = new wxSplitterWindow(this, res::kFormSplitter, wxDefaultPosition,
                                          wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter->SetMinimumPaneSize(FromDIP(120));
    splitter->SetSashGravity(1.0); // a wider window widens the panes, not the details
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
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
    wxDocManager* manager = GetDocumentManager();
    auto* view = wxDynamicCast(manager->GetAnyUsableView(), CTabView);
    // What the window looks like now is what the next start shows.
    if (wxConfigBase* config = wxConfigBase::Get()) {
        SaveFrameState(*config, *this);
        if (view) {
            view->SaveWindowState(*config);
        }
        config->SetPath("/RecentStores");
        manager->FileHistorySave(*config);
        config->SetPath("/");
        config->Flush();
    }
    if (wxMenu* recent = GetMenuBar() ? res::RecentStoresMenu(*GetMenuBar()) : nullptr) {
        manager->FileHistoryRemoveMenu(recent); // the history outlives this menu
    }
    // The browser gives back every node and row before the view and its controls go.
    if (view) {
        view->ClearAll();
    }
    event.Skip();
}

} // namespace tarnel
