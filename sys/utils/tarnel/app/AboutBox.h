// The About box, dialog 100.
#pragma once

#include <wx/dialog.h>

namespace tarnel {

class CAboutBox : public wxDialog {
public:
    explicit CAboutBox(wxWindow* parent);
};

} // namespace tarnel
