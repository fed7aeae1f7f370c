#ifndef KESTRIX_NET_ICMPHELPERPROTOCOL_H
#define KESTRIX_NET_ICMPHELPERPROTOCOL_H

#include <cstddef>
#include <cstdint>

// The messages between Kestrix and kestrix-icmp-helper, one per SEQPACKET
// datagram, in the byte order of the machine both run on. Both sides reject
// a message of any other size or with another magic.
namespace IcmpHelperProtocol {

// The helper finds its end of the channel on this descriptor.
constexpr int kChannelDescriptor = 3;

// The last byte is the protocol version: change it with either struct.
constexpr uint32_t kMagic = 0x4B584801;

// The helper's socket time-outs for both sending and receiving.
constexpr int kTimeoutMs = 1000;
constexpr size_t kEchoRequestSize = 32;
// The largest datagram handed back; a larger one is a receive error.
constexpr size_t kDatagramCapacity = 1044;

enum Command : uint32_t {
    kExchange = 1,
};

// The step of an exchange that failed; kRefused means the request was not
// one the helper serves, and nothing was sent.
enum Step : uint32_t {
    kNoFailure = 0,
    kRefused = 1,
    kOpen = 2,
    kOptions = 3,
    kSend = 4,
    kReceive = 5,
};

struct Request {
    uint32_t magic;
    uint32_t command;
    uint32_t ttl;          // 1 to 255
    uint32_t destination;  // IPv4, network byte order
    uint32_t length;       // of echoRequest; only kEchoRequestSize is served
    uint8_t echoRequest[kEchoRequestSize];
};

struct ClockReading {
    int64_t seconds;
    int64_t nanoseconds;
};

struct Reply {
    uint32_t magic;
    uint32_t failedStep;  // a Step
    int32_t error;        // 0 exactly when failedStep is kNoFailure
    uint32_t sender;      // IPv4, network byte order
    uint32_t length;      // of datagram, at most kDatagramCapacity
    uint8_t datagram[kDatagramCapacity];
    // CLOCK_MONOTONIC just before sending and just after receiving.
    ClockReading sent;
    ClockReading received;
};

// No padding, so no byte of either message is left unset.
static_assert(sizeof(Request) == 5 * 4 + kEchoRequestSize);
static_assert(sizeof(Reply) == 5 * 4 + kDatagramCapacity + 2 * sizeof(ClockReading));

}  // namespace IcmpHelperProtocol

#endif
