// How the library names an entry of a store: by its id, the root's being 0.
#pragma once

#include <cstdint>

namespace kto {

using EntryId = std::int64_t;
inline constexpr EntryId kRootId = 0;

} // namespace kto
