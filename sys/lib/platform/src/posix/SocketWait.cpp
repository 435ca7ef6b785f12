/*
 * Waits for one socket with poll, without limit if the timeout is negative. It returns 0 on a
 * timeout and -1 on failure, with errno left for the caller.
 */
#include "SocketWait.h"

#include <poll.h>

namespace platform {

int waitForSocket(long long socket, bool wantWrite, int timeoutMs, SocketReady& ready) {
    pollfd wait{static_cast<int>(socket), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)),
                0};
    const int count = ::poll(&wait, 1, timeoutMs < 0 ? -1 : timeoutMs);
    ready.readable = (wait.revents & POLLIN) != 0;
    ready.writable = (wait.revents & POLLOUT) != 0;
    ready.failed = (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return count;
}

} // namespace platform
