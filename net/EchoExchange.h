#ifndef KESTRIX_NET_ECHOEXCHANGE_H
#define KESTRIX_NET_ECHOEXCHANGE_H

#include "EchoSequence.h"

#include <wx/string.h>

#include <cstdint>

class HostRecord;

// One ICMP echo request and its own answer per Exchange(), each over a raw
// socket of its own or through the helper. Lives on one thread.
class EchoExchange {
public:
    // With sequence numbers of its own, as for a Ping's whole run.
    explicit EchoExchange(const HostRecord& host);
    // Taking its sequence numbers from `sequence`, which outlives it, as a
    // Trace's hops do.
    EchoExchange(const HostRecord& host, EchoSequence& sequence);
    ~EchoExchange() = default;
    EchoExchange(const EchoExchange&) = delete;
    EchoExchange& operator=(const EchoExchange&) = delete;

    bool Exchange(int ttl);
    // The error of the socket call that failed in the last exchange; 0 when
    // it failed for another reason. Platform::kTimedOut means no answer came.
    int LastSocketError() const;
    wxString ErrorText() const;
    wxString ReplyAddressText() const;
    // Reverse lookup of the answering address; empty when it has no name.
    wxString ReplyHostName() const;
    bool ReachedDestination() const;
    // False until an answer or another program's echo reply has ended an
    // exchange of this object.
    bool HasReplyAddress() const;

    const int timeoutMs;
    const int packetSize;
    uint16_t replyTtl;
    uint32_t roundTripMs;

private:
    bool Fail(const wxString& text);
    bool FailWithSocketError(int error);

    uint32_t destination;
    uint32_t replyAddress;
    bool replyAddressSet;
    EchoSequence ownSequence;
    EchoSequence& sequence;
    bool reachedDestination;
    wxString errorText;
    int lastSocketError;
};

#endif
