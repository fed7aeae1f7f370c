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

namespace {

int LastError() { return SocketError::FromSystem(errno); }

}  // namespace

RawIcmpSocket::~RawIcmpSocket() { Close(); }

int RawIcmpSocket::Open() {
    descriptor = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (descriptor < 0) {
        return LastError();
    }
    icmp_filter filter{};
    filter.data = 1u << IcmpPacket::kEchoRequest;
    if (setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
        const int error = LastError();
        Close();
        return error;
    }
    return 0;
}

int RawIcmpSocket::SetTimeouts(int milliseconds) {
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
    address.sin_addr.s_addr = destination;
    const ssize_t sent =
        sendto(descriptor, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return sent < 0 ? LastError() : 0;
}

int RawIcmpSocket::ReceiveBefore(int64_t deadlineNs, uint8_t* buffer, size_t capacity,
                                 size_t* received, uint32_t* sender) {
    for (;;) {
        const int64_t remainingNs = deadlineNs - MonotonicClock::NowNs();
        if (remainingNs <= 0) {
            return SocketError::kTimedOut;
        }
        // Rounded up, so the wait never ends before the deadline.
        const int waitMs = static_cast<int>((remainingNs + 999999) / 1000000);
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = poll(&ready, 1, waitMs);
        if (polled < 0 && errno != EINTR) {
            return LastError();
        }
        if (polled <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = recvfrom(descriptor, buffer, capacity, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length >= 0) {
            *received = static_cast<size_t>(length);
            *sender = from.sin_addr.s_addr;
            return 0;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return LastError();
        }
    }
}

void RawIcmpSocket::DiscardQueued(int limit) {
    uint8_t scrap[1];
    for (int i = 0; i < limit; ++i) {
        if (recv(descriptor, scrap, sizeof scrap, MSG_DONTWAIT) < 0 && errno != EINTR) {
            return;
        }
    }
}

void RawIcmpSocket::Close() {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

int RawIcmpSocket::Descriptor() const { return descriptor; }
