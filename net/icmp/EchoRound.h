#ifndef KESTRIX_NET_ICMP_ECHOROUND_H
#define KESTRIX_NET_ICMP_ECHOROUND_H

#include "EchoOutcome.h"

#include <cstddef>
#include <cstdint>

class RawIcmpSocket;

// One echo request and the wait for its own answer on an open socket: the
// part of an exchange that this process and the helper share.
class EchoRound {
public:
    // What a datagram is read into; the judge needs far less of it.
    static constexpr size_t kReceiveCapacity = 1044;

    // Sends `request`, an echo request as IcmpPacket::BuildRequest writes
    // it, to `destination` and reads datagrams into `buffer` until one
    // answers it or is an echo reply of another identifier. Whatever else
    // arrives is passed over and the wait goes on to the same deadline,
    // `timeoutMs` after the send.
    static EchoOutcome Run(RawIcmpSocket& socket, const uint8_t* request, size_t size,
                           uint32_t destination, int timeoutMs, uint8_t* buffer, size_t capacity);
};

#endif
