#include "DetailsPanel.h"

#include "WxText.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace tarnel {

CDetailsPanel::CDetailsPanel(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    text_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxBORDER_SUNKEN);
    text_->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text_, 1, wxEXPAND);
    SetSizer(sizer);
}

void CDetailsPanel::setText(std::u16string_view text) {
    text_->ChangeValue(toWx(text));
    text_->ShowPosition(0);
}

wxString CDetailsPanel::text() const {
    return text_->GetValue();
}

} // namespace tarnel
