#include "CoarseClock.h"

#include <windows.h>

namespace platform {

// The tick count: milliseconds since the system started, updated every 10 to 16 ms.
std::chrono::nanoseconds coarseNow() noexcept {
    return std::chrono::milliseconds(::GetTickCount64());
}

} // namespace platform
