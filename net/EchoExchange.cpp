/*
 * Runs one ICMP echo per Exchange() call: it builds a request with the next sequence number and
 * the process id, hands it to IcmpEcho::Exchange, and turns the outcome into state that the
 * accessors read afterwards. A success stores the reply TTL and round trip and clears the error
 * text. A failure sets only the error text, plus the socket error when a socket step failed.
 */
#include "EchoExchange.h"

#include "EchoRound.h"
#include "HostRecord.h"
#include "IcmpEcho.h"
#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "Platform.h"
#include "Resolver.h"

#include <memory>
#include <new>

// Binds the sequence reference to this object's own ownSequence member, so a lone exchange numbers
// its requests by itself.
EchoExchange::EchoExchange(const HostRecord& host) : EchoExchange(host, ownSequence) {}

EchoExchange::EchoExchange(const HostRecord& host, EchoSequence& sequence)
    : timeoutMs(1000),
      packetSize(32),
      replyTtl(0),
      roundTripMs(0),
      destination(host.FirstAddress()),
      replyAddress(0),
      replyAddressSet(false),
      sequence(sequence),
      reachedDestination(false),
      lastSocketError(0) {}

bool EchoExchange::Exchange(int ttl) {
    // Reset first, so that a failed exchange never reports an earlier arrival or socket error;
    // replyAddress is left as it was.
    reachedDestination = false;
    lastSocketError = 0;

    std::unique_ptr<uint8_t[]> request(new (std::nothrow) uint8_t[packetSize]);
    if (!request) {
        return Fail("Allocating send buffer");
    }
    std::unique_ptr<uint8_t[]> answer(new (std::nothrow) uint8_t[EchoRound::kReceiveCapacity]);
    if (!answer) {
        return Fail("Allocating receive buffer");
    }

    // Each call draws a new number, and a Trace's hops draw theirs from one shared sequence.
    IcmpPacket::BuildRequest(request.get(), packetSize, sequence.Next(), Platform::ProcessId());
    const EchoOutcome outcome =
        IcmpEcho::Exchange(request.get(), static_cast<size_t>(packetSize), destination, ttl,
                           timeoutMs, answer.get(), EchoRound::kReceiveCapacity);
    if (outcome.failedStep != EchoOutcome::kNoFailure) {
        return FailWithSocketError(outcome.error);
    }
    // Recorded for every verdict past the socket steps, including foreign replies and unreachable
    // ones, so the sender is known even when this returns false.
    replyAddress = outcome.sender;
    replyAddressSet = true;

    switch (outcome.verdict) {
        case IcmpPacket::Verdict::ForeignEchoReply:
            return Fail("Invalid program id");
        case IcmpPacket::Verdict::DestinationUnreachable:
            return Fail("Destination unreachable");
        case IcmpPacket::Verdict::UnknownType:
            return Fail(wxString::Format("Unknown ICMP packet type %d", outcome.type));
        case IcmpPacket::Verdict::PassOver:
            // EchoRound never ends on a datagram it passes over.
            return FailWithSocketError(Platform::kTimedOut);
        case IcmpPacket::Verdict::EchoReply:
        case IcmpPacket::Verdict::TimeExceeded:
            break;
    }

    // Only EchoReply and TimeExceeded get here; a router's TimeExceeded is a hop's answer but not
    // the destination's.
    replyTtl = static_cast<uint16_t>(outcome.ttl);
    reachedDestination = outcome.verdict == IcmpPacket::Verdict::EchoReply;
    roundTripMs = MonotonicClock::ElapsedMs(outcome.sentNs, outcome.receivedNs);
    errorText.clear();
    return true;
}

bool EchoExchange::Fail(const wxString& text) {
    errorText = text;
    return false;
}

bool EchoExchange::FailWithSocketError(int error) {
    lastSocketError = error;
    // An error of 13 reads "Socket error 13".
    return Fail(wxString::Format("Socket error %d", error));
}

int EchoExchange::LastSocketError() const { return lastSocketError; }

wxString EchoExchange::ErrorText() const { return errorText; }

wxString EchoExchange::ReplyAddressText() const { return HostRecord::AddressText(replyAddress); }

wxString EchoExchange::ReplyHostName() const {
    // A new lookup on every call; nothing is cached.
    Resolver resolver;
    const hostent* answer = resolver.ByAddress(replyAddress);
    return answer != nullptr ? Resolver::ToText(answer->h_name) : wxString();
}

bool EchoExchange::ReachedDestination() const { return reachedDestination; }

bool EchoExchange::HasReplyAddress() const { return replyAddressSet; }
