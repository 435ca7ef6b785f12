#include "AccessibleText.h"

namespace tarnel {

void setAccessibleName(wxWindow&, const wxString&) {}
void setAccessibleRole(wxWindow&, AccessibleRole) {}

} // namespace tarnel
