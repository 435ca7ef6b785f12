/*
 * Gets zeroed private pages straight from the kernel and throws when there are none. The
 * large-page call is only a hint, so its failure goes unnoticed.
 */
#include "Pages.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace platform {

void* mapPages(std::size_t bytes) {
    void* pages =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return pages;
}

void unmapPages(void* pages, std::size_t bytes) noexcept {
    ::munmap(pages, bytes);
}

void preferLargePages(void* start, std::size_t bytes) noexcept {
    ::madvise(start, bytes, MADV_HUGEPAGE);
}

} // namespace platform
