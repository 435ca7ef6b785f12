// The icon resources, drawn as 16-colour XPMs.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace tarnel::res {

// The icon of that id at 16 or 32 pixels (a 16-pixel picture where no larger one is drawn);
// an empty bitmap for an id the resources do not hold.
wxBitmap LoadIconBitmap(int id, int size = 16);

} // namespace tarnel::res
