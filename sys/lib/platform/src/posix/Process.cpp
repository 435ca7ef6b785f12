/*
 * Asks the kernel about processes and file ownership.
 */
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

long currentProcessId() {
    return static_cast<long>(::getpid());
}

bool processIsGone(long processId) {
    // Signal 0 is only a check. EPERM means the process exists under another user, so ESRCH alone
    // counts as gone.
    return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

bool regularFileOwnedByUser(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace platform
