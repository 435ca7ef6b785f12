// Files removed when the program is ended from outside: SIGINT, SIGTERM or SIGHUP here (unless
// the program handles them itself), and on Windows Ctrl+C, Ctrl+Break, the console's closing,
// log-off and shutdown. The program then ends as it would have without them.
#pragma once

#include <filesystem>

namespace platform {

using NativeChar = std::filesystem::path::value_type;

// Holds one name for removal while it lives; the name must outlive the hold.
class RemovedIfEnded {
public:
    RemovedIfEnded() = default;
    ~RemovedIfEnded() { release(); }
    RemovedIfEnded(const RemovedIfEnded&) = delete;
    RemovedIfEnded& operator=(const RemovedIfEnded&) = delete;

    // Quietly holds nothing when every slot is taken.
    void hold(const NativeChar* name);
    void release() noexcept;

private:
    void* slot_ = nullptr;
};

} // namespace platform
