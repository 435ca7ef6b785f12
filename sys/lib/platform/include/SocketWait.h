// Waiting for a network connection's socket (a descriptor here, a SOCKET on Windows).
#pragma once

namespace platform {

struct SocketReady {
    bool readable = false;
    bool writable = false;
    bool failed = false; // an error or a hang-up
};

// Waits at most `timeoutMs` (forever when negative) for the socket to be readable, or writable
// too when `wantWrite`. The number of ready sockets (0 on time-out), or -1 on failure.
int waitForSocket(long long socket, bool wantWrite, int timeoutMs, SocketReady& ready);

} // namespace platform
