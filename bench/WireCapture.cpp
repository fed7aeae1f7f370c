// Times ICMP echo exchanges on one network interface with the kernel's
// receive timestamps: a request when it leaves, its reply when it arrives.
// This is the round-trip time on the wire that the tools' reports are
// compared with.
//
//   kx_bench_capture --device NAME --pairs N --run-ms MS
//
// Prints "ready" once capturing, then "pair ID SEQUENCE MILLISECONDS" for
// each reply matched to its request, in arrival order. Ends after N pairs or
// MS milliseconds.

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;

long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s --device NAME --pairs N --run-ms MS\n", program);
    return 2;
}

// The packet's kernel timestamp in nanoseconds, 0 when it has none.
int64_t Timestamp(msghdr& message) {
    for (cmsghdr* control = CMSG_FIRSTHDR(&message); control != nullptr;
         control = CMSG_NXTHDR(&message, control)) {
        if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
            return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    long pairs = 0;
    long runMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--device") {
            device = argv[i + 1];
        } else if (option == "--pairs") {
            pairs = std::atol(argv[i + 1]);
        } else if (option == "--run-ms") {
            runMs = std::atol(argv[i + 1]);
        } else {
            return Usage(argv[0]);
        }
    }
    if (argc % 2 == 0 || device.empty() || pairs < 1 || runMs < 1) {
        return Usage(argv[0]);
    }

    // Only a socket of every protocol sees the packets that leave.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    const int on = 1;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(if_nametoindex(device.c_str()));
    if (address.sll_ifindex == 0 ||
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror(device.c_str());
        close(fd);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::map<uint32_t, int64_t> sentAt;
    long matched = 0;
    const long end = NowMs() + runMs;
    uint8_t packet[2048];
    alignas(cmsghdr) char control[256];
    for (long now = NowMs(); matched < pairs && now < end; now = NowMs()) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(end - now)) <= 0) {
            continue;
        }
        sockaddr_ll from{};
        iovec buffer{packet, sizeof packet};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &buffer;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = recvmsg(fd, &message, MSG_DONTWAIT);
        if (length < 20 || from.sll_protocol != htons(ETH_P_IP)) {
            continue;
        }
        const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (packet[9] != IPPROTO_ICMP || static_cast<size_t>(length) < header + 8) {
            continue;
        }
        const uint8_t* icmp = packet + header;
        const uint32_t key = (static_cast<uint32_t>(icmp[4]) << 24) |
                             (static_cast<uint32_t>(icmp[5]) << 16) |
                             (static_cast<uint32_t>(icmp[6]) << 8) | icmp[7];
        const int64_t stamp = Timestamp(message);
        if (icmp[0] == kEchoRequest && from.sll_pkttype == PACKET_OUTGOING) {
            sentAt[key] = stamp;
        } else if (icmp[0] == kEchoReply && from.sll_pkttype != PACKET_OUTGOING) {
            const auto request = sentAt.find(key);
            if (request == sentAt.end()) {
                continue;
            }
            std::printf("pair %u %u %.3f\n", key >> 16, key & 0xFFFF,
                        static_cast<double>(stamp - request->second) / 1e6);
            std::fflush(stdout);
            sentAt.erase(request);
            ++matched;
        }
    }
    close(fd);
    return 0;
}
