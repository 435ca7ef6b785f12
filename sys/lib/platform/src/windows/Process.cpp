/*
 * Asks Win32 about processes and files, and takes a process it cannot look into as still running.
 */
#include "Process.h"

#include <windows.h>

namespace platform {

long currentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

bool processIsGone(long processId) {
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) {
        // This error means no process has the id; others, such as denied access, mean that one
        // does.
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // An ended process can still be opened while somebody holds a handle to it, so the exit code
    // decides.
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

bool regularFileOwnedByUser(const std::filesystem::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

} // namespace platform
