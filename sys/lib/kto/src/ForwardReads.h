// Which ids a hold's searches ask for, so that what a read ahead holds below them is given back.
#pragma once

#include "StoreBackend.h"

#include <cstddef>
#include <cstdint>

namespace kto {

// A walk over a store written parent first, as ours are, asks in nearly increasing id order:
// then what lies below the ids it asked for lately is not asked for again, and what was read
// ahead for it is given back while the walk goes on, so the walk's rows and all it read ahead
// are not held at once. A search below that mark is answered by the query; a walk that often
// steps back gives nothing back, and one that often asks below the mark has all read again, to
// keep.
class ForwardReads {
public:
    // Notes a search for `id`; gives the id below which to give back now, or 0.
    std::uint32_t note(std::uint32_t id) noexcept;
    // Whether `id` lies below what was given back (so the query must answer).
    bool givenBack(EntryId id) noexcept;
    bool cameBackOften(std::size_t limit) const noexcept { return misses_ >= limit; }
    // From now on nothing is given back.
    void keepAll() noexcept {
        keepAll_ = true;
        givenBackBelow_ = 0;
    }

private:
    static constexpr std::size_t kWindow = 1024;                // searches between give-backs
    static constexpr std::size_t kMostlyForward = kWindow / 16; // steps back a window allows
    std::uint32_t last_ = 0;
    std::uint32_t windowLowest_ = UINT32_MAX;
    std::size_t inWindow_ = 0;
    std::size_t stepsBack_ = 0;
    std::size_t misses_ = 0;
    std::uint32_t givenBackBelow_ = 0;
    bool keepAll_ = false;
};

} // namespace kto
