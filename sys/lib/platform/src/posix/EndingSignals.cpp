#include "EndingSignals.h"

#include "PendingNames.h"

#include <csignal>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: remove what is half-written, then die of the same signal.
extern "C" void removePendingFilesAndDie(int signal) {
    removePendingNames([](const NativeChar* name) { ::unlink(name); });
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

// Catches the catchable signals that end a program, unless it handles them itself.
void watchEndingSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : kCleanedSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                (current.sa_flags & SA_SIGINFO) == 0) {
                struct sigaction action {};
                action.sa_handler = removePendingFilesAndDie;
                sigemptyset(&action.sa_mask);
                ::sigaction(signal, &action, nullptr);
            }
        }
    });
}

} // namespace platform
