#include "IcmpPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Verdict = IcmpPacket::Verdict;

constexpr uint32_t kPid = 0x00011234;  // only the low 16 bits go on the wire

Bytes Request(int sequence, int size = 32) {
    Bytes buffer(size);
    IcmpPacket::BuildRequest(buffer.data(), size, sequence, kPid);
    return buffer;
}

Bytes Pattern() {
    Bytes data;
    for (int i = 0; i < 6; ++i) {
        data.insert(data.end(), {0xEF, 0xBE, 0xAD, 0xDE});
    }
    return data;
}

TEST(IcmpPacket, RequestMatchesTheWireLayout) {
    Bytes first = {0x08, 0x00, 0x12, 0x3C, 0x34, 0x12, 0x00, 0x00};
    Bytes pattern = Pattern();
    first.insert(first.end(), pattern.begin(), pattern.end());
    EXPECT_EQ(Request(0), first);

    Bytes second = first;
    second[2] = 0x11;
    second[3] = 0x3C;
    second[6] = 0x01;
    EXPECT_EQ(Request(1), second);
}

TEST(IcmpPacket, RequestChecksumVerifiesToZero) {
    for (int sequence : {0, 1, 0x7FFF, 0xFFFF, 0x12345}) {
        const Bytes request = Request(sequence);
        EXPECT_EQ(IcmpPacket::Checksum(request.data(), static_cast<int>(request.size())), 0)
            << sequence;
    }
}

TEST(IcmpPacket, PatternRestartsInAShortLastGroup) {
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

// An IPv4 header claiming `ihl` words (never shorter than 20 bytes) with the
// given TTL, followed by `icmp`.
Bytes Datagram(int ihl, int ttl, const Bytes& icmp) {
    Bytes datagram(std::max<size_t>(static_cast<size_t>(ihl) * 4, 20), 0);
    datagram[0] = static_cast<uint8_t>(0x40 | ihl);
    datagram[8] = static_cast<uint8_t>(ttl);
    datagram.insert(datagram.end(), icmp.begin(), icmp.end());
    return datagram;
}

Bytes Icmp(int type, uint8_t idLow = 0x34, uint8_t idHigh = 0x12) {
    return {static_cast<uint8_t>(type), 0, 0, 0, idLow, idHigh, 0, 0};
}

struct JudgeCase {
    const char* name;
    Bytes datagram;
    Verdict verdict;
    int type;
    int ttl;
};

class JudgeTable : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTable, Verdict) {
    const JudgeCase& c = GetParam();
    const IcmpPacket::Judgement j = IcmpPacket::Judge(c.datagram.data(), c.datagram.size(), kPid);
    EXPECT_EQ(j.verdict, c.verdict);
    EXPECT_EQ(j.type, c.type);
    EXPECT_EQ(j.ttl, c.ttl);
}

Bytes Truncated(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, JudgeTable,
    testing::Values(
        JudgeCase{"OurEchoReply", Datagram(5, 61, Icmp(0)), Verdict::EchoReply, 0, 61},
        JudgeCase{"ForeignEchoReply", Datagram(5, 64, Icmp(0, 0x35, 0x12)),
                  Verdict::ForeignEchoReply, 0, 64},
        JudgeCase{"IdentifierIsLittleEndian", Datagram(5, 64, Icmp(0, 0x12, 0x34)),
                  Verdict::ForeignEchoReply, 0, 64},
        JudgeCase{"TimeExceededIgnoresIdentifier", Datagram(5, 254, Icmp(11, 0, 0)),
                  Verdict::TimeExceeded, 11, 254},
        JudgeCase{"UnreachableHost", Datagram(5, 63, Icmp(3)), Verdict::DestinationUnreachable, 3,
                  63},
        JudgeCase{"UnreachablePortCode", Datagram(5, 63, {3, 3, 0, 0, 0, 0, 0, 0}),
                  Verdict::DestinationUnreachable, 3, 63},
        JudgeCase{"UnreachableAdminCode", Datagram(5, 63, {3, 13, 0, 0, 0, 0, 0, 0}),
                  Verdict::DestinationUnreachable, 3, 63},
        JudgeCase{"EchoRequest", Datagram(5, 64, Icmp(8)), Verdict::UnknownType, 8, 64},
        JudgeCase{"HighType", Datagram(5, 64, Icmp(255)), Verdict::UnknownType, 255, 64},
        JudgeCase{"OptionsBeforeIcmp", Datagram(15, 60, Icmp(0)), Verdict::EchoReply, 0, 60},
        JudgeCase{"Ihl15ShortOfItsIcmpHeader", Truncated(Datagram(15, 60, Icmp(0)), 67),
                  Verdict::TooShort, -1, -1},
        JudgeCase{"IhlBelowFive", Datagram(4, 60, Icmp(0)), Verdict::TooShort, -1, -1},
        JudgeCase{"IhlZero", Datagram(0, 60, Bytes(40, 0)), Verdict::TooShort, -1, -1},
        JudgeCase{"IcmpHeaderCut", Truncated(Datagram(5, 64, Icmp(0)), 27), Verdict::TooShort, -1,
                  -1},
        JudgeCase{"HeaderCut", Bytes{0x45, 0, 0, 0, 0, 0, 0, 0, 64}, Verdict::TooShort, -1, -1},
        JudgeCase{"Empty", Bytes{}, Verdict::TooShort, -1, -1}),
    [](const testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

}  // namespace
