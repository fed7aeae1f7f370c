#include "IcmpPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Every received datagram goes through the judge before anything else reads
// it, so it must never read past what arrived, whatever the bytes claim.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size heap copy lets AddressSanitizer see any read past the end.
    std::vector<uint8_t> datagram(data, data + size);
    const IcmpPacket::Judgement judgement =
        IcmpPacket::Judge(datagram.data(), datagram.size(), 0x1234);
    if ((judgement.verdict == IcmpPacket::Verdict::TooShort) != (judgement.type < 0) ||
        judgement.ttl > 255 || judgement.type > 255) {
        std::abort();
    }
    return 0;
}
