/*
 * Counts searches in windows of 1024; the lowest id of a mostly forward window becomes the mark
 * below which givenBack counts misses.
 */
#include "ForwardReads.h"

#include <algorithm>

namespace kto {

std::uint32_t ForwardReads::note(std::uint32_t id) noexcept {
    if (id < last_) {
        ++stepsBack_;
    }
    last_ = id;
    windowLowest_ = std::min(windowLowest_, id);
    if (++inWindow_ < kWindow) {
        return 0;
    }
    const bool forward = stepsBack_ <= kMostlyForward && !keepAll_;
    // The mark must rise: with 5000 given back, a window whose lowest id is 4000 yields 0.
    const std::uint32_t mark = forward && windowLowest_ > givenBackBelow_ ? windowLowest_ : 0;
    inWindow_ = 0;
    stepsBack_ = 0;
    windowLowest_ = UINT32_MAX;
    if (mark != 0) {
        givenBackBelow_ = mark;
    }
    return mark;
}

bool ForwardReads::givenBack(EntryId id) noexcept {
    if (id >= givenBackBelow_) {
        return false;
    }
    ++misses_;
    return true;
}

} // namespace kto
