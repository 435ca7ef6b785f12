#include "AboutBox.h"

#include "ResourceIds.h"
#include "Templates.h"

namespace tarnel {

// A modal frame with a caption and a system menu, on template 100.
CAboutBox::CAboutBox(wxWindow* parent)
    : wxDialog(parent, res::kAboutBox, "About Tarnel", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    res::BuildAboutBox(*this);
}

} // namespace tarnel
