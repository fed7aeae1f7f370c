#ifndef KESTRIX_NET_ICMP_ICMPPACKET_H
#define KESTRIX_NET_ICMP_ICMPPACKET_H

#include <cstddef>
#include <cstdint>

// The echo request on the wire and the judging of a received datagram.
// Pure functions over bytes: no socket, no clock, no process state.
class IcmpPacket {
public:
    static constexpr int kEchoReply = 0;
    static constexpr int kDestinationUnreachable = 3;
    static constexpr int kEchoRequest = 8;
    static constexpr int kTimeExceeded = 11;

    // Identifier and sequence are written least significant byte first, and
    // the data is the bytes EF BE AD DE repeated.
    static void BuildRequest(uint8_t* buffer, int size, int sequence, uint32_t processId);

    // RFC 1071 over words read in the machine's byte order; written back in
    // that same order it is valid on the wire.
    static uint16_t Checksum(const uint8_t* data, int count);

    // Identifier and sequence number of an echo request as BuildRequest
    // writes them; false when `size` cannot hold them.
    static bool ReadEchoFields(const uint8_t* request, size_t size, uint16_t* identifier,
                               uint16_t* sequence);

    enum class Verdict {
        // Answers to the request that was asked about:
        EchoReply,
        TimeExceeded,
        DestinationUnreachable,
        UnknownType,  // any other type quoting the request, as a redirect does
        // An echo reply carrying another identifier.
        ForeignEchoReply,
        // Anything else: another request's answer, other programs' traffic,
        // a datagram too short to tell.
        PassOver,
    };

    struct Judgement {
        Verdict verdict;
        int type;        // ICMP type; -1 when passed over
        int ttl;         // TTL of the IPv4 header; -1 when passed over
        int identifier;  // of an echo reply, else -1
    };

    // The request being answered: our identifier, its sequence number and
    // its destination (network byte order).
    struct Request {
        uint16_t identifier;
        uint16_t sequence;
        uint32_t destination;
    };

    // Reads a whole IPv4 datagram as a raw socket delivers it, never past
    // `length` bytes. An error message counts only when the datagram it
    // quotes is this very request, so other programs' traffic and late
    // answers to earlier requests are passed over.
    static Judgement Judge(const uint8_t* datagram, size_t length, const Request& request);
};

#endif
