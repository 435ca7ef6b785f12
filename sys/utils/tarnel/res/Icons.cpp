/*
 * Turns the built-in XPM pictures into bitmaps of the size asked for, recoloured to suit the pane
 * behind them. LoadIconBitmap looks a picture up by id and size, scales it where its width
 * differs, and hands it to forBackground as the last step. That step uses Luminance twice: to tell
 * whether the pane is dark, and to pick the pixels too dark for it.
 */
#include "Icons.h"

#include "ResourceIds.h"

#include "icons/icon128_16.xpm"
#include "icons/icon128_32.xpm"
#include "icons/icon129_16.xpm"
#include "icons/icon129_32.xpm"
#include "icons/icon139_16.xpm"
#include "icons/icon140_16.xpm"
#include "icons/icon141_16.xpm"
#include "icons/icon142_16.xpm"
#include "icons/icon143_16.xpm"
#include "icons/icon144_16.xpm"
#include "icons/icon145_16.xpm"
#include "icons/icon146_16.xpm"
#include "icons/icon148_16.xpm"
#include "icons/icon149_16.xpm"

#include <wx/image.h>
#include <wx/settings.h>

#include <cmath>
#include <map>
#include <utility>

namespace tarnel::res {
namespace {

using Xpm = const char* const*;

// Keyed by id and pixel size, and built on the first call. Only two ids have a 32-pixel picture;
// the others rely on the fallback in LoadIconBitmap.
const std::map<std::pair<int, int>, Xpm>& pictures() {
    static const std::map<std::pair<int, int>, Xpm> all = {
        {{kMainFrame, 16}, icon128_16_xpm},       {{kMainFrame, 32}, icon128_32_xpm},
        {{kDocumentType, 16}, icon129_16_xpm},    {{kDocumentType, 32}, icon129_32_xpm},
        {{kIconPlaceholder, 16}, icon139_16_xpm}, {{kIconValue, 16}, icon140_16_xpm},
        {{kIconEntry, 16}, icon141_16_xpm},       {{kIconAttribute, 16}, icon142_16_xpm},
        {{kIconTree, 16}, icon143_16_xpm},        {{kIconConsole, 16}, icon144_16_xpm},
        {{kIconTiles, 16}, icon145_16_xpm},       {{kIconSearch, 16}, icon146_16_xpm},
        {{kIconLockedEntry, 16}, icon148_16_xpm}, {{kIconFlaggedAttribute, 16}, icon149_16_xpm},
    };
    return all;
}

// Undoes the sRGB curve, so that channels can be added as amounts of light. Values up to 10 (10 /
// 255 = 0.0392) take the straight part, 11 and above the power.
double channel(unsigned char value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double Luminance(const wxColour& colour) {
    return 0.2126 * channel(colour.Red()) + 0.7152 * channel(colour.Green()) +
           0.0722 * channel(colour.Blue());
}

namespace {

// The pictures are drawn for a light pane. On a dark one each dark pixel goes most of the way
// toward the text colour: black becomes the text colour itself, a dark blue a light one.
wxBitmap forBackground(const wxBitmap& bitmap, const wxColour& background, const wxColour& text) {
    // A mid grey pane of 128 has a luminance of about 0.22 and so counts as dark.
    if (!bitmap.IsOk() || Luminance(background) >= 0.4) {
        return bitmap;
    }
    wxImage image = bitmap.ConvertToImage();
    const double lift = 0.75;
    unsigned char* rgb = image.GetData();
    const int pixels = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < pixels; ++i, rgb += 3) {
        // The mask colour marks transparent pixels by its exact value; lifting it would make them
        // show as solid.
        if (image.HasMask() && rgb[0] == image.GetMaskRed() && rgb[1] == image.GetMaskGreen() &&
            rgb[2] == image.GetMaskBlue()) {
            continue;
        }
        // Pure red (0.2126) and pure blue (0.0722) fall below the limit and are lifted; pure green
        // (0.7152) stays.
        if (Luminance(wxColour(rgb[0], rgb[1], rgb[2])) >= 0.25) {
            continue; // reads on a dark pane as it is
        }
        const bool black = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
        const unsigned char target[3] = {text.Red(), text.Green(), text.Blue()};
        // With white text, a dark blue of (0, 0, 128) becomes (191, 191, 223). Black would stop at
        // 191 by the same sum, so it takes the text colour outright.
        for (int c = 0; c < 3; ++c) {
            rgb[c] = black ? target[c]
                           : static_cast<unsigned char>(rgb[c] + (target[c] - rgb[c]) * lift);
        }
    }
    return wxBitmap(image);
}

} // namespace

// The theme's colours are read at the call; a bitmap already made keeps the colours it was given.
wxBitmap LoadIconBitmap(int id, int size) {
    return LoadIconBitmap(id, size, wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                          wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
}

wxBitmap LoadIconBitmap(int id, int size, const wxColour& background, const wxColour& text) {
    const auto& all = pictures();
    auto found = all.find({id, size});
    // kIconTree at 32 is not in the map, so its 16-pixel picture is found here and doubled below.
    if (found == all.end()) {
        found = all.find({id, 16});
    }
    if (found == all.end()) {
        return {};
    }
    wxBitmap bitmap(found->second);
    if (bitmap.IsOk() && bitmap.GetWidth() != size) {
        // Nearest neighbour keeps the pixel art crisp.
        bitmap = wxBitmap(bitmap.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_NEAREST));
    }
    // Recolouring can follow the scaling because nearest neighbour blends no pixels: black and the
    // mask colour are still exact.
    return forBackground(bitmap, background, text);
}

} // namespace tarnel::res
