// How far a DN resolves in a store, name by name from the root, and what to say of one that
// names no entry.
#pragma once

#include "Directory.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct DnResolution {
    bool wellFormed = false;
    std::vector<std::u16string> names; // the DN's relative names, root first
    std::size_t resolved = 0;          // how many of them name entries, from the root
    // A DN of the same names with two neighbours read as one name holding a '/', when that one
    // names an entry ("usr\/share" for "usr/share"); empty when none does.
    std::u16string suggestion;
    bool found() const { return wellFormed && !names.empty() && resolved == names.size(); }
};

// Looks each level up in `directory`; a store that cannot say counts as a level not found.
DnResolution ResolveDn(KTO_DIR_ServiceInterface& directory, std::u16string_view dn);

// One sentence for a DN that names no entry: "“usr” has no child “share”; did you mean
// “usr\/share”?", "The store has no top-level entry “opt”", "Not a DN: ...".
std::u16string UnresolvedDnText(const DnResolution& resolution, std::u16string_view dn);

} // namespace tarnel
