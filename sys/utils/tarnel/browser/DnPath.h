// A walk's DN buffer: one DN, extended by a name on the way down and cut back on the way up, so
// going one level deeper costs the new name, not the whole DN again.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// Adds `name` to the DN in `dn` as KTOString::appendDistinguishedName does: after a '/' unless
// `dn` is the root's, with '/' and '\' inside the name escaped.
inline void AppendDnName(std::u16string& dn, std::u16string_view name) {
    if (!dn.empty()) {
        dn.push_back(u'/');
    }
    for (const char16_t unit : name) {
        if (unit == u'/' || unit == u'\\') {
            dn.push_back(u'\\');
        }
        dn.push_back(unit);
    }
}

} // namespace tarnel
