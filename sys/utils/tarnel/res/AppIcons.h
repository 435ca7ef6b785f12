// The application's icon as the desktop has it (res/hicolor), at every size drawn.
#pragma once

#include <wx/iconbndl.h>

#include <cstddef>

namespace tarnel::res {

// One PNG file of res/hicolor, built into the program.
struct PngPicture {
    int size;
    const unsigned char* bytes;
    std::size_t length;
};
extern const PngPicture kApplicationPictures[];
extern const std::size_t kApplicationPictureCount;

// The scalable drawing (res/hicolor/scalable), as text.
extern const char kApplicationSvg[];

// Every size, for the window manager to pick from (title bar, task switcher, dock).
wxIconBundle LoadApplicationIcons();

} // namespace tarnel::res
