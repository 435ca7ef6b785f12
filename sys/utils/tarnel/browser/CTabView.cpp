#include "CTabView.h"

#include "Icons.h"
#include "ResourceIds.h"
#include "WxListControl.h"
#include "WxText.h"
#include "WxTreeControl.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace tarnel {

wxIMPLEMENT_DYNAMIC_CLASS(CTabView, wxView);

// The main frame hands the view every event that reaches it: its commands, and the notifications
// of the form's controls, which rise through the form to the frame. Each arrives here once.
wxBEGIN_EVENT_TABLE(CTabView, wxView)
    EVT_NOTEBOOK_PAGE_CHANGED(res::kTabStrip, CTabView::OnTabChanged)
    EVT_MENU(res::kCommandRefresh, CTabView::OnRefresh)
    EVT_TREE_ITEM_EXPANDING(res::kMainTree, CTabView::OnMainTreeExpanding)
    EVT_TREE_ITEM_COLLAPSING(res::kMainTree, CTabView::OnMainTreeExpanding)
    EVT_TREE_ITEM_EXPANDING(res::kCacheTree, CTabView::OnCacheTreeExpanding)
    EVT_TREE_ITEM_COLLAPSING(res::kCacheTree, CTabView::OnCacheTreeExpanding)
wxEND_EVENT_TABLE()

namespace {

// The height of the strip's header where the toolkit cannot say.
constexpr int kDefaultHeaderHeight = 22;

// The image list's pictures, by index.
constexpr int kImageIcons[] = {res::kIconPlaceholder, res::kIconValue,  res::kIconEntry,
                               res::kIconAttribute,   res::kIconTree,   res::kIconLockedEntry,
                               res::kIconConsole,     res::kIconSearch, res::kIconFlaggedAttribute};
static_assert(std::size(kImageIcons) == kImageFlaggedAttribute + 1);

} // namespace

CTabView::CTabView() {
    hooks_.message = [this](std::u16string_view text) {
        wxMessageBox(toWx(text), wxTheApp->GetAppDisplayName(), wxOK, form_);
    };
    hooks_.trace = [](std::u16string_view line) { wxLogDebug("%s", toWx(line)); };
}

CTabView::~CTabView() {
    session_.reset(); // closes whichever connections are open
    mainTreeControl_.reset();
    cacheTreeControl_.reset();
    contextListControl_.reset();
    uidListControl_.reset();
    if (form_) {
        form_->Unbind(wxEVT_DESTROY, &CTabView::OnFormDestroy, this);
        form_->Destroy(); // and with it the controls, before the image list they show
    }
    imageList_.reset();
}

bool CTabView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) {
        return false;
    }
    auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    if (frame == nullptr) {
        return false;
    }
    createForm(frame);

    // Binding, in the order 1004, 1011, 1000, 1013, 1003.
    mainTreeControl_ = std::make_unique<WxTreeControl>(*mainTree_);
    cacheTreeControl_ = std::make_unique<WxTreeControl>(*cacheTree_);
    contextListControl_ = std::make_unique<WxListControl>(*contextList_);
    uidListControl_ = std::make_unique<WxListControl>(*uidList_);
    session_ = std::make_unique<BrowserSession>(
        BrowserPanes{*mainTreeControl_, *cacheTreeControl_, *contextListControl_, *uidListControl_},
        hooks_);
    // A size event does not rise to the frame, so the form's own comes here directly.
    form_->Bind(wxEVT_SIZE, &CTabView::OnFormSize, this);
    form_->Bind(wxEVT_DESTROY, &CTabView::OnFormDestroy, this);

    OnInitialUpdate();
    return true;
}

void CTabView::createForm(wxWindow* parent) {
    // Form 102 and its controls, in template order. Where the controls stand does not matter,
    // as LayoutPanes places them; the lists start hidden.
    form_ = new wxPanel(parent, res::kTabViewForm);
    tabStrip_ = new wxNotebook(form_, res::kTabStrip);
    mainTree_ = new CTreeCtrl(form_, res::kMainTree);
    cacheTree_ = new CTreeCtrl(form_, res::kCacheTree);
    contextList_ = new CListCtrl(form_, res::kContextList);
    uidList_ = new CListCtrl(form_, res::kUidList);
    contextList_->Hide();
    uidList_->Hide();
}

void CTabView::OnInitialUpdate() {
    for (int tab = kTabDirectory; tab <= kTabUids; ++tab) {
        pane(tab)->Hide();
    }
    BuildImageList();
    InsertTabs();
    const wxSize size = form_->GetClientSize();
    LayoutPanes(size.x, size.y);
    SelectTab();
    session_->InitialConnect();
    contextList_->AppendColumn("ContextId", wxLIST_FORMAT_LEFT, 100);
    contextList_->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 500);
    uidList_->AppendColumn("UID", wxLIST_FORMAT_LEFT, 200);
    uidList_->AppendColumn("Full DN Path", wxLIST_FORMAT_LEFT, 500);
}

void CTabView::BuildImageList() {
    imageList_ = std::make_unique<wxImageList>(16, 16, true, 0);
    for (const int icon : kImageIcons) {
        imageList_->Add(res::LoadIconBitmap(icon, 16));
    }
    for (CTreeCtrl* tree : {mainTree_, cacheTree_}) {
        tree->SetIndent(10);
        tree->SetImageList(imageList_.get());
    }
    tabStrip_->SetImageList(imageList_.get());
}

void CTabView::InsertTabs() {
    // The strip only shows tabs: its pages stay empty, and the panes lie over them.
    struct Tab {
        const char* text;
        int image;
    };
    const Tab tabs[] = {
        {"Directory", kImageTree}, {"LHC", kImageTree}, {"ContextIds", -1}, {"UIDs", -1}};
    for (const Tab& tab : tabs) {
        tabStrip_->AddPage(new wxPanel(tabStrip_), tab.text, false, tab.image);
    }
}

wxWindow* CTabView::pane(int tab) const {
    switch (tab) {
    case kTabDirectory:
        return mainTree_;
    case kTabLhc:
        return cacheTree_;
    case kTabContextIds:
        return contextList_;
    case kTabUids:
        return uidList_;
    default:
        return nullptr;
    }
}

void CTabView::SelectTab() {
    const int selection = tabStrip_->GetSelection();
    for (int tab = kTabDirectory; tab <= kTabUids; ++tab) {
        pane(tab)->Hide();
    }
    session_->currentTab = selection;
    if (wxWindow* shown = pane(selection)) {
        shown->Show();
        shown->Raise();
    }
}

int CTabView::tabHeaderHeight() const {
    // What the strip needs beyond an empty page: its header, on this platform.
    const int header = tabStrip_ ? tabStrip_->CalcSizeFromPage(wxSize(0, 0)).y : 0;
    return header > 0 ? header : kDefaultHeaderHeight;
}

void CTabView::LayoutPanes(int width, int height) {
    if (tabStrip_) {
        tabStrip_->SetSize(0, 0, width, height);
        tabStrip_->Refresh();
    }
    const int header = tabHeaderHeight();
    for (int tab = kTabDirectory; tab <= kTabUids; ++tab) {
        if (wxWindow* window = pane(tab)) {
            window->SetSize(0, header, width, std::max(0, height - header));
            window->Refresh();
        }
    }
}

void CTabView::OnFormSize(wxSizeEvent& event) {
    event.Skip(); // the form's own size handling first
    const wxSize size = form_->GetClientSize();
    LayoutPanes(size.x, size.y);
}

void CTabView::OnFormDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != form_) {
        return;
    }
    // The frame, and the form with it, went before the view: the controls still stand, so the
    // records go back now, and nothing is left pointing at a window.
    session_->ClearAll();
    mainTreeControl_.reset();
    cacheTreeControl_.reset();
    contextListControl_.reset();
    uidListControl_.reset();
    form_ = nullptr;
    tabStrip_ = nullptr;
    mainTree_ = cacheTree_ = nullptr;
    contextList_ = uidList_ = nullptr;
}

void CTabView::OnTabChanged(wxBookCtrlEvent& event) {
    event.Skip();
    SelectTab();
}

void CTabView::setStatus(const wxString& text) const {
    if (auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame)) {
        frame->SetStatusText(text, 0);
    }
}

void CTabView::RefreshCurrentTab() {
    if (!hasPanes()) {
        return;
    }
    static const char* const names[] = {"Directory", "LHC", "ContextIds", "UIDs"};
    const std::int32_t tab = session_->currentTab;
    wxWindow* shown = pane(tab);
    const wxBusyCursor busy;
    wxWindowUpdateLocker painted; // once, when complete, whatever the fill throws
    if (shown) {
        painted.Lock(shown);
    }
    const BrowserSession::RefreshResult result = session_->Refresh();
    const bool list = tab == kTabContextIds || tab == kTabUids;
    const char* name = tab >= 0 && tab <= kTabUids ? names[tab] : names[kTabUids];
    setStatus(result.connected ? wxString::Format("%s: %zu %s added", name, result.added,
                                                  list ? "rows" : "entries")
                               : wxString::Format("%s: the data source could not be opened", name));
}

void CTabView::OnRefresh(wxCommandEvent&) {
    RefreshCurrentTab();
}

void CTabView::OnMainTreeExpanding(wxTreeEvent& event) {
    if (hasPanes()) {
        session_->OnExpanding(*mainTreeControl_, WxTreeControl::toItem(event.GetItem()));
    }
}

void CTabView::OnCacheTreeExpanding(wxTreeEvent& event) {
    if (hasPanes()) {
        session_->OnExpanding(*cacheTreeControl_, WxTreeControl::toItem(event.GetItem()));
    }
}

void CTabView::ClearAll() {
    if (hasPanes()) {
        session_->ClearAll();
    }
}

} // namespace tarnel
