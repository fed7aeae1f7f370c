/*
 * Runs one echo round on a raw socket the caller has already opened and set up. It reads the
 * identifier and sequence back out of the built request, sends it, then hands each datagram from
 * ReceiveBefore to IcmpPacket::Judge until one is not passed over. Every failure comes back in
 * EchoOutcome as failedStep plus an error code.
 */
#include "EchoRound.h"

#include "MonotonicClock.h"
#include "RawIcmpSocket.h"

#include <algorithm>
#include <cerrno>

EchoOutcome EchoRound::Run(RawIcmpSocket& socket, const uint8_t* request, size_t size,
                           uint32_t destination, int timeoutMs, uint8_t* buffer, size_t capacity) {
    EchoOutcome outcome;
    IcmpPacket::Request asked{0, 0, destination};
    // A request shorter than the 8-byte ICMP header is refused with EINVAL before anything is
    // sent.
    if (!IcmpPacket::ReadEchoFields(request, size, &asked.identifier, &asked.sequence)) {
        outcome.failedStep = EchoOutcome::kRefused;
        outcome.error = EINVAL;
        return outcome;
    }

    // The send time is taken before Send, so both the round trip and the deadline count from just
    // before the call.
    outcome.sentNs = MonotonicClock::NowNs();
    if (const int error = socket.Send(request, size, destination)) {
        outcome.failedStep = EchoOutcome::kSend;
        outcome.error = error;
        return outcome;
    }
    // Example: timeoutMs 1000 puts the deadline 1,000,000,000 ns after sentNs. Passed-over
    // datagrams never move it.
    const int64_t deadlineNs = outcome.sentNs + static_cast<int64_t>(timeoutMs) * 1000000;
    for (;;) {
        size_t received = 0;
        uint32_t sender = 0;
        int64_t arrivedNs = 0;
        // Reaching the deadline comes back as an error from ReceiveBefore, so a time-out ends the
        // round as a kReceive failure.
        if (const int error = socket.ReceiveBefore(deadlineNs, buffer, capacity, &received, &sender,
                                                   &arrivedNs)) {
            outcome.failedStep = EchoOutcome::kReceive;
            outcome.error = error;
            return outcome;
        }
        const IcmpPacket::Judgement judgement = IcmpPacket::Judge(buffer, received, asked);
        if (judgement.verdict != IcmpPacket::Verdict::PassOver) {
            outcome.verdict = judgement.verdict;
            outcome.type = judgement.type;
            outcome.ttl = judgement.ttl;
            outcome.identifier = judgement.identifier;
            outcome.sender = sender;
            // The stamp comes on the wall clock: a step of it, or its rate
            // drifting from the monotonic clock's, could place the arrival
            // a little before the send.
            outcome.receivedNs = std::max(arrivedNs, outcome.sentNs);
            return outcome;
        }
    }
}
