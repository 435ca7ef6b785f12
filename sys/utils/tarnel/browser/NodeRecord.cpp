#include "NodeRecord.h"

#include <algorithm>

namespace tarnel {

void NodeRecord::setPath(std::u16string_view dn) noexcept {
    const std::size_t taken = std::min(dn.size(), kPathCapacity - 1);
    std::copy_n(dn.data(), taken, path);
    path[taken] = 0;
}

std::u16string_view NodeRecord::pathView() const noexcept {
    return path;
}

} // namespace tarnel
