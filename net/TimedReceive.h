#ifndef KESTRIX_NET_TIMEDRECEIVE_H
#define KESTRIX_NET_TIMEDRECEIVE_H

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

// recvfrom() bounded by a deadline on the monotonic clock. SO_RCVTIMEO alone
// runs on the kernel's coarse timer wheel and returns a 1000 ms time-out some
// 20-30 ms late, which every time-out and every Stop waiting on one would
// add. Returns what recvfrom returns, with errno EAGAIN on a time-out; a
// signal does not restart the wait from the full time-out.
class TimedReceive {
public:
    static ssize_t From(int descriptor, void* buffer, size_t capacity, int flags, sockaddr* from,
                        socklen_t* fromLength, int timeoutMs);
};

#endif
