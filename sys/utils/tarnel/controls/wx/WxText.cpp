#include "WxText.h"

#include "KtoText.h"

namespace tarnel {

wxString toWx(std::u16string_view text) {
    // The toolkit's UTF-16 conversion fails as a whole on a lone half of a pair and gives an
    // empty string; this one shows U+FFFD in its place, as the headless front end prints it.
    const std::string utf8 = kto::toUtf8(text);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

} // namespace tarnel
