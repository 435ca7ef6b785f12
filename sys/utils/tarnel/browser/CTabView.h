// The one view of the application: the tab strip, the four panes under it, and the session that
// fills them. The browser's one toolkit file.
#pragma once

#include "BrowserHooks.h"
#include "BrowserSession.h"

#include <wx/docview.h>
#include <wx/imaglist.h>

#include <memory>

class wxBookCtrlEvent;
class wxNotebook;
class wxPanel;
class wxTreeEvent;

namespace tarnel {

class CListCtrl;
class CTreeCtrl;
class WxListControl;
class WxTreeControl;

class CTabView : public wxView {
public:
    CTabView();
    ~CTabView() override;

    // Builds the form and its controls in the main frame, binds them, then runs the initial update.
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}

    void OnInitialUpdate();
    void BuildImageList();
    void InsertTabs();
    // Shows the pane of the strip's selection; never refreshes it.
    void SelectTab();
    // The strip over the whole form, the panes below its header. Controls not made yet stay put.
    void LayoutPanes(int width, int height);
    // The Refresh command: rebuilds the pane in front, with a busy cursor, and says in the status
    // bar how much it added.
    void RefreshCurrentTab();
    // Empties all four panes (the main frame calls this before it closes).
    void ClearAll();

    // What the window shows, for its tests.
    std::int32_t currentTab() const { return session_ ? session_->currentTab : kTabDirectory; }
    wxNotebook* tabStrip() const { return tabStrip_; }
    CTreeCtrl* mainTree() const { return mainTree_; }
    CTreeCtrl* cacheTree() const { return cacheTree_; }
    CListCtrl* contextList() const { return contextList_; }
    CListCtrl* uidList() const { return uidList_; }
    wxWindow* pane(int tab) const;
    wxImageList* imageList() const { return imageList_.get(); }
    wxPanel* form() const { return form_; }

private:
    void createForm(wxWindow* parent);
    void OnTabChanged(wxBookCtrlEvent& event);
    void OnFormSize(wxSizeEvent& event);
    void OnFormDestroy(wxWindowDestroyEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnMainTreeExpanding(wxTreeEvent& event);
    void OnCacheTreeExpanding(wxTreeEvent& event);
    int tabHeaderHeight() const;
    // The session fills the panes only while the form and its controls exist.
    bool hasPanes() const { return session_ && form_; }
    void setStatus(const wxString& text) const;

    // The controls, in the order the form binds them to; the form owns them as their parent.
    CTreeCtrl* mainTree_ = nullptr;
    CTreeCtrl* cacheTree_ = nullptr;
    CListCtrl* contextList_ = nullptr;
    CListCtrl* uidList_ = nullptr;
    wxNotebook* tabStrip_ = nullptr;
    std::unique_ptr<wxImageList> imageList_;
    wxPanel* form_ = nullptr;

    std::unique_ptr<WxTreeControl> mainTreeControl_;
    std::unique_ptr<WxTreeControl> cacheTreeControl_;
    std::unique_ptr<WxListControl> contextListControl_;
    std::unique_ptr<WxListControl> uidListControl_;
    BrowserHooks hooks_;
    // currentTab, the two directories, their opened flags and the last record live here.
    std::unique_ptr<BrowserSession> session_;

    wxDECLARE_DYNAMIC_CLASS(CTabView);
    wxDECLARE_EVENT_TABLE();
};

} // namespace tarnel
