#include "NodeRecord.h"

#include "TextWriter.h"

#include <algorithm>

namespace tarnel {

void NodeRecord::setPath(std::u16string_view dn) {
    const std::size_t taken = unitsThatFit(dn, kPathCapacity - 1);
    std::copy_n(dn.data(), taken, path);
    path[taken] = 0;
    if (taken < dn.size()) {
        longDn.assign(dn);
    } else {
        longDn.clear();
    }
}

std::u16string_view NodeRecord::pathView() const noexcept {
    return path;
}

std::u16string_view NodeRecord::dn() const noexcept {
    return longDn.empty() ? pathView() : std::u16string_view(longDn);
}

} // namespace tarnel
