// The details panel beside the panes: the selected node or row whole, in a fixed-width font,
// selectable and copyable.
#pragma once

#include <wx/panel.h>

#include <string_view>

class wxTextCtrl;

namespace tarnel {

class CDetailsPanel : public wxPanel {
public:
    CDetailsPanel(wxWindow* parent, wxWindowID id);
    void setText(std::u16string_view text);
    wxString text() const;
    wxTextCtrl* textCtrl() const { return text_; }

private:
    wxTextCtrl* text_ = nullptr;
};

} // namespace tarnel
