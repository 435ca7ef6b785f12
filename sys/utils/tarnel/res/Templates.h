// The dialog and form templates: the About box (100) and the browser's form (102).
#pragma once

class wxDialog;
class wxNotebook;
class wxPanel;
class wxWindow;

namespace tarnel {
class CListCtrl;
class CTreeCtrl;
} // namespace tarnel

namespace tarnel::res {

// Dialog 100, "About Tarnel": 217 x 55 dialog units, its four controls in order.
void BuildAboutBox(wxDialog& box);

// Form 102 and its controls, in template order. The lists start hidden; where the controls
// stand does not matter, as the view lays them out.
struct TabViewForm {
    wxPanel* form = nullptr;
    wxNotebook* tabStrip = nullptr;   // 1003
    CTreeCtrl* mainTree = nullptr;    // 1004
    CTreeCtrl* cacheTree = nullptr;   // 1011
    CListCtrl* contextList = nullptr; // 1000
    CListCtrl* uidList = nullptr;     // 1013
};
TabViewForm CreateTabViewForm(wxWindow* parent);

} // namespace tarnel::res
