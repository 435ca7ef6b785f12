/*
 * Turns typing, buttons and keys in the bar into calls of the owner's callbacks. The bar does no
 * searching itself: the owner hears of a change, searches, and reports back through setInfo and
 * offerStoreSearch. Whether the store button is shown is state too, since it decides what Enter
 * does. Each callback is tested before it is called, so an owner may leave some unset or clear
 * them all.
 */
#include "FindBar.h"

#include "AccessibleText.h"
#include "Strings.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace tarnel {

namespace {
// Ids of the bar's own controls; the bar is their only parent.
enum : int { kFindText = 1110, kNextButton, kPreviousButton, kCloseButton, kSearchStoreButton };

wxString word(int id) {
    // The size is passed along, so the text need not end in a zero.
    const std::string_view text = res::StringText(id);
    return wxString::FromUTF8(text.data(), text.size());
}
} // namespace

wxBEGIN_EVENT_TABLE(CFindBar, wxPanel)
    EVT_TEXT(kFindText, CFindBar::OnText)
    EVT_TEXT_ENTER(kFindText, CFindBar::OnEnter)
    EVT_BUTTON(kNextButton, CFindBar::OnNext)
    EVT_BUTTON(kPreviousButton, CFindBar::OnPrevious)
    EVT_BUTTON(kCloseButton, CFindBar::OnClose)
    EVT_BUTTON(kSearchStoreButton, CFindBar::OnSearchStore)
    EVT_CHAR_HOOK(CFindBar::OnCharHook)
wxEND_EVENT_TABLE()

CFindBar::CFindBar(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    // wxTE_PROCESS_ENTER is what makes the field send the event OnEnter handles.
    text_ = new wxTextCtrl(this, kFindText, wxString(), wxDefaultPosition, wxSize(FromDIP(260), -1),
                           wxTE_PROCESS_ENTER);
    info_ = new wxStaticText(this, wxID_ANY, wxString());
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const int gap = FromDIP(4);
    auto* label = new wxStaticText(this, wxID_ANY, word(res::kStringFindLabel));
    // A label such as "Find:" names the field "Find"; one without a colon is used whole.
    setAccessibleName(*text_, label->GetLabel().BeforeFirst(':'));
    sizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    sizer->Add(text_, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    sizer->Add(new wxButton(this, kPreviousButton, word(res::kStringFindPrevious)), 0, wxALL, gap);
    sizer->Add(new wxButton(this, kNextButton, word(res::kStringFindNext)), 0, wxALL, gap);
    sizer->Add(info_, 1, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    searchStore_ = new wxButton(this, kSearchStoreButton, word(res::kStringFindSearchStore));
    // Hidden until offerStoreSearch(true), and without room in the sizer until then.
    searchStore_->Hide();
    sizer->Add(searchStore_, 0, wxALL, gap);
    sizer->Add(new wxButton(this, kCloseButton, word(res::kStringFindClose), wxDefaultPosition,
                            wxDefaultSize, wxBU_EXACTFIT),
               0, wxALL, gap);
    SetSizer(sizer);
}

void CFindBar::focusText() {
    text_->SetFocus();
    text_->SelectAll();
}

wxString CFindBar::text() const {
    return text_->GetValue();
}

void CFindBar::setText(const wxString& text) {
    // ChangeValue sends no text event, so a text set by the owner does not come back to it through
    // `changed`.
    text_->ChangeValue(text);
}

void CFindBar::setInfo(const wxString& info) {
    // SetLabelText shows an ampersand as it is, where SetLabel would take it for a mnemonic mark.
    // The new text may differ in width, hence the layout after it.
    info_->SetLabelText(info);
    Layout();
}

wxString CFindBar::info() const {
    return info_->GetLabelText();
}

void CFindBar::OnText(wxCommandEvent&) {
    if (changed) {
        changed(text_->GetValue());
    }
}

void CFindBar::offerStoreSearch(bool offer) {
    if (searchStore_->IsShown() != offer) {
        searchStore_->Show(offer);
        Layout();
    }
}

bool CFindBar::offersStoreSearch() const {
    return searchStore_->IsShown();
}

void CFindBar::OnSearchStore(wxCommandEvent&) {
    if (searchStore) {
        searchStore();
    }
}

void CFindBar::OnEnter(wxCommandEvent&) {
    // An offered store search takes Enter before the steps do, with Shift or without.
    if (offersStoreSearch() && searchStore) {
        searchStore();
        return;
    }
    // A command event carries no modifier keys, so the state of Shift is asked for here.
    const auto& step = wxGetKeyState(WXK_SHIFT) ? previous : next;
    if (step) {
        step();
    }
}

void CFindBar::OnNext(wxCommandEvent&) {
    if (next) {
        next();
    }
}

void CFindBar::OnPrevious(wxCommandEvent&) {
    if (previous) {
        previous();
    }
}

void CFindBar::OnClose(wxCommandEvent&) {
    if (closed) {
        closed();
    }
}

void CFindBar::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && closed) {
        closed();
        return;
    }
    // Without Skip the hook would swallow the key, and typing would not reach the text field. Esc
    // takes this way too when `closed` is unset.
    event.Skip();
}

} // namespace tarnel
