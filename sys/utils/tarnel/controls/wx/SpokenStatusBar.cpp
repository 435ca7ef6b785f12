/*
 * Gives a status bar its accessible role and keeps its accessible name equal to field 0's text,
 * renamed whenever that field is updated.
 */
#include "AccessibleText.h"

namespace tarnel {

SpokenStatusBar::SpokenStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name) {
    setAccessibleRole(*this, AccessibleRole::StatusBar);
}

void SpokenStatusBar::DoUpdateStatusText(int number) {
    wxStatusBar::DoUpdateStatusText(number);
    if (number == 0) {
        setAccessibleName(*this, GetStatusText(0));
    }
}

} // namespace tarnel
