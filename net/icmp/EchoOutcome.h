#ifndef KESTRIX_NET_ICMP_ECHOOUTCOME_H
#define KESTRIX_NET_ICMP_ECHOOUTCOME_H

#include "IcmpPacket.h"

#include <cstdint>

// What one echo request came to, in this process or in the helper: the step
// that failed with its SocketError code, or the datagram that ended the wait
// as far as the window may see it, and the clock readings around it.
struct EchoOutcome {
    enum Step : uint32_t {
        kNoFailure = 0,
        // The helper does not serve the request; nothing was sent.
        kRefused = 1,
        kOpen = 2,
        kOptions = 3,
        kSend = 4,
        // Also the time-out: no answer before the deadline.
        kReceive = 5,
    };

    Step failedStep = kNoFailure;
    int error = 0;
    // Without a failure, one of the answers or ForeignEchoReply.
    IcmpPacket::Verdict verdict = IcmpPacket::Verdict::PassOver;
    int type = -1;
    int ttl = -1;
    int identifier = -1;
    uint32_t sender = 0;
    // MonotonicClock just before sending and just after receiving.
    int64_t sentNs = 0;
    int64_t receivedNs = 0;
};

#endif
