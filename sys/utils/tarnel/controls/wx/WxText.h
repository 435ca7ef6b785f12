// UTF-16 text to and from the toolkit's strings.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace tarnel {

wxString toWx(std::u16string_view text);
std::u16string fromWx(const wxString& text);

} // namespace tarnel
