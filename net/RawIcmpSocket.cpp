/*
 * Each public call works either on the process's own raw socket or, when the helper is in use, on
 * helperReply. Send fills helperReply with the helper's whole exchange and Receive then reads it,
 * so in that mode Send must come before each Receive. SetTtl stores helperTtl for the next Send.
 * Open picks the mode by asking IcmpHelperChannel, so it must run first.
 */
#include "RawIcmpSocket.h"

#include "IcmpHelperChannel.h"
#include "IcmpPacket.h"
#include "Platform.h"
#include "TimedReceive.h"

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

int LastError() { return Platform::SocketErrorFromErrno(errno); }

}  // namespace

RawIcmpSocket::~RawIcmpSocket() { Close(); }

int RawIcmpSocket::Open() {
    throughHelper = IcmpHelperChannel::Process().InUse();
    if (throughHelper) {
        return 0;
    }
    descriptor = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (descriptor < 0) {
        return LastError();
    }
    icmp_filter filter{};
    // Each set bit in the Linux ICMP_FILTER mask drops that ICMP type; only echo requests, type 8,
    // are dropped.
    filter.data = 1u << IcmpPacket::kEchoRequest;
    if (setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
        const int error = LastError();
        Close();
        return error;
    }
    return 0;
}

int RawIcmpSocket::SetTimeouts(int milliseconds) {
    if (throughHelper) {
        // The helper's time-outs are fixed, so only its own value is accepted.
        return milliseconds == IcmpHelperProtocol::kTimeoutMs ? 0 : EINVAL;
    }
    // The value is kept for TimedReceive's deadline; 1500 ms becomes 1 s and 500000 us in the
    // timeval.
    receiveTimeoutMs = milliseconds;
    const timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        return LastError();
    }
    return 0;
}

int RawIcmpSocket::SetTtl(int ttl) {
    if (throughHelper) {
        helperTtl = ttl;
        return 0;
    }
    return setsockopt(descriptor, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 ? 0 : LastError();
}

int RawIcmpSocket::Send(const uint8_t* data, size_t size, uint32_t destination) {
    if (throughHelper) {
        return SendThroughHelper(data, size, destination);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = destination;
    const ssize_t sent =
        sendto(descriptor, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return sent < 0 ? LastError() : 0;
}

int RawIcmpSocket::Receive(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* sender) {
    if (throughHelper) {
        return ReceiveFromHelper(buffer, capacity, received, sender);
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's full length even when it did not fit, which
    // the next check catches.
    const ssize_t length =
        TimedReceive::From(descriptor, buffer, capacity, MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &fromLength, receiveTimeoutMs);
    if (length < 0) {
        return LastError();
    }
    if (static_cast<size_t>(length) > capacity) {
        return EMSGSIZE;
    }
    *received = static_cast<size_t>(length);
    *sender = from.sin_addr.s_addr;
    return 0;
}

void RawIcmpSocket::Close() {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// The helper refuses what it does not serve, such as a TTL out of range or a
// request of another size, without sending anything.
int RawIcmpSocket::SendThroughHelper(const uint8_t* data, size_t size, uint32_t destination) {
    IcmpHelperProtocol::Request request{};
    request.magic = IcmpHelperProtocol::kMagic;
    request.command = IcmpHelperProtocol::kExchange;
    request.ttl = static_cast<uint32_t>(helperTtl);
    request.destination = destination;
    // The true size goes to the helper, which refuses any size but kEchoRequestSize, while at most
    // 32 bytes are copied.
    request.length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    std::memcpy(request.echoRequest, data, std::min(size, sizeof request.echoRequest));
    if (const int error = IcmpHelperChannel::Process().Exchange(request, &helperReply)) {
        // A failed channel exchange is recorded as a send failure so that a following Receive
        // reports the same error.
        helperReply = {};
        helperReply.failedStep = IcmpHelperProtocol::kSend;
        helperReply.error = error;
        return error;
    }
    // A receive failure, time-out included, still means the request left, so Send succeeds and
    // Receive reports the error.
    const bool sent = helperReply.failedStep == IcmpHelperProtocol::kNoFailure ||
                      helperReply.failedStep == IcmpHelperProtocol::kReceive;
    return sent ? 0 : helperReply.error;
}

int RawIcmpSocket::ReceiveFromHelper(uint8_t* buffer, size_t capacity, size_t* received,
                                     uint32_t* sender) {
    if (helperReply.failedStep != IcmpHelperProtocol::kNoFailure) {
        return helperReply.error;
    }
    // This is checked before copying so the caller's buffer is never overrun.
    if (helperReply.length > capacity) {
        return EMSGSIZE;
    }
    std::memcpy(buffer, helperReply.datagram, helperReply.length);
    *received = helperReply.length;
    *sender = helperReply.sender;
    return 0;
}
