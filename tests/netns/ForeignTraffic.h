#ifndef KESTRIX_TESTS_NETNS_FOREIGNTRAFFIC_H
#define KESTRIX_TESTS_NETNS_FOREIGNTRAFFIC_H

#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "Platform.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

// Another program of the client namespace sending to `destination` from a
// process of its own, so that the ICMP its traffic brings back reaches every
// raw ICMP socket of the namespace. Runs until stopped, but never past
// kMaxPackets.
class ForeignTraffic {
public:
    enum class Kind {
        // Echo requests under another identifier as fast as it can, a burst
        // of 200 every millisecond (some 50,000 replies a second here).
        EchoFlood,
        // An echo request under another identifier with TTL 3 every
        // millisecond: the third router answers each with time-exceeded.
        EchoWithTtl3,
        // A UDP datagram to a closed port every millisecond: each comes back
        // as port unreachable, quoting it.
        UdpToClosedPort,
    };

    static constexpr long kMaxPackets = 400000;

    ForeignTraffic(Kind kind, uint32_t destination) {
        int stop[2];
        if (pipe(stop) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(stop[1]);
            _exit(Sending(kind, destination, stop[0]));
        }
        close(stop[0]);
        stopFd = stop[1];
    }

    ~ForeignTraffic() { Stop(); }
    ForeignTraffic(const ForeignTraffic&) = delete;
    ForeignTraffic& operator=(const ForeignTraffic&) = delete;

    bool Started() const { return pid > 0; }

    // True when the traffic was still on when stopped.
    bool Stop() {
        if (stopFd >= 0) {
            close(stopFd);
            stopFd = -1;
        }
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
            stillOn = WIFEXITED(status) && WEXITSTATUS(status) == kStopped;
        }
        return stillOn;
    }

    // The identifier of its echo requests: never ours.
    static uint16_t Identifier() {
        return static_cast<uint16_t>((Platform::ProcessId() ^ 0x8000u) & 0xFFFF);
    }

private:
    static constexpr int kStopped = 0;
    static constexpr int kFailed = 1;
    static constexpr int kExhausted = 2;
    static constexpr uint16_t kClosedPort = 33434;

    // The socket it sends on; it reads nothing.
    static int Open(Kind kind) {
        if (kind == Kind::UdpToClosedPort) {
            return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        }
        const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        icmp_filter nothing{};
        nothing.data = ~0u;
        const int ttl = 3;
        if (raw < 0 || setsockopt(raw, SOL_RAW, ICMP_FILTER, &nothing, sizeof nothing) != 0 ||
            (kind == Kind::EchoWithTtl3 &&
             setsockopt(raw, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)) {
            return -1;
        }
        return raw;
    }

    static int Sending(Kind kind, uint32_t destination, int stopFd) {
        const int out = Open(kind);
        if (out < 0) {
            return kFailed;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = destination;
        to.sin_port = kind == Kind::UdpToClosedPort ? htons(kClosedPort) : 0;
        const int burst = kind == Kind::EchoFlood ? 200 : 1;
        uint8_t packet[32] = "another program's datagram";
        pollfd stop{stopFd, POLLIN, 0};
        for (long sent = 0; sent < kMaxPackets;) {
            for (int i = 0; i < burst; ++i, ++sent) {
                if (kind != Kind::UdpToClosedPort) {
                    IcmpPacket::BuildRequest(packet, sizeof packet, static_cast<int>(sent),
                                             Identifier());
                }
                sendto(out, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            if (poll(&stop, 1, 1) != 0) {
                return kStopped;
            }
        }
        return kExhausted;
    }

    pid_t pid = -1;
    int stopFd = -1;
    bool stillOn = false;
};

// Whether an ICMP datagram of `type` from `sender` reaches a raw socket of
// this namespace within `withinMs`: that the foreign traffic's answers do.
inline bool IcmpArrives(int type, uint32_t sender, int withinMs) {
    const int capture = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (capture < 0) {
        return false;
    }
    const int64_t deadline = MonotonicClock::NowNs() + static_cast<int64_t>(withinMs) * 1000000;
    bool arrived = false;
    for (int64_t left; !arrived && (left = deadline - MonotonicClock::NowNs()) > 0;) {
        pollfd ready{capture, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left / 1000000) + 1) <= 0) {
            continue;
        }
        uint8_t datagram[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = recvfrom(capture, datagram, sizeof datagram, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        const size_t header = length > 0 ? static_cast<size_t>(datagram[0] & 0x0F) * 4 : 0;
        arrived = length > 0 && static_cast<size_t>(length) > header && datagram[header] == type &&
                  from.sin_addr.s_addr == sender;
    }
    close(capture);
    return arrived;
}

#endif
