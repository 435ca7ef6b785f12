// UTF-8 and UTF-16 conversion for callers that print or read the library's UTF-16 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kto {

// Ill-formed input becomes U+FFFD; neither function fails.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// toUtf8's text added to the end of `out`.
void appendUtf8(std::string& out, std::u16string_view utf16);

// The names of a DN, unescaped. False for a malformed DN (a trailing '\', an empty name).
// The empty DN, the store's root, has no names.
bool splitDn(std::u16string_view dn, std::vector<std::u16string>& names);
std::u16string escapeDnName(std::u16string_view name);

} // namespace kto
