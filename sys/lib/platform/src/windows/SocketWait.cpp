/*
 * Waits for one socket with WSAPoll, without limit if the timeout is negative. It returns 1 when
 * the socket has something to report, 0 on a timeout and -1 on failure.
 */
#include "SocketWait.h"

#include <winsock2.h>

namespace platform {

int waitForSocket(long long socket, bool wantWrite, int timeoutMs, SocketReady& ready) {
    WSAPOLLFD wait{static_cast<SOCKET>(socket),
                   static_cast<short>(POLLRDNORM | (wantWrite ? POLLWRNORM : 0)), 0};
    const int count = ::WSAPoll(&wait, 1, timeoutMs < 0 ? -1 : timeoutMs);
    ready.readable = (wait.revents & POLLRDNORM) != 0;
    ready.writable = (wait.revents & POLLWRNORM) != 0;
    ready.failed = (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return count == SOCKET_ERROR ? -1 : count;
}

} // namespace platform
