#include "EchoExchange.h"

#include "HostRecord.h"
#include "IcmpPacket.h"
#include "Platform.h"
#include "RawIcmpSocket.h"
#include "Resolver.h"

#include <memory>
#include <new>

namespace {

constexpr size_t kReceiveBufferSize = 1044;

}  // namespace

EchoExchange::EchoExchange(const HostRecord& host)
    : timeoutMs(1000),
      packetSize(32),
      replyTtl(0),
      roundTripMs(0),
      destination(host.FirstAddress()),
      replyAddress(0),
      replyAddressSet(false),
      sequence(0),
      reachedDestination(false),
      lastSocketError(0) {}

bool EchoExchange::Exchange(int ttl) {
    reachedDestination = false;
    lastSocketError = 0;

    RawIcmpSocket socket;
    if (const int error = socket.Open()) {
        return FailWithSocketError(error);
    }
    if (const int error = socket.SetTimeouts(timeoutMs)) {
        return FailWithSocketError(error);
    }
    if (const int error = socket.SetTtl(ttl)) {
        return FailWithSocketError(error);
    }

    std::unique_ptr<uint8_t[]> request(new (std::nothrow) uint8_t[packetSize]);
    if (!request) {
        return Fail("Allocating send buffer");
    }
    std::unique_ptr<uint8_t[]> answer(new (std::nothrow) uint8_t[kReceiveBufferSize]);
    if (!answer) {
        return Fail("Allocating receive buffer");
    }

    IcmpPacket::BuildRequest(request.get(), packetSize, sequence, Platform::ProcessId());
    const Platform::ClockReading start = Platform::ReadClock();
    if (const int error =
            socket.Send(request.get(), static_cast<size_t>(packetSize), destination)) {
        return FailWithSocketError(error);
    }

    size_t received = 0;
    uint32_t sender = 0;
    if (const int error = socket.Receive(answer.get(), kReceiveBufferSize, &received, &sender)) {
        return FailWithSocketError(error);
    }
    replyAddress = sender;
    replyAddressSet = true;

    const IcmpPacket::Judgement judgement =
        IcmpPacket::Judge(answer.get(), received, Platform::ProcessId());
    switch (judgement.verdict) {
        case IcmpPacket::Verdict::TooShort:
            return Fail("too few bytes received");
        case IcmpPacket::Verdict::ForeignEchoReply:
            return Fail("Invalid program id");
        case IcmpPacket::Verdict::DestinationUnreachable:
            return Fail("Destination unreachable");
        case IcmpPacket::Verdict::UnknownType:
            return Fail(wxString::Format("Unknown ICMP packet type %d", judgement.type));
        case IcmpPacket::Verdict::EchoReply:
        case IcmpPacket::Verdict::TimeExceeded:
            break;
    }

    replyTtl = static_cast<uint16_t>(judgement.ttl);
    reachedDestination = judgement.verdict == IcmpPacket::Verdict::EchoReply;
    roundTripMs = Platform::ElapsedMs(start, Platform::ReadClock());
    ++sequence;
    errorText.clear();
    return true;
}

bool EchoExchange::Fail(const wxString& text) {
    errorText = text;
    return false;
}

bool EchoExchange::FailWithSocketError(int error) {
    lastSocketError = error;
    return Fail(wxString::Format("Socket error %d", error));
}

int EchoExchange::LastSocketError() const { return lastSocketError; }

wxString EchoExchange::ErrorText() const { return errorText; }

wxString EchoExchange::ReplyAddressText() const { return HostRecord::AddressText(replyAddress); }

wxString EchoExchange::ReplyHostName() const {
    Resolver resolver;
    const hostent* answer = resolver.ByAddress(replyAddress);
    return answer != nullptr ? Resolver::ToText(answer->h_name) : wxString();
}

bool EchoExchange::ReachedDestination() const { return reachedDestination; }

bool EchoExchange::HasReplyAddress() const { return replyAddressSet; }
