#include "IcmpPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Every received datagram goes through the judge before anything else reads
// it, so it must never read past what arrived, whatever the bytes claim, and
// only an answer to the very request asked about may count as one.
//
// The request asked about: identifier 0x1234, sequence 7, to 10.202.0.1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IcmpPacket::Request asked{0x1234, 7, 0};
    const uint8_t destination[4] = {10, 202, 0, 1};
    std::memcpy(&asked.destination, destination, sizeof destination);

    // An exact-size heap copy lets AddressSanitizer see any read past the end.
    std::vector<uint8_t> datagram(data, data + size);
    const IcmpPacket::Judgement judgement =
        IcmpPacket::Judge(datagram.data(), datagram.size(), asked);
    const bool passedOver = judgement.verdict == IcmpPacket::Verdict::PassOver;
    const bool echo = judgement.verdict == IcmpPacket::Verdict::EchoReply ||
                      judgement.verdict == IcmpPacket::Verdict::ForeignEchoReply;
    if (passedOver != (judgement.type < 0) || passedOver != (judgement.ttl < 0) ||
        echo != (judgement.identifier >= 0) || judgement.ttl > 255 || judgement.type > 255 ||
        judgement.identifier > 0xFFFF ||
        (judgement.verdict == IcmpPacket::Verdict::EchoReply &&
         judgement.identifier != asked.identifier) ||
        (judgement.verdict == IcmpPacket::Verdict::ForeignEchoReply &&
         judgement.identifier == asked.identifier)) {
        std::abort();
    }
    return 0;
}
