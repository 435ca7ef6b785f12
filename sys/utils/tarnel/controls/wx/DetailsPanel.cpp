/*
 * Shows one text or two in a pair of read-only fields that are both made at the start. Whether the
 * right field is shown is the only record of the mode: setText and setSides switch it, and text
 * and showsSides read it.
 */
#include "DetailsPanel.h"

#include "WxText.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace tarnel {
namespace {

wxTextCtrl* makeText(wxWindow* parent) {
    auto* text = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxBORDER_SUNKEN);
    text->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    return text;
}

void showText(wxTextCtrl& control, std::u16string_view text) {
    // ChangeValue sends no text event, where SetValue would.
    control.ChangeValue(toWx(text));
    control.ShowPosition(0);
}

} // namespace

CDetailsPanel::CDetailsPanel(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    text_ = makeText(this);
    right_ = makeText(this);
    // A sizer gives a hidden window no room, so the left field has the whole width until setSides
    // shows this one.
    right_->Hide();
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(text_, 1, wxEXPAND);
    sizer->Add(right_, 1, wxEXPAND | wxLEFT, FromDIP(4));
    SetSizer(sizer);
}

void CDetailsPanel::setText(std::u16string_view text) {
    showText(*text_, text);
    if (right_->IsShown()) {
        right_->Hide();
        right_->ChangeValue(wxString());
        // Showing or hiding a child does not move its neighbours; the sizer has to run again.
        Layout();
    }
}

void CDetailsPanel::setSides(std::u16string_view left, std::u16string_view right) {
    showText(*text_, left);
    showText(*right_, right);
    if (!right_->IsShown()) {
        right_->Show();
        Layout();
    }
}

wxString CDetailsPanel::text() const {
    return showsSides() ? text_->GetValue() + "\n" + right_->GetValue() : text_->GetValue();
}

bool CDetailsPanel::showsSides() const {
    return right_->IsShown();
}

} // namespace tarnel
