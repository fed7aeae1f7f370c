#include "RawIcmpSocket.h"

#include "MonotonicClock.h"
#include "SocketError.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

int LastError() { return SocketError::FromSystem(WSAGetLastError()); }

// A socket is a kernel handle, and Windows keeps those within 32 bits so
// that 32- and 64-bit programs can share them: the descriptor holds it as
// an int, and INVALID_SOCKET becomes -1 and back.
SOCKET AsSocket(int descriptor) { return static_cast<SOCKET>(static_cast<intptr_t>(descriptor)); }

// What select() takes for `remainingNs`, rounded up to whole microseconds
// so that it never wakes before the deadline.
timeval WaitUntil(int64_t remainingNs) {
    const int64_t us = (remainingNs + 999) / 1000;
    return timeval{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
}

bool Readable(SOCKET socket, timeval wait) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    return select(0, &ready, nullptr, nullptr, &wait) > 0;
}

}  // namespace

RawIcmpSocket::~RawIcmpSocket() { Close(); }

// Windows has no filter for the echo requests a raw socket sees, nor an
// arrival stamp for raw datagrams: EchoRound passes over requests, and a
// datagram is timed when it is read.
int RawIcmpSocket::Open() {
    const SOCKET opened = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (opened == INVALID_SOCKET) {
        return LastError();
    }
    descriptor = static_cast<int>(opened);
    return 0;
}

int RawIcmpSocket::SetTimeouts(int milliseconds) {
    const DWORD timeout = static_cast<DWORD>(milliseconds);
    const char* value = reinterpret_cast<const char*>(&timeout);
    if (setsockopt(AsSocket(descriptor), SOL_SOCKET, SO_RCVTIMEO, value, sizeof timeout) != 0 ||
        setsockopt(AsSocket(descriptor), SOL_SOCKET, SO_SNDTIMEO, value, sizeof timeout) != 0) {
        return LastError();
    }
    return 0;
}

int RawIcmpSocket::SetTtl(int ttl) {
    return setsockopt(AsSocket(descriptor), IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&ttl),
                      sizeof ttl) == 0
               ? 0
               : LastError();
}

int RawIcmpSocket::Send(const uint8_t* data, size_t size, uint32_t destination) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = destination;
    const int sent =
        sendto(AsSocket(descriptor), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == SOCKET_ERROR ? LastError() : 0;
}

int RawIcmpSocket::ReceiveBefore(int64_t deadlineNs, uint8_t* buffer, size_t capacity,
                                 size_t* received, uint32_t* sender, int64_t* arrivedNs) {
    for (;;) {
        const int64_t remainingNs = deadlineNs - MonotonicClock::NowNs();
        if (remainingNs <= 0) {
            return SocketError::kTimedOut;
        }
        if (!Readable(AsSocket(descriptor), WaitUntil(remainingNs))) {
            continue;
        }
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int length = recvfrom(AsSocket(descriptor), reinterpret_cast<char*>(buffer),
                                    static_cast<int>(capacity), 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Winsock fills the buffer with what fits of a longer datagram and
        // says so with WSAEMSGSIZE.
        const bool cut = length == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE;
        if (length == SOCKET_ERROR && !cut) {
            return LastError();
        }
        *received = cut ? capacity : static_cast<size_t>(length);
        *sender = from.sin_addr.s_addr;
        *arrivedNs = MonotonicClock::NowNs();
        return 0;
    }
}

void RawIcmpSocket::Close() {
    if (descriptor >= 0) {
        closesocket(AsSocket(descriptor));
        descriptor = -1;
    }
}

// DiscardQueued and Descriptor serve the helper alone, which Windows has not.
