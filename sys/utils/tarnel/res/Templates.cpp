/*
 * Builds the controls of the About box and of the browser's form in code. The controls are created
 * with new and belong to their parent window, which destroys them, so the pointers in TabViewForm
 * are for use and not for deletion.
 */
#include "Templates.h"

#include "Icons.h"
#include "ResourceIds.h"
#include "WxListControl.h"
#include "WxTreeControl.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace tarnel::res {

void BuildAboutBox(wxDialog& box) {
    // Dialog units, as the template gives them, so the box keeps its proportions at any font.
    const auto at = [&box](int x, int y) { return box.ConvertDialogToPixels(wxPoint(x, y)); };
    const auto size = [&box](int w, int h) { return box.ConvertDialogToPixels(wxSize(w, h)); };
    // Dialog units are a quarter of the font's average character width and an eighth of its
    // height: with 8 x 16 pixel characters this is 434 x 110 pixels. The box needs its final font
    // before this call.
    box.SetClientSize(size(217, 55));

    new wxStaticBitmap(&box, wxID_ANY, LoadIconBitmap(kMainFrame, 32), at(11, 17), size(20, 20));
    auto* name = new wxStaticText(&box, wxID_ANY, wxString(), at(40, 10), size(119, 8));
    name->SetLabelText("Vexford Tarnel"); // no mnemonic
    auto* line = new wxStaticText(&box, wxID_ANY, wxString(), at(40, 25), size(119, 8));
    line->SetLabelText("Read-only browser of directory stores");
    auto* ok = new wxButton(&box, wxID_OK, "OK", at(178, 7), size(32, 14));
    ok->SetDefault();
    ok->SetFocus();
}

TabViewForm CreateTabViewForm(wxWindow* parent) {
    TabViewForm form;
    form.form = new wxPanel(parent, kTabViewForm);
    form.tabStrip = new wxNotebook(form.form, kTabStrip);
    // Trees and lists are siblings of the notebook, not its pages, so changing tabs does not show
    // or hide them by itself.
    form.mainTree = new CTreeCtrl(form.form, kMainTree);
    form.cacheTree = new CTreeCtrl(form.form, kCacheTree);
    form.contextList = new CListCtrl(form.form, kContextList);
    form.uidList = new CListCtrl(form.form, kUidList);
    form.contextList->Hide();
    form.uidList->Hide();
    return form;
}

} // namespace tarnel::res
