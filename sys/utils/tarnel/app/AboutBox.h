// The About box, dialog 100: 217 x 55 dialog units, its four controls in template order.
#pragma once

#include <wx/dialog.h>

namespace tarnel {

class CAboutBox : public wxDialog {
public:
    explicit CAboutBox(wxWindow* parent);
};

} // namespace tarnel
