// Memory taken from the system in whole pages and given back to it at once, not kept by malloc.
#pragma once

#include <cstddef>

namespace platform {

// Zeroed pages; throws std::bad_alloc when there are none.
void* mapPages(std::size_t bytes);
void unmapPages(void* pages, std::size_t bytes) noexcept;
// A hint that a large range is best held in large pages; nothing where there is no such hint.
void preferLargePages(void* start, std::size_t bytes) noexcept;

} // namespace platform
