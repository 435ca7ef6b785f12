#include "WxText.h"

#include <wx/strconv.h>

namespace tarnel {

wxString toWx(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    static const wxMBConvUTF16 utf16;
    return wxString(reinterpret_cast<const char*>(text.data()), utf16,
                    text.size() * sizeof(char16_t));
}

std::u16string fromWx(const wxString& text) {
    static const wxMBConvUTF16 utf16;
    const wxCharBuffer buffer = text.mb_str(utf16);
    const auto* units = reinterpret_cast<const char16_t*>(buffer.data());
    return units ? std::u16string(units, buffer.length() / sizeof(char16_t)) : std::u16string();
}

} // namespace tarnel
