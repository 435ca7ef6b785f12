// The icon resources, drawn as 16-colour XPMs.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/icon.h>

namespace tarnel::res {

// The icon of that id at 16 or 32 pixels (a 16-pixel picture where no larger one is drawn);
// an empty bitmap for an id the resources do not hold. Drawn for the theme's panes: on a dark
// background, the pictures' black ink takes the theme's text colour and their other dark
// colours are lightened toward it, so that they read on light and dark themes alike.
wxBitmap LoadIconBitmap(int id, int size = 16);
// The same for a pane of this background and text colour.
wxBitmap LoadIconBitmap(int id, int size, const wxColour& background, const wxColour& text);

// How light a colour looks, 0 (black) to 1 (white): its relative luminance.
double Luminance(const wxColour& colour);

} // namespace tarnel::res
