// The browser's UTF-16 text as the toolkit's strings: the one conversion the window uses.
#pragma once

#include <wx/string.h>

#include <string_view>

namespace tarnel {

// Never fails: ill-formed UTF-16 shows U+FFFD where the unpaired unit stood.
wxString toWx(std::u16string_view text);

} // namespace tarnel
