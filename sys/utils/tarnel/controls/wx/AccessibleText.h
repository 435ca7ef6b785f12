// The names and roles a screen reader is given for the window's own parts, where the toolkit
// gives none (a field beside its label, the status bar's text, a dialog made from a frame). On a
// toolkit without a way in, these do nothing.
#pragma once

#include <wx/statusbr.h>
#include <wx/string.h>

class wxMenuItem;
class wxWindow;

namespace tarnel {

enum class AccessibleRole { Dialog, StatusBar };

void setAccessibleName(wxWindow& window, const wxString& name);
void setAccessibleRole(wxWindow& window, AccessibleRole role);
// A menu item whose drawn text carries its key ("Refresh      F5") is read by its name alone.
void setAccessibleName(wxMenuItem& item, const wxString& name);

// A status bar whose first field's text is its accessible name, so a reader can read it and
// hears it change.
class SpokenStatusBar : public wxStatusBar {
public:
    SpokenStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name);

protected:
    void DoUpdateStatusText(int number) override;
};

} // namespace tarnel
