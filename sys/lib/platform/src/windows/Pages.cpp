/*
 * Reserves and commits zeroed pages in one step. VirtualFree with MEM_RELEASE needs size 0 and the
 * very address mapPages returned, and frees the whole range.
 */
#include "Pages.h"

#include <windows.h>

#include <new>

namespace platform {

void* mapPages(std::size_t bytes) {
    void* pages = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) {
        throw std::bad_alloc();
    }
    return pages;
}

void unmapPages(void* pages, std::size_t) noexcept {
    ::VirtualFree(pages, 0, MEM_RELEASE);
}

void preferLargePages(void*, std::size_t) noexcept {}

} // namespace platform
