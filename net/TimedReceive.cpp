/*
 * Waits with poll until data arrives or the deadline passes, then reads without blocking.
 */
#include "TimedReceive.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace {

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ssize_t TimedReceive::From(int descriptor, void* buffer, size_t capacity, int flags, sockaddr* from,
                           socklen_t* fromLength, int timeoutMs) {
    // The deadline is fixed once, so each pass, including one after a signal, waits only the time
    // left.
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        const long long remaining = deadline - NowMs();
        if (remaining <= 0) {
            errno = EAGAIN;
            return -1;
        }
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(remaining));
        if (polled < 0 && errno != EINTR) {
            return -1;
        }
        // An interrupted or empty poll goes round again and meets the deadline check.
        if (polled <= 0) {
            continue;
        }
        const ssize_t length =
            recvfrom(descriptor, buffer, capacity, flags | MSG_DONTWAIT, from, fromLength);
        if (length >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return length;
        }
    }
}
