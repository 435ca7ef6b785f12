#include "WxText.h"

#include "KtoText.h"
#include "VisibleText.h"

namespace tarnel {

wxString toWx(std::u16string_view text) {
    // The toolkit's UTF-16 conversion fails as a whole on a lone half of a pair and gives an
    // empty string; this one shows U+FFFD in its place, as the headless front end prints it.
    const std::string utf8 = kto::toUtf8(text);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

wxString toWxShown(std::u16string_view text) {
    if (!HasHiddenCharacters(text)) {
        return toWx(text);
    }
    return toWx(VisibleText(text, ControlCharacters::Symbols));
}

std::u16string fromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return kto::toUtf16(std::string_view(utf8.data(), utf8.length()));
}

} // namespace tarnel
