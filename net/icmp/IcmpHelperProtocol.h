#ifndef KESTRIX_NET_ICMP_ICMPHELPERPROTOCOL_H
#define KESTRIX_NET_ICMP_ICMPHELPERPROTOCOL_H

#include "EchoOutcome.h"
#include "IcmpPacket.h"

#include <cstddef>
#include <cstdint>

// The messages between Kestrix and kestrix-icmp-helper, one per SEQPACKET
// datagram, in the byte order of the machine both run on. Both sides reject
// a message of any other size or with another magic.
namespace IcmpHelperProtocol {

// The helper finds its end of the channel on this descriptor.
constexpr int kChannelDescriptor = 3;

// The last byte is the protocol version: change it with either struct.
constexpr uint32_t kMagic = 0x4B584802;

// The helper's wait for an answer, from the send.
constexpr int kTimeoutMs = 1000;
constexpr size_t kEchoRequestSize = 32;
// The helper sends at most one request in this time.
constexpr int64_t kRequestIntervalNs = 2000000;

enum Command : uint32_t {
    kExchange = 1,
};

struct Request {
    uint32_t magic;
    uint32_t command;
    uint32_t ttl;          // 1 to 255
    uint32_t destination;  // IPv4, network byte order
    uint32_t length;       // of echoRequest; only kEchoRequestSize is served
    // Its identifier must be the low 16 bits of the helper's parent's pid.
    uint8_t echoRequest[kEchoRequestSize];
};

// An EchoOutcome. No byte of any datagram crosses the channel: only what
// the window shows of the one that ended the wait, which is this request's
// answer or an echo reply of another identifier.
struct Reply {
    uint32_t magic;
    uint32_t failedStep;  // an EchoOutcome::Step
    int32_t error;        // 0 exactly when failedStep is kNoFailure
    uint32_t verdict;     // an IcmpPacket::Verdict other than PassOver
    uint32_t sender;      // IPv4, network byte order
    int32_t type;
    int32_t ttl;
    int32_t identifier;  // of an echo reply, else -1
    // MonotonicClock in the helper, just before sending and just after
    // receiving; their difference is the round-trip time.
    int64_t sentNs;
    int64_t receivedNs;
};

// No padding, so no byte of either message is left unset.
static_assert(sizeof(Request) == 5 * 4 + kEchoRequestSize);
static_assert(sizeof(Reply) == 8 * 4 + 2 * 8);

inline Reply Encode(const EchoOutcome& outcome) {
    Reply reply{};
    reply.magic = kMagic;
    reply.failedStep = outcome.failedStep;
    reply.error = outcome.error;
    if (outcome.failedStep == EchoOutcome::kNoFailure) {
        reply.verdict = static_cast<uint32_t>(outcome.verdict);
        reply.sender = outcome.sender;
        reply.type = outcome.type;
        reply.ttl = outcome.ttl;
        reply.identifier = outcome.identifier;
    } else {
        reply.verdict = static_cast<uint32_t>(IcmpPacket::Verdict::PassOver);
        reply.type = reply.ttl = reply.identifier = -1;
    }
    reply.sentNs = outcome.sentNs;
    reply.receivedNs = outcome.receivedNs;
    return reply;
}

// False for a reply no helper writes: then the helper is not to be trusted.
inline bool Decode(const Reply& reply, EchoOutcome* outcome) {
    if (reply.magic != kMagic || reply.failedStep > EchoOutcome::kReceive) {
        return false;
    }
    *outcome = EchoOutcome{};
    outcome->failedStep = static_cast<EchoOutcome::Step>(reply.failedStep);
    outcome->error = reply.error;
    outcome->sentNs = reply.sentNs;
    outcome->receivedNs = reply.receivedNs;
    if (reply.failedStep != EchoOutcome::kNoFailure) {
        return reply.error != 0;
    }
    const auto verdict = static_cast<IcmpPacket::Verdict>(reply.verdict);
    const bool known = reply.verdict < static_cast<uint32_t>(IcmpPacket::Verdict::PassOver);
    const bool identifierFits = verdict == IcmpPacket::Verdict::EchoReply ||
                                        verdict == IcmpPacket::Verdict::ForeignEchoReply
                                    ? reply.identifier >= 0 && reply.identifier <= 0xFFFF
                                    : reply.identifier == -1;
    if (reply.error != 0 || !known || !identifierFits || reply.type < 0 || reply.type > 255 ||
        reply.ttl < 0 || reply.ttl > 255 || reply.receivedNs < reply.sentNs) {
        return false;
    }
    outcome->verdict = verdict;
    outcome->sender = reply.sender;
    outcome->type = reply.type;
    outcome->ttl = reply.ttl;
    outcome->identifier = reply.identifier;
    return true;
}

}  // namespace IcmpHelperProtocol

#endif
