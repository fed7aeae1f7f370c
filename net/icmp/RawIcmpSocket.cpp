/*
 * Wraps one raw IPv4 ICMP socket. Open creates it with a type filter and nanosecond receive
 * stamps, the setters apply timeouts and TTL, and Send addresses one datagram. ReceiveBefore waits
 * against a monotonic deadline and turns the kernel's wall-clock arrival stamp into MonotonicClock
 * time. Errors come back as SocketError values mapped from errno, with 0 for success. The
 * destructor closes the descriptor.
 */
#include "RawIcmpSocket.h"

#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "SocketError.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

int LastError() { return SocketError::FromSystem(errno); }

// The kernel's stamp of a received datagram, or now when it gave none.
int64_t ArrivalNs(msghdr& message) {
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr;
         part = CMSG_NXTHDR(&message, part)) {
        // Only an SCM_TIMESTAMPNS part is used. Without one, the arrival is the time of reading,
        // which includes any delay before recvmsg.
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(part), sizeof stamp);
            return MonotonicClock::FromWallClockNs(static_cast<int64_t>(stamp.tv_sec) * 1000000000 +
                                                   stamp.tv_nsec);
        }
    }
    return MonotonicClock::NowNs();
}

}  // namespace

RawIcmpSocket::~RawIcmpSocket() { Close(); }

int RawIcmpSocket::Open() {
    descriptor = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (descriptor < 0) {
        return LastError();
    }
    icmp_filter filter{};
    // ICMP_FILTER drops the types whose bits are set, so echo requests never reach this socket.
    filter.data = 1u << IcmpPacket::kEchoRequest;
    const int on = 1;
    if (setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        // The error is read before Close, so close cannot overwrite errno.
        const int error = LastError();
        Close();
        return error;
    }
    return 0;
}

int RawIcmpSocket::SetTimeouts(int milliseconds) {
    // Example: 1500 ms becomes 1 s and 500000 µs.
    const timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        return LastError();
    }
    return 0;
}

int RawIcmpSocket::SetTtl(int ttl) {
    return setsockopt(descriptor, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 ? 0 : LastError();
}

int RawIcmpSocket::Send(const uint8_t* data, size_t size, uint32_t destination) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // destination is already in network byte order and is stored as it is.
    address.sin_addr.s_addr = destination;
    const ssize_t sent =
        sendto(descriptor, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return sent < 0 ? LastError() : 0;
}

int RawIcmpSocket::ReceiveBefore(int64_t deadlineNs, uint8_t* buffer, size_t capacity,
                                 size_t* received, uint32_t* sender, int64_t* arrivedNs) {
    for (;;) {
        const int64_t remainingNs = deadlineNs - MonotonicClock::NowNs();
        if (remainingNs <= 0) {
            return SocketError::kTimedOut;
        }
        // To the nanosecond: a wait in whole milliseconds would end up to one
        // late, or early and spin.
        const timespec wait{static_cast<time_t>(remainingNs / 1000000000),
                            static_cast<long>(remainingNs % 1000000000)};
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = ppoll(&ready, 1, &wait, nullptr);
        // An interrupted ppoll and one that timed out both go round again. The remaining time is
        // then recomputed from the clock, and the deadline check ends the wait.
        if (polled < 0 && errno != EINTR) {
            return LastError();
        }
        if (polled <= 0) {
            continue;
        }
        sockaddr_in from{};
        iovec data{buffer, capacity};
        // Room for exactly one timespec control message, aligned as cmsghdr requires.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_DONTWAIT: if the datagram is gone by the time it is read, recvmsg returns EAGAIN and
        // the loop waits again instead of blocking past the deadline. A datagram longer than
        // capacity is cut to capacity.
        const ssize_t length = recvmsg(descriptor, &message, MSG_DONTWAIT);
        if (length >= 0) {
            *received = static_cast<size_t>(length);
            *sender = from.sin_addr.s_addr;
            *arrivedNs = ArrivalNs(message);
            return 0;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return LastError();
        }
    }
}

// Reads up to limit queued datagrams into a single byte each, which drops each whole datagram. It
// stops at the first error other than EINTR, such as EAGAIN on an empty queue. An interrupted read
// still counts toward limit.
void RawIcmpSocket::DiscardQueued(int limit) {
    uint8_t scrap[1];
    for (int i = 0; i < limit; ++i) {
        if (recv(descriptor, scrap, sizeof scrap, MSG_DONTWAIT) < 0 && errno != EINTR) {
            return;
        }
    }
}

// Resetting descriptor to -1 makes a later Close, such as the destructor's after a failed Open, do
// nothing.
void RawIcmpSocket::Close() {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

int RawIcmpSocket::Descriptor() const { return descriptor; }
