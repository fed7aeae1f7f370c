#ifndef KESTRIX_NET_ICMP_ICMPECHO_H
#define KESTRIX_NET_ICMP_ICMPECHO_H

#include "EchoOutcome.h"

#include <cstddef>
#include <cstdint>

// The one way the engine sends an echo request and reads its answer: on a
// raw socket of its own, opened and closed here, or, while the process uses
// the helper (see IcmpHelperChannel), through the helper, which runs the
// same EchoRound.
class IcmpEcho {
public:
    // `request` is an echo request as IcmpPacket::BuildRequest writes it;
    // `buffer` is where this process reads datagrams, at most `capacity`
    // bytes each.
    static EchoOutcome Exchange(const uint8_t* request, size_t size, uint32_t destination, int ttl,
                                int timeoutMs, uint8_t* buffer, size_t capacity);

private:
    static EchoOutcome InProcess(const uint8_t* request, size_t size, uint32_t destination, int ttl,
                                 int timeoutMs, uint8_t* buffer, size_t capacity);
    static EchoOutcome ThroughHelper(const uint8_t* request, size_t size, uint32_t destination,
                                     int ttl, int timeoutMs);
};

#endif
