// Answers the echo requests routed into a TUN device with crafted
// datagrams, so tests can see how an exchange judges odd answers.
//
//   tun-responder --device NAME --mode MODE [--count N] [--run-ms MS]
//
// Prints "ready" once datagrams flow into the device, then "request HEX"
// (the ICMP message) for every echo request read, before answering it. Ends
// after N requests (default 1) or MS milliseconds (default 5000), whichever
// comes first.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kProtocolIcmp = 1;
constexpr uint8_t kProtocolUdp = 17;
constexpr char kProbe[] = "tun-responder probe";
constexpr uint8_t kEchoRequest = 8;
// Between two answers to one request.
constexpr useconds_t kBetweenAnswersUs = 50000;

const char* const kModes[] = {
    "silent",                 // reads and answers nothing
    "echo",                   // a proper echo reply
    "old-sequence",           // an echo reply to the request before this one
    "stale-then-echo",        // that, then 50 ms later a proper echo reply
    "time-exceeded",          // time exceeded quoting the request
    "unreachable",            // host unreachable quoting the request
    "redirect",               // a redirect quoting the request
    "foreign-id",             // an echo reply with another identifier
    "type42",                 // the request sent back as ICMP type 42, quoting nothing
    "time-exceeded-garbage",  // time exceeded quoting bytes that are no datagram
    "truncated",              // a 20-byte IP header and 4 bytes of ICMP
    "ihl15-short",            // IHL 15 with 40 option bytes, then 4 bytes of ICMP
    "ihl-below-5",            // IHL 4 before a whole echo reply
};

uint16_t Checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 2) {
        sum += static_cast<uint32_t>(data[i]) << 8;
        if (i + 1 < length) {
            sum += data[i + 1];
        }
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

void PutChecksum(uint8_t* at, const uint8_t* data, size_t length) {
    at[0] = at[1] = 0;
    const uint16_t sum = Checksum(data, length);
    at[0] = static_cast<uint8_t>(sum >> 8);
    at[1] = static_cast<uint8_t>(sum & 0xFF);
}

// An IPv4 datagram from the request's destination back to its source. The
// header says it is `ihlWords` long and is so, option bytes being
// no-operations, except that it never has fewer than the 20 fixed bytes.
Bytes Datagram(const uint8_t* request, int ihlWords, const Bytes& icmp) {
    const size_t headerLength = std::max<size_t>(static_cast<size_t>(ihlWords) * 4, 20);
    Bytes out(headerLength, 1);
    out.insert(out.end(), icmp.begin(), icmp.end());
    const size_t total = out.size();
    out[0] = static_cast<uint8_t>(0x40 | ihlWords);
    out[1] = 0;
    out[2] = static_cast<uint8_t>(total >> 8);
    out[3] = static_cast<uint8_t>(total & 0xFF);
    out[4] = out[5] = out[6] = out[7] = 0;
    out[8] = 64;
    out[9] = kProtocolIcmp;
    std::memcpy(&out[12], request + 16, 4);
    std::memcpy(&out[16], request + 12, 4);
    PutChecksum(&out[10], out.data(), headerLength);
    return out;
}

Bytes WithType(Bytes icmp, uint8_t type) {
    icmp[0] = type;
    PutChecksum(&icmp[2], icmp.data(), icmp.size());
    return icmp;
}

// The one answer of the simple modes; empty for none.
Bytes Answer(const std::string& mode, const uint8_t* request, const Bytes& icmp) {
    if (mode == "echo") {
        return Datagram(request, 5, WithType(icmp, 0));
    }
    if (mode == "old-sequence") {
        // The sequence number one less, read least significant byte first
        // as the requests write it.
        Bytes old = icmp;
        const unsigned sequence = (old[6] | old[7] << 8) - 1u;
        old[6] = static_cast<uint8_t>(sequence & 0xFF);
        old[7] = static_cast<uint8_t>((sequence >> 8) & 0xFF);
        return Datagram(request, 5, WithType(old, 0));
    }
    if (mode == "foreign-id") {
        Bytes foreign = icmp;
        foreign[4] ^= 0xFF;
        foreign[5] ^= 0xFF;
        return Datagram(request, 5, WithType(foreign, 0));
    }
    if (mode == "type42") {
        return Datagram(request, 5, WithType(icmp, 42));
    }
    if (mode == "time-exceeded-garbage") {
        Bytes error(8 + 28, 0xA5);
        error[1] = 0;
        error[4] = error[5] = error[6] = error[7] = 0;
        return Datagram(request, 5, WithType(error, 11));
    }
    const Bytes stub = WithType({0, 0, 0, 0}, 0);
    if (mode == "truncated") {
        return Datagram(request, 5, stub);
    }
    if (mode == "ihl15-short") {
        return Datagram(request, 15, stub);
    }
    if (mode == "ihl-below-5") {
        return Datagram(request, 4, WithType(icmp, 0));
    }
    return {};
}

// An ICMP error message of `type` and `code` quoting the whole request.
Bytes Quoting(uint8_t type, uint8_t code, const uint8_t* request, size_t length) {
    Bytes error = {type, code, 0, 0, 0, 0, 0, 0};
    error.insert(error.end(), request, request + length);
    return WithType(error, type);
}

// The answers to one echo request in the given mode, in order; none for
// "silent".
std::vector<Bytes> Answers(const std::string& mode, const uint8_t* request, size_t length,
                           const Bytes& icmp) {
    if (mode == "time-exceeded") {
        return {Datagram(request, 5, Quoting(11, 0, request, length))};
    }
    if (mode == "unreachable") {
        return {Datagram(request, 5, Quoting(3, 1, request, length))};
    }
    if (mode == "redirect") {
        return {Datagram(request, 5, Quoting(5, 1, request, length))};
    }
    if (mode == "stale-then-echo") {
        return {Answer("old-sequence", request, icmp), Answer("echo", request, icmp)};
    }
    const Bytes answer = Answer(mode, request, icmp);
    return answer.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{answer};
}

long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Attaching raises the carrier, but the kernel brings the device's queue up
// later, asynchronously, and drops what is routed into it meanwhile: a
// request sent right after "ready" would be lost. So send probes into the
// device until one comes out of it. Bound to the device, a probe to a
// link-local address goes there and nowhere else.
bool AwaitFlow(int tun, const std::string& device, long endMs) {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0 ||
        setsockopt(probe, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), device.size()) != 0) {
        std::perror("probe socket");
        close(probe);
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = inet_addr("169.254.0.1");
    const size_t probeLength = sizeof kProbe - 1;
    bool flowing = false;
    uint8_t packet[2048];
    while (!flowing && NowMs() < endMs) {
        sendto(probe, kProbe, probeLength, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd waiting{tun, POLLIN, 0};
        while (!flowing && poll(&waiting, 1, 10) > 0) {
            const ssize_t length = read(tun, packet, sizeof packet);
            flowing = length >= 28 && (packet[0] >> 4) == 4 && packet[9] == kProtocolUdp &&
                      static_cast<size_t>(length) >= probeLength &&
                      std::memcmp(packet + length - probeLength, kProbe, probeLength) == 0;
        }
    }
    close(probe);
    return flowing;
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --device NAME --mode MODE [--count N] [--run-ms MS]\nmodes:", program);
    for (const char* mode : kModes) {
        std::fprintf(stderr, " %s", mode);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    std::string mode;
    long count = 1;
    long runMs = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--device") {
            device = argv[i + 1];
        } else if (option == "--mode") {
            mode = argv[i + 1];
        } else if (option == "--count") {
            count = std::atol(argv[i + 1]);
        } else if (option == "--run-ms") {
            runMs = std::atol(argv[i + 1]);
        } else {
            return Usage(argv[0]);
        }
    }
    bool known = false;
    for (const char* name : kModes) {
        known = known || mode == name;
    }
    if (argc % 2 == 0 || device.empty() || device.size() >= IFNAMSIZ || !known || count < 1 ||
        runMs < 1) {
        return Usage(argv[0]);
    }

    const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) {
        std::perror("/dev/net/tun");
        return 1;
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::memcpy(request.ifr_name, device.c_str(), device.size());
    if (ioctl(tun, TUNSETIFF, &request) != 0) {
        std::perror("TUNSETIFF");
        return 1;
    }
    const long end = NowMs() + runMs;
    if (!AwaitFlow(tun, device, end)) {
        std::fprintf(stderr, "no datagram came through %s\n", device.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    uint8_t packet[2048];
    for (long seen = 0, left = end - NowMs(); seen < count && left > 0; left = end - NowMs()) {
        pollfd waiting{tun, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        const ssize_t length = read(tun, packet, sizeof packet);
        if (length < 20 || (packet[0] >> 4) != 4 || packet[9] != kProtocolIcmp) {
            continue;
        }
        const size_t headerLength = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (static_cast<size_t>(length) < headerLength + 8 ||
            packet[headerLength] != kEchoRequest) {
            continue;
        }
        const Bytes icmp(packet + headerLength, packet + length);
        std::printf("request ");
        for (uint8_t byte : icmp) {
            std::printf("%02X", byte);
        }
        std::printf("\n");
        std::fflush(stdout);
        ++seen;

        const std::vector<Bytes> answers = Answers(mode, packet, static_cast<size_t>(length), icmp);
        for (size_t i = 0; i < answers.size(); ++i) {
            if (i > 0) {
                usleep(kBetweenAnswersUs);
            }
            if (write(tun, answers[i].data(), answers[i].size()) < 0) {
                std::perror("write");
                return 1;
            }
        }
    }
    close(tun);
    return 0;
}
