/*
 * Lays out an echo request and sorts a received IPv4 datagram by its ICMP type. BuildRequest fills
 * the header and the pattern data, then stores Checksum's result into the zeroed checksum field.
 * Judge reads the identifier back in the same byte order that BuildRequest wrote it.
 */
#include "IcmpPacket.h"

#include <cstring>

namespace {

constexpr uint8_t kPattern[4] = {0xEF, 0xBE, 0xAD, 0xDE};
constexpr size_t kMinimumIpHeader = 20;
constexpr size_t kIcmpHeader = 8;

void PutLittleEndian16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

void IcmpPacket::BuildRequest(uint8_t* buffer, int size, int sequence, uint32_t processId) {
    // The caller provides at least `size` bytes, 8 or more, and the checksum field must be zero
    // while the sum is taken.
    buffer[0] = kEchoRequest;
    buffer[1] = 0;
    buffer[2] = 0;
    buffer[3] = 0;
    PutLittleEndian16(buffer + 4, processId);
    PutLittleEndian16(buffer + 6, static_cast<uint32_t>(sequence));
    for (int i = 8; i < size; ++i) {
        // Byte 8 takes kPattern[0], and byte 12 takes it again.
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
    if (i < count) {
        const uint8_t last[2] = {data[i], 0};
        uint16_t word = 0;
        std::memcpy(&word, last, sizeof word);
        sum += word;
    }
    // Two folds carry any overflow back in: 0x2FFFE becomes 0x10000, then 0x10001, and its
    // complement is 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

IcmpPacket::Judgement IcmpPacket::Judge(const uint8_t* datagram, size_t length,
                                        uint32_t processId) {
    if (length == 0) {
        return {Verdict::TooShort, -1, -1};
    }
    // The low nibble of the first byte counts 32-bit words, so 0x45 gives 20 bytes.
    const size_t headerLength = static_cast<size_t>(datagram[0] & 0x0F) * 4;
    if (headerLength < kMinimumIpHeader || length < headerLength + kIcmpHeader) {
        return {Verdict::TooShort, -1, -1};
    }
    const int ttl = datagram[8];
    const uint8_t* icmp = datagram + headerLength;
    const int type = icmp[0];
    switch (type) {
        case kEchoReply: {
            // Only the low 16 bits of the process id fit in the identifier.
            const uint32_t identifier = icmp[4] | (static_cast<uint32_t>(icmp[5]) << 8);
            const bool ours = identifier == (processId & 0xFFFF);
            return {ours ? Verdict::EchoReply : Verdict::ForeignEchoReply, type, ttl};
        }
        case kTimeExceeded:
            return {Verdict::TimeExceeded, type, ttl};
        case kDestinationUnreachable:
            return {Verdict::DestinationUnreachable, type, ttl};
        default:
            return {Verdict::UnknownType, type, ttl};
    }
}
