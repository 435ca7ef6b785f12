// The find bar above the status bar: a text that filters a list or searches a tree as it is
// typed, next and previous, a count, and Esc to close.
#pragma once

#include <wx/panel.h>

#include <functional>

class wxStaticText;
class wxTextCtrl;

namespace tarnel {

class CFindBar : public wxPanel {
public:
    CFindBar(wxWindow* parent, wxWindowID id);

    // What the owner does on each: the text as typed, Enter or F3 (next), Shift+Enter or
    // Shift+F3 (previous), and Esc or the close button.
    std::function<void(const wxString&)> changed;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void()> closed;
    // "Search the store", offered when nothing loaded matches: its button, or Enter.
    std::function<void()> searchStore;
    void clearCallbacks() {
        changed = nullptr;
        next = previous = closed = searchStore = nullptr;
    }
    void offerStoreSearch(bool offer);
    bool offersStoreSearch() const;

    void focusText();
    wxString text() const;
    void setText(const wxString& text);
    // "N of M rows", "not found", or nothing.
    void setInfo(const wxString& info);
    wxString info() const;

private:
    void OnText(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnPrevious(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnSearchStore(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxTextCtrl* text_ = nullptr;
    wxStaticText* info_ = nullptr;
    wxWindow* searchStore_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace tarnel
