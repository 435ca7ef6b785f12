/*
 * Empty bodies let callers set names and roles whatever the toolkit.
 */
#include "AccessibleText.h"

namespace tarnel {

void setAccessibleName(wxWindow&, const wxString&) {}
void setAccessibleRole(wxWindow&, AccessibleRole) {}
void setAccessibleName(wxMenuItem&, const wxString&) {}

} // namespace tarnel
