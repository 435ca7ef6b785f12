#include "EndingSignals.h"

#include "PendingNames.h"

#include <windows.h>

#include <mutex>

namespace platform {
namespace {

// Runs on a thread of its own when the console asks the program to end; the files go, and the
// default handler then ends the program as it would have.
BOOL WINAPI removePendingFilesOnEnd(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        removePendingNames([](const NativeChar* name) { ::DeleteFileW(name); });
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

void watchEndingSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] { ::SetConsoleCtrlHandler(removePendingFilesOnEnd, TRUE); });
}

} // namespace platform
