// The details panel beside the panes: the selected node or row whole, in a fixed-width font,
// selectable and copyable; or two sides of one thing next to each other.
#pragma once

#include <wx/panel.h>

#include <string_view>

class wxTextCtrl;

namespace tarnel {

class CDetailsPanel : public wxPanel {
public:
    CDetailsPanel(wxWindow* parent, wxWindowID id);
    // One text across the panel.
    void setText(std::u16string_view text);
    // Two texts side by side, the first on the left.
    void setSides(std::u16string_view left, std::u16string_view right);
    // What the panel shows: the one text, or the two sides one after the other.
    wxString text() const;
    bool showsSides() const;
    wxTextCtrl* textCtrl() const { return text_; }
    wxTextCtrl* rightCtrl() const { return right_; }

private:
    wxTextCtrl* text_ = nullptr;
    wxTextCtrl* right_ = nullptr; // shown only with two sides
};

} // namespace tarnel
