// A monotonic clock that is cheap to read and fine to a few milliseconds, for deadlines checked
// very often.
#pragma once

#include <chrono>

namespace platform {

std::chrono::nanoseconds coarseNow() noexcept;

} // namespace platform
