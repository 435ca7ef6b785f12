#include "AboutBox.h"

#include "AppIcons.h"
#include "Directory.h"
#include "Icons.h"
#include "KtoNames.h"
#include "ResourceIds.h"
#include "StatusText.h"
#include "Strings.h"
#include "TarnelVersion.h"

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <utility>

namespace tarnel {

// A modal frame with a caption and a system menu, on template 100.
CAboutBox::CAboutBox(wxWindow* parent)
    : wxDialog(parent, res::kAboutBox, res::LoadString(res::kStringAboutTitle), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // Dialog units, as the template gives them, so the box keeps its proportions at any font.
    const auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    const auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(217, 79));

    // The drawing rendered at the size the box gives it, sharp at any scale of the screen.
    const wxSize iconSize = size(20, 20);
    const wxBitmapBundle drawing = wxBitmapBundle::FromSVG(res::kApplicationSvg, iconSize);
    new wxStaticBitmap(this, wxID_ANY,
                       drawing.IsOk() ? drawing
                                      : wxBitmapBundle(res::LoadIconBitmap(res::kMainFrame, 32)),
                       at(11, 17), iconSize);
    auto* name = new wxStaticText(this, wxID_ANY, wxString(), at(40, 10), size(119, 8));
    name->SetLabelText(res::LoadString(res::kStringAppName)); // no mnemonic
    auto* line = new wxStaticText(this, wxID_ANY, wxString(), at(40, 25), size(119, 8));
    line->SetLabelText(wxString::FromUTF8(tableText(res::kStringAboutVersion, {tarnel::kVersion})));
    // Below the template's controls, in the room it leaves: the licence the program comes with.
    auto* licence = new wxStaticText(this, wxID_ANY, wxString(), at(11, 41), size(200, 8));
    licence->SetLabelText(tarnel::kLicence);
    // Where the two stores are read from, as this process finds them.
    int y = 53;
    for (const auto& [title, source] :
         {std::pair<int, const char16_t*>{res::kStringAboutMainStore, nullptr},
          {res::kStringAboutCache, kto::names::kLocalHostCache}}) {
        KTO_DataSourceState state;
        KTO_GetDataSourceState(source, state);
        // A data-source file nobody wrote is not named: the library only looked for it there.
        const bool written =
            !state.file.empty() &&
            (!state.fileProblem.empty() || wxFileName::FileExists(wxString::FromUTF8(state.file)));
        const wxString file = !written ? res::LoadString(res::kStringNoDataSourceFile)
                              : state.fileProblem.empty()
                                  ? wxString::FromUTF8(state.file)
                                  : wxString::FromUTF8(state.file + ": " + state.fileProblem);
        const wxString where = state.location.empty()
                                   ? wxString::FromUTF8(tableText(res::kStringAboutNoLocation,
                                                                  {std::string(file.utf8_str())}))
                                   : wxString::FromUTF8(state.location);
        auto* store = new wxStaticText(this, wxID_ANY, wxString(), at(11, y), size(200, 8),
                                       wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
        store->SetLabelText(wxString::FromUTF8(
            tableText(res::kStringAboutStore,
                      {std::string(res::StringText(title)), std::string(where.utf8_str())})));
        store->SetToolTip(where);
        y += 11;
    }
    auto* ok = new wxButton(this, wxID_OK, res::LoadString(res::kStringOkButton), at(178, 7),
                            size(32, 14));
    ok->SetDefault();
    ok->SetFocus();
}

} // namespace tarnel
