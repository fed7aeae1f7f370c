#ifndef KESTRIX_NET_ICMPPACKET_H
#define KESTRIX_NET_ICMPPACKET_H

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

    enum class Verdict {
        EchoReply,
        TimeExceeded,
        ForeignEchoReply,
        DestinationUnreachable,
        UnknownType,
        TooShort,
    };

    struct Judgement {
        Verdict verdict;
        int type;  // ICMP type; -1 when the datagram was too short to hold one
        int ttl;   // TTL of the IPv4 header; -1 when too short
    };

    // Reads a whole IPv4 datagram as a raw socket delivers it, never past
    // `length` bytes.
    static Judgement Judge(const uint8_t* datagram, size_t length, uint32_t processId);
};

#endif
