/*
 * Decodes the PNG pictures built into the program and gathers them into one icon bundle, leaving
 * out a picture that does not decode.
 */
#include "AppIcons.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace tarnel::res {

wxIconBundle LoadApplicationIcons() {
    // Decoding needs the PNG handler; looking for it first keeps a repeated call from adding
    // another.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler); // the toolkit keeps its handlers
    }
    wxIconBundle bundle;
    for (std::size_t i = 0; i < kApplicationPictureCount; ++i) {
        const PngPicture& picture = kApplicationPictures[i];
        wxMemoryInputStream stream(picture.bytes, picture.length);
        const wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (image.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            bundle.AddIcon(icon);
        }
    }
    return bundle;
}

} // namespace tarnel::res
