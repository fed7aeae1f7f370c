/*
 * Builds echo requests and sorts received IPv4 datagrams by how they relate to one request. Judge
 * checks the IPv4 header length with IpHeaderLength first. It then matches an echo reply by
 * identifier and sequence, and for every other type it requires the quoted datagram to match the
 * request through QuotesRequest. Multi-byte fields are read and written byte by byte, so no access
 * depends on alignment.
 */
#include "IcmpPacket.h"

#include <cstring>

namespace {

constexpr uint8_t kPattern[4] = {0xEF, 0xBE, 0xAD, 0xDE};
constexpr size_t kMinimumIpHeader = 20;
constexpr size_t kIcmpHeader = 8;
constexpr uint8_t kProtocolIcmp = 1;
constexpr size_t kDestinationOffset = 16;

// Only the low 16 bits are written: a process id of 70000 (0x11170) is stored as 0x70, 0x11, and
// the bit above is dropped.
void PutLittleEndian16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint16_t GetLittleEndian16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

constexpr IcmpPacket::Judgement kPassOver{IcmpPacket::Verdict::PassOver, -1, -1, -1};

// The IPv4 header length of `datagram`, or 0 when the header is malformed
// or `length` does not hold it and the 8 bytes of ICMP header behind it.
size_t IpHeaderLength(const uint8_t* datagram, size_t length) {
    if (length < kMinimumIpHeader) {
        return 0;
    }
    // The header length field counts 32-bit words. A first byte of 0x45 gives 5 * 4 = 20 bytes;
    // 0x46 gives 24, which then needs a datagram of at least 32 bytes.
    const size_t headerLength = static_cast<size_t>(datagram[0] & 0x0F) * 4;
    if (headerLength < kMinimumIpHeader || length < headerLength + kIcmpHeader) {
        return 0;
    }
    return headerLength;
}

// Whether `quote`, the part of an ICMP error message after its header, is
// the start of our echo request: an IPv4 header of protocol ICMP addressed
// to the request's destination, then an echo request with our identifier
// and its sequence number.
bool QuotesRequest(const uint8_t* quote, size_t length, const IcmpPacket::Request& request) {
    const size_t headerLength = IpHeaderLength(quote, length);
    // The version must be 4 and byte 9 must say ICMP. The destination at offset 16 is compared as
    // raw bytes, with both sides in network byte order.
    if (headerLength == 0 || (quote[0] >> 4) != 4 || quote[9] != kProtocolIcmp ||
        std::memcmp(quote + kDestinationOffset, &request.destination, 4) != 0) {
        return false;
    }
    // IpHeaderLength has already ensured that 8 bytes follow the quoted header, so echo[0] to
    // echo[7] lie within length.
    const uint8_t* echo = quote + headerLength;
    return echo[0] == IcmpPacket::kEchoRequest &&
           GetLittleEndian16(echo + 4) == request.identifier &&
           GetLittleEndian16(echo + 6) == request.sequence;
}

}  // namespace

// The checksum field is zeroed before summing, so the sum covers the header with checksum 0. The
// result is stored in memory order, the same order Checksum read the words in.
void IcmpPacket::BuildRequest(uint8_t* buffer, int size, int sequence, uint32_t processId) {
    buffer[0] = kEchoRequest;
    buffer[1] = 0;
    buffer[2] = 0;
    buffer[3] = 0;
    PutLittleEndian16(buffer + 4, processId);
    PutLittleEndian16(buffer + 6, static_cast<uint32_t>(sequence));
    for (int i = 8; i < size; ++i) {
        // (i - 8) % 4 starts the pattern at the first data byte: bytes 8 and 12 both get
        // kPattern[0].
        buffer[i] = kPattern[(i - 8) % 4];
    }
    const uint16_t checksum = Checksum(buffer, size);
    std::memcpy(buffer + 2, &checksum, sizeof checksum);
}

uint16_t IcmpPacket::Checksum(const uint8_t* data, int count) {
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < count; i += 2) {
        uint16_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        sum += word;
    }
    // An odd count adds its last byte paired with a zero byte after it, in memory order.
    if (i < count) {
        const uint8_t last[2] = {data[i], 0};
        uint16_t word = 0;
        std::memcpy(&word, last, sizeof word);
        sum += word;
    }
    // Two folds are enough. Example: 0x2FFFE folds to 0x2 + 0xFFFE = 0x10000, then to 0x10001. The
    // complement of its low 16 bits is 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

bool IcmpPacket::ReadEchoFields(const uint8_t* request, size_t size, uint16_t* identifier,
                                uint16_t* sequence) {
    if (size < kIcmpHeader) {
        return false;
    }
    *identifier = GetLittleEndian16(request + 4);
    *sequence = GetLittleEndian16(request + 6);
    return true;
}

IcmpPacket::Judgement IcmpPacket::Judge(const uint8_t* datagram, size_t length,
                                        const Request& request) {
    const size_t headerLength = IpHeaderLength(datagram, length);
    if (headerLength == 0) {
        return kPassOver;
    }
    // The TTL is byte 8 of the received IPv4 header.
    const int ttl = datagram[8];
    const uint8_t* icmp = datagram + headerLength;
    const int type = icmp[0];
    if (type == kEchoReply) {
        const uint16_t identifier = GetLittleEndian16(icmp + 4);
        // A reply with another identifier ends the wait as ForeignEchoReply. One with our
        // identifier but another sequence is only passed over.
        if (identifier != request.identifier) {
            return {Verdict::ForeignEchoReply, type, ttl, identifier};
        }
        if (GetLittleEndian16(icmp + 6) != request.sequence) {
            return kPassOver;
        }
        return {Verdict::EchoReply, type, ttl, identifier};
    }
    // length - headerLength - kIcmpHeader cannot underflow, because IpHeaderLength returned
    // nonzero only when length held both headers.
    if (!QuotesRequest(icmp + kIcmpHeader, length - headerLength - kIcmpHeader, request)) {
        return kPassOver;
    }
    switch (type) {
        case kTimeExceeded:
            return {Verdict::TimeExceeded, type, ttl, -1};
        case kDestinationUnreachable:
            return {Verdict::DestinationUnreachable, type, ttl, -1};
        default:
            return {Verdict::UnknownType, type, ttl, -1};
    }
}
