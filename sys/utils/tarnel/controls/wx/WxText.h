// The browser's UTF-16 text as the toolkit's strings and back: the one conversion the window
// uses.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace tarnel {

// Never fails: ill-formed UTF-16 shows U+FFFD where the unpaired unit stood.
wxString toWx(std::u16string_view text);
// For display only, where a store's text is drawn (list cells): each hidden character shown as
// the tree's labels show it (VisibleText.h), so a name can neither break its row nor read as
// another. What is copied, exported, matched or gone to keeps the text itself.
wxString toWxShown(std::u16string_view text);
// What a person typed, as the browser's text.
std::u16string fromWx(const wxString& text);

} // namespace tarnel
