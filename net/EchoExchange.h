#ifndef KESTRIX_NET_ECHOEXCHANGE_H
#define KESTRIX_NET_ECHOEXCHANGE_H

#include <wx/string.h>

#include <cstdint>

class HostRecord;

// One ICMP echo request and the one datagram read in answer per Exchange(),
// each over a raw socket of its own. Lives on one thread.
class EchoExchange {
public:
    explicit EchoExchange(const HostRecord& host);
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
    // False until some datagram has been received by this object.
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
    int sequence;
    bool reachedDestination;
    wxString errorText;
    int lastSocketError;
};

#endif
