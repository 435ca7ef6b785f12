/*
 * Reads the kernel's coarse monotonic clock, which is cheaper than the precise one but moves in
 * ticks.
 */
#include "CoarseClock.h"

#include <ctime>

namespace platform {

std::chrono::nanoseconds coarseNow() noexcept {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

} // namespace platform
