/*
 * Checks IcmpPacket's building of echo requests, its checksum, and Judge, which sorts a received
 * IPv4 datagram against the request from Asked into a verdict with ICMP type, TTL and identifier.
 * Helpers build datagrams byte by byte: Datagram for the IPv4 header, Icmp for an echo message and
 * Error for an ICMP error quoting another datagram, while the With helpers and Truncated each
 * alter one thing. JudgeTable runs three tables of cases through JudgeExactCopy, which hands Judge
 * an exact-size heap copy, and a sweep test then cuts error messages at every length.
 */
#include "IcmpPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Verdict = IcmpPacket::Verdict;

constexpr uint32_t kPid = 0x00011234;  // only the low 16 bits go on the wire

// A request of size bytes, built with kPid: an 8-byte header followed by pattern bytes.
Bytes Request(int sequence, int size = 32) {
    Bytes buffer(size);
    IcmpPacket::BuildRequest(buffer.data(), size, sequence, kPid);
    return buffer;
}

// The 24 pattern bytes a 32-byte request carries after its header: one four-byte group six times.
Bytes Pattern() {
    Bytes data;
    for (int i = 0; i < 6; ++i) {
        data.insert(data.end(), {0xEF, 0xBE, 0xAD, 0xDE});
    }
    return data;
}

TEST(IcmpPacket, RequestMatchesTheWireLayout) {
    // Type 8, code 0, the checksum, identifier 0x1234 low byte first and sequence 0, then the
    // pattern.
    Bytes first = {0x08, 0x00, 0x12, 0x3C, 0x34, 0x12, 0x00, 0x00};
    Bytes pattern = Pattern();
    first.insert(first.end(), pattern.begin(), pattern.end());
    EXPECT_EQ(Request(0), first);

    Bytes second = first;
    // Sequence 1 sets byte 6, and byte 2 of the checksum drops by one to keep the ones'-complement
    // sum balanced.
    second[2] = 0x11;
    second[3] = 0x3C;
    second[6] = 0x01;
    EXPECT_EQ(Request(1), second);
}

TEST(IcmpPacket, RequestChecksumVerifiesToZero) {
    // Includes 0xFFFF and 0x12345, at and past the 16-bit range.
    for (int sequence : {0, 1, 0x7FFF, 0xFFFF, 0x12345}) {
        const Bytes request = Request(sequence);
        EXPECT_EQ(IcmpPacket::Checksum(request.data(), static_cast<int>(request.size())), 0)
            << sequence;
    }
}

TEST(IcmpPacket, PatternRestartsInAShortLastGroup) {
    // Size 14 leaves 6 bytes after the header: one whole group and the first two bytes of the
    // next.
    const Bytes request = Request(0, 14);
    EXPECT_EQ(Bytes(request.begin() + 8, request.end()),
              (Bytes{0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE}));
}

TEST(IcmpPacket, OddLastByteIsTheLowHalfOfAWord) {
    // Words read in machine order on a little-endian host: 0x0201, then 0x0003.
    const Bytes data = {0x01, 0x02, 0x03};
    EXPECT_EQ(IcmpPacket::Checksum(data.data(), 3), static_cast<uint16_t>(~(0x0201 + 0x0003)));
    const Bytes carry = {0xFF, 0xFF, 0x01};
    // 0xFFFF + 0x0001 folds to 0x0001.
    EXPECT_EQ(IcmpPacket::Checksum(carry.data(), 3), static_cast<uint16_t>(~0x0001));
}

// The request every datagram below is judged against: sequence 7 of
// identifier 0x1234, sent to 10.202.0.1.
constexpr int kSequence = 7;
const Bytes kDestination = {10, 202, 0, 1};

IcmpPacket::Request Asked() {
    // Destination bytes are copied in as they lie on the wire, not converted from a host-order
    // number.
    IcmpPacket::Request asked{0x1234, kSequence, 0};
    std::copy(kDestination.begin(), kDestination.end(),
              reinterpret_cast<uint8_t*>(&asked.destination));
    return asked;
}

// An IPv4 header claiming `ihl` words (never shorter than 20 bytes, option
// bytes zero) with the given TTL, protocol and destination, followed by
// `payload`.
Bytes Datagram(int ihl, int ttl, const Bytes& payload, int protocol = 1,
               const Bytes& destination = {10, 201, 1, 2}, int version = 4) {
    // Byte 0 holds the version in its high four bits and IHL in its low four, byte 8 the TTL, byte
    // 9 the protocol and bytes 16 to 19 the destination; IHL 15 gives 60 header bytes.
    Bytes datagram(std::max<size_t>(static_cast<size_t>(ihl) * 4, 20), 0);
    datagram[0] = static_cast<uint8_t>(version << 4 | ihl);
    datagram[8] = static_cast<uint8_t>(ttl);
    datagram[9] = static_cast<uint8_t>(protocol);
    std::copy(destination.begin(), destination.end(), datagram.begin() + 16);
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    return datagram;
}

// An echo message of `type` with the identifier's two bytes as they lie on
// the wire and the sequence number least significant byte first.
Bytes Icmp(int type, uint8_t idLow = 0x34, uint8_t idHigh = 0x12, int sequence = kSequence) {
    // The checksum bytes stay zero; every verdict below is expected with them so.
    return {static_cast<uint8_t>(type),
            0,
            0,
            0,
            idLow,
            idHigh,
            static_cast<uint8_t>(sequence & 0xFF),
            static_cast<uint8_t>(sequence >> 8)};
}

// What a router sends back: our request with its IPv4 header, as it left.
Bytes OurRequestAsSent(int sequence = kSequence) {
    // IHL 5, TTL 1 and protocol 1 to kDestination: a 20-byte header and a 32-byte request, 52
    // bytes in all.
    return Datagram(5, 1, Request(sequence), 1, kDestination);
}

// An ICMP error message of `type` and `code` quoting `quoted`.
Bytes Error(int type, const Bytes& quoted, int code = 0) {
    // Bytes 4 to 7 of the error header stay zero.
    Bytes message = {static_cast<uint8_t>(type), static_cast<uint8_t>(code), 0, 0, 0, 0, 0, 0};
    message.insert(message.end(), quoted.begin(), quoted.end());
    return message;
}

Bytes Truncated(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

IcmpPacket::Judgement JudgeExactCopy(const Bytes& datagram) {
    // An exact-size heap copy, so that a sanitizer sees any read past it.
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(datagram.size(), 1)]);
    std::copy(datagram.begin(), datagram.end(), copy.get());
    return IcmpPacket::Judge(copy.get(), datagram.size(), Asked());
}

struct JudgeCase {
    const char* name;
    Bytes datagram;
    Verdict verdict;
    int type;
    int ttl;
    int identifier;
};

JudgeCase Passed(const char* name, const Bytes& datagram) {
    // Every field is -1: a datagram passed over reports no type, TTL or identifier.
    return {name, datagram, Verdict::PassOver, -1, -1, -1};
}

class JudgeTable : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTable, Verdict) {
    const JudgeCase& c = GetParam();
    // All four fields must match, so a passed-over datagram must also report -1 for type, TTL and
    // identifier.
    const IcmpPacket::Judgement j = JudgeExactCopy(c.datagram);
    EXPECT_EQ(j.verdict, c.verdict);
    EXPECT_EQ(j.type, c.type);
    EXPECT_EQ(j.ttl, c.ttl);
    EXPECT_EQ(j.identifier, c.identifier);
}

Bytes WithProtocol(Bytes datagram, int protocol) {
    datagram[9] = static_cast<uint8_t>(protocol);
    return datagram;
}

Bytes WithDestination(Bytes datagram, const Bytes& destination) {
    std::copy(destination.begin(), destination.end(), datagram.begin() + 16);
    return datagram;
}

Bytes WithIhl(Bytes datagram, int ihl) {
    // Changes only the low four bits of byte 0, keeping the version.
    datagram[0] = static_cast<uint8_t>((datagram[0] & 0xF0) | ihl);
    return datagram;
}

// Our request quoted behind an IPv4 header of `ihl` words.
Bytes QuotedWithIhl(int ihl) { return Datagram(ihl, 1, Request(kSequence), 1, kDestination); }

// Another program's UDP datagram to a closed port, as an unreachable quotes it.
Bytes OtherProgramsUdp() {
    // An 8-byte UDP header and 8 payload bytes, sent with protocol 17 and TTL 64.
    const Bytes udp = {0x9C, 0x40, 0x82, 0x9A, 0x00, 0x10, 0x00, 0x00,
                       's',  'e',  'c',  'r',  'e',  't',  '!',  '!'};
    return Datagram(5, 64, udp, 17, kDestination);
}

// Only identifier 0x1234 with sequence 7 is ours; an earlier or later sequence of ours is passed
// over, and any other identifier is foreign whatever its sequence, read low byte first, so bytes
// 0x12, 0x34 give 0x3412. Sequence 7 shifted by 8 puts bytes 0 and 7 on the wire, which is not
// sequence 7. IHL 15 puts the ICMP header 60 bytes in.
INSTANTIATE_TEST_SUITE_P(
    EchoReplies, JudgeTable,
    testing::Values(
        JudgeCase{"Ours", Datagram(5, 61, Icmp(0)), Verdict::EchoReply, 0, 61, 0x1234},
        Passed("OursToAnEarlierRequest", Datagram(5, 61, Icmp(0, 0x34, 0x12, kSequence - 1))),
        Passed("OursToALaterRequest", Datagram(5, 61, Icmp(0, 0x34, 0x12, kSequence + 1))),
        Passed("SequenceIsLittleEndian", Datagram(5, 61, Icmp(0, 0x34, 0x12, kSequence << 8))),
        JudgeCase{"Foreign", Datagram(5, 64, Icmp(0, 0x35, 0x12)), Verdict::ForeignEchoReply, 0, 64,
                  0x1235},
        JudgeCase{"ForeignOfAnotherSequence", Datagram(5, 64, Icmp(0, 0x35, 0x12, 99)),
                  Verdict::ForeignEchoReply, 0, 64, 0x1235},
        JudgeCase{"IdentifierIsLittleEndian", Datagram(5, 64, Icmp(0, 0x12, 0x34)),
                  Verdict::ForeignEchoReply, 0, 64, 0x3412},
        JudgeCase{"BehindIpOptions", Datagram(15, 60, Icmp(0)), Verdict::EchoReply, 0, 60, 0x1234}),
    [](const testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

// Errors report the outer TTL and their own type with no identifier; types 11 and 3 get their own
// verdicts whatever the code, and other types quoting our request are UnknownType. The quote must
// be our echo request, with its identifier and sequence, over IPv4 with protocol 1 to
// kDestination, behind an IHL of at least 5 that fits in what was quoted; 28 bytes, just the two
// headers, suffice.
INSTANTIATE_TEST_SUITE_P(
    ErrorMessages, JudgeTable,
    testing::Values(
        JudgeCase{"TimeExceededQuotingUs", Datagram(5, 254, Error(11, OurRequestAsSent())),
                  Verdict::TimeExceeded, 11, 254, -1},
        JudgeCase{"ReassemblyTimeExceeded", Datagram(5, 254, Error(11, OurRequestAsSent(), 1)),
                  Verdict::TimeExceeded, 11, 254, -1},
        JudgeCase{"HostUnreachableQuotingUs", Datagram(5, 63, Error(3, OurRequestAsSent(), 1)),
                  Verdict::DestinationUnreachable, 3, 63, -1},
        JudgeCase{"AdminProhibitedQuotingUs", Datagram(5, 63, Error(3, OurRequestAsSent(), 13)),
                  Verdict::DestinationUnreachable, 3, 63, -1},
        JudgeCase{"RedirectQuotingUs", Datagram(5, 63, Error(5, OurRequestAsSent(), 1)),
                  Verdict::UnknownType, 5, 63, -1},
        JudgeCase{"ParameterProblemQuotingUs", Datagram(5, 63, Error(12, OurRequestAsSent())),
                  Verdict::UnknownType, 12, 63, -1},
        JudgeCase{"UnassignedTypeQuotingUs", Datagram(5, 63, Error(255, OurRequestAsSent())),
                  Verdict::UnknownType, 255, 63, -1},
        JudgeCase{"QuoteWithIpOptions", Datagram(5, 254, Error(11, QuotedWithIhl(6))),
                  Verdict::TimeExceeded, 11, 254, -1},
        JudgeCase{"QuoteOfJustTheEchoHeader",
                  Datagram(5, 254, Error(11, Truncated(OurRequestAsSent(), 28))),
                  Verdict::TimeExceeded, 11, 254, -1},
        Passed("TimeExceededQuotingAnEarlierRequest",
               Datagram(5, 254, Error(11, OurRequestAsSent(kSequence - 1)))),
        Passed("TimeExceededQuotingAnotherIdentifier",
               Datagram(5, 254,
                        Error(11, Datagram(5, 1, Bytes{8, 0, 0, 0, 0x35, 0x12, kSequence, 0}, 1,
                                           kDestination)))),
        Passed("TimeExceededQuotingAnotherDestination",
               Datagram(5, 254, Error(11, WithDestination(OurRequestAsSent(), {10, 202, 0, 2})))),
        Passed("TimeExceededQuotingUdp",
               Datagram(5, 254, Error(11, WithProtocol(OurRequestAsSent(), 17)))),
        Passed("TimeExceededQuotingAnEchoReply",
               Datagram(5, 254, Error(11, Datagram(5, 1, Icmp(0), 1, kDestination)))),
        Passed("TimeExceededQuotingIpv6Version",
               Datagram(5, 254, Error(11, Datagram(5, 1, Request(kSequence), 1, kDestination, 6)))),
        Passed("QuoteIhlBelowFive",
               Datagram(5, 254, Error(11, Datagram(4, 1, Request(kSequence), 1, kDestination)))),
        Passed("QuoteIhlPastWhatIsQuoted",
               Datagram(5, 254, Error(11, WithIhl(OurRequestAsSent(), 15)))),
        Passed("UnreachablePortOfOtherProgramsUdp",
               Datagram(5, 64, Error(3, OtherProgramsUdp(), 3))),
        Passed("TimeExceededQuotingNothing", Datagram(5, 254, Error(11, {}))),
        Passed("TimeExceededQuotingGarbage", Datagram(5, 254, Error(11, Bytes(28, 0xA5))))),
    [](const testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

// A datagram cut short of its IPv4 header or of the 8 bytes after it, or with IHL below 5, is
// passed over; 67 bytes is one short of 60 header bytes plus 8, and 27 one short of 28. Types 8, 9
// and 14 quote no request of ours and are passed over too.
INSTANTIATE_TEST_SUITE_P(
    OtherTraffic, JudgeTable,
    testing::Values(
        // The request bytes behind an echo request's header are no quote.
        Passed("OurOwnEchoRequestLoopedBack", Datagram(5, 64, Request(kSequence))),
        Passed("RouterAdvertisement",
               Datagram(5, 1, Bytes{9, 0, 0, 0, 1, 2, 0, 30, 10, 202, 0, 1, 0, 0, 0, 0})),
        Passed("TimestampReply",
               Datagram(5, 64, Bytes{14, 0, 0, 0, 0x34, 0x12, kSequence, 0, 0, 0,
                                     0,  1, 0, 0, 0,    2,    0,         0, 0, 3})),
        Passed("Ihl15ShortOfItsIcmpHeader", Truncated(Datagram(15, 60, Icmp(0)), 67)),
        Passed("IhlBelowFive", Datagram(4, 60, Icmp(0))),
        Passed("IhlZero", Datagram(0, 60, Bytes(40, 0))),
        Passed("IcmpHeaderCut", Truncated(Datagram(5, 64, Icmp(0)), 27)),
        Passed("HeaderCut", Bytes{0x45, 0, 0, 0, 0, 0, 0, 0, 64}), Passed("Empty", Bytes{})),
    [](const testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

// Every length short of the whole quoted echo header is passed over: the
// judge reads no quoted byte that did not arrive.
TEST(IcmpPacket, ErrorCountsOnlyWithTheWholeQuotedEchoHeader) {
    for (const int ihl : {5, 6, 15}) {
        const Bytes whole = Datagram(5, 254, Error(3, QuotedWithIhl(ihl)));
        // Outer header 20, error header 8, quoted IPv4 header IHL times 4, quoted echo header 8:
        // for IHL 6, 20 + 8 + 24 + 8 = 60.
        const size_t needed = 20 + 8 + static_cast<size_t>(ihl) * 4 + 8;
        // Lengths run from zero up to needed inclusive, and only the full length is judged
        // unreachable.
        for (size_t length = 0; length <= needed; ++length) {
            SCOPED_TRACE(testing::Message() << "IHL " << ihl << ", " << length << " bytes");
            const Verdict expected =
                length == needed ? Verdict::DestinationUnreachable : Verdict::PassOver;
            EXPECT_EQ(JudgeExactCopy(Truncated(whole, length)).verdict, expected);
        }
    }
}

TEST(IcmpPacket, EchoFieldsAreReadAsBuilt) {
    const Bytes request = Request(0xBEEF);
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    // The identifier comes back as the low 16 bits of kPid and the sequence as built.
    ASSERT_TRUE(IcmpPacket::ReadEchoFields(request.data(), request.size(), &identifier, &sequence));
    EXPECT_EQ(identifier, 0x1234);
    EXPECT_EQ(sequence, 0xBEEF);
    // Seven bytes, one short of the echo header, are refused.
    EXPECT_FALSE(IcmpPacket::ReadEchoFields(request.data(), 7, &identifier, &sequence));
}

}  // namespace
