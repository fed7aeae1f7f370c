#include "EchoExchange.h"
#include "HostRecord.h"
#include "IcmpHelperChannel.h"
#include "IcmpHelperProtocol.h"
#include "IcmpPacket.h"
#include "Platform.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// kestrix-icmp-helper of the build tree, started the way the app starts it,
// in a network namespace of this test's own with loopback only (see main).

namespace {

namespace Protocol = IcmpHelperProtocol;

constexpr char kReplying[] = "127.0.0.1";
constexpr char kWatched[] = "127.0.0.2";
constexpr char kUnroutable[] = "10.255.255.1";
constexpr int kMarkerSequence = 0x7777;
// Bounds every wait on the helper; an exchange itself ends within about 2 s.
constexpr int kWaitSeconds = 10;

uint32_t Address(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

void SetChecksum(Protocol::Request& request) {
    request.echoRequest[2] = 0;
    request.echoRequest[3] = 0;
    const uint16_t checksum = IcmpPacket::Checksum(request.echoRequest, Protocol::kEchoRequestSize);
    std::memcpy(request.echoRequest + 2, &checksum, sizeof checksum);
}

Protocol::Request ValidRequest(const char* destination, int sequence, uint32_t ttl = 64) {
    Protocol::Request request{};
    request.magic = Protocol::kMagic;
    request.command = Protocol::kExchange;
    request.ttl = ttl;
    request.destination = Address(destination);
    request.length = Protocol::kEchoRequestSize;
    IcmpPacket::BuildRequest(request.echoRequest, Protocol::kEchoRequestSize, sequence,
                             Platform::ProcessId());
    return request;
}

int64_t Nanoseconds(const Protocol::ClockReading& reading) {
    return reading.seconds * 1000000000 + reading.nanoseconds;
}

int64_t NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds({now.tv_sec, now.tv_nsec});
}

// The lines of /proc/PID/status whose names are asked for.
std::map<std::string, std::string> Status(pid_t pid, const std::vector<std::string>& names) {
    std::map<std::string, std::string> values;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        const size_t colon = line.find(':');
        for (const std::string& name : names) {
            if (line.compare(0, colon, name) == 0) {
                values[name] = line.substr(line.find_first_not_of(" \t", colon + 1));
            }
        }
    }
    return values;
}

std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid > 0 && Status(pid, {"PPid"})["PPid"] == std::to_string(getpid())) {
            children.push_back(pid);
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return children;
}

// A child that has ended but not been waited for.
bool AwaitZombie(pid_t pid) {
    for (int i = 0; i < kWaitSeconds * 100; ++i) {
        if (Status(pid, {"State"})["State"].rfind("Z", 0) == 0) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// The helper on one end of its channel; the test holds the other end.
class HelperProcess {
public:
    HelperProcess() {
        spawnError = IcmpHelperChannel::Spawn(IcmpHelperChannel::HelperPath(), &pid, &channel);
        const timeval bound{kWaitSeconds, 0};
        setsockopt(channel, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~HelperProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            CloseAndWait();
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Send(const void* message, size_t size) {
        return send(channel, message, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }

    // False unless exactly one reply of the right size came.
    bool Receive(Protocol::Reply& reply) {
        return recv(channel, &reply, sizeof reply, MSG_TRUNC) == static_cast<ssize_t>(sizeof reply);
    }

    Protocol::Reply Ask(const Protocol::Request& request) {
        Protocol::Reply reply{};
        EXPECT_TRUE(Send(&request, sizeof request));
        EXPECT_TRUE(Receive(reply));
        return reply;
    }

    // The helper's wait status once closing the channel has ended it; -1
    // when it did not end in time.
    int CloseAndWait() {
        if (channel >= 0) {
            close(channel);
            channel = -1;
        }
        int status = -1;
        for (int i = 0; i < kWaitSeconds * 100 && pid > 0; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            usleep(10000);
        }
        return -1;
    }

    int spawnError = -1;
    pid_t pid = -1;
    int channel = -1;
};

::testing::AssertionResult EndedNormally(int status) {
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "wait status " << status;
}

// A raw ICMP socket without a filter: it sees every ICMP datagram the
// namespace carries, echo requests included.
class Capture {
public:
    Capture() : descriptor(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)) {
        const timeval bound{kWaitSeconds, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~Capture() { close(descriptor); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool Open() const { return descriptor >= 0; }

    struct Seen {
        // Sequence numbers of the ICMP datagrams before the marker.
        std::vector<int> before;
        // The IP TTL the marker came with; -1 when it never came.
        int markerTtl = -1;
    };

    // What reached `destination`, up to the first datagram with sequence
    // number `marker`.
    Seen UpToMarker(uint32_t destination, int marker) {
        Seen seen;
        for (int i = 0; i < 256; ++i) {
            uint8_t datagram[1500];
            const ssize_t length = recv(descriptor, datagram, sizeof datagram, 0);
            if (length < 0) {
                break;
            }
            const size_t header = static_cast<size_t>(datagram[0] & 0x0F) * 4;
            uint32_t to = 0;
            std::memcpy(&to, datagram + 16, sizeof to);
            if (static_cast<size_t>(length) < header + 8 || to != destination) {
                continue;
            }
            const int sequence = datagram[header + 6] | datagram[header + 7] << 8;
            if (sequence == marker) {
                seen.markerTtl = datagram[8];
                break;
            }
            seen.before.push_back(sequence);
        }
        return seen;
    }

private:
    int descriptor;
};

// Writes a value to a file under /proc/sys/net of this namespace for as long
// as it lives.
class NetSetting {
public:
    NetSetting(const std::string& name, const std::string& value) : path("/proc/sys/net/" + name) {
        std::ifstream(path) >> previous;
        std::ofstream(path) << value;
    }
    ~NetSetting() { std::ofstream(path) << previous; }
    NetSetting(const NetSetting&) = delete;
    NetSetting& operator=(const NetSetting&) = delete;

private:
    std::string path;
    std::string previous;
};

struct Malformed {
    const char* name;
    void (*change)(Protocol::Request&);
    int sizeChange;
};

void Unchanged(Protocol::Request&) {}

const Malformed kMalformed[] = {
    {"another magic", [](Protocol::Request& r) { r.magic ^= 0xFF; }, 0},
    {"unknown command", [](Protocol::Request& r) { r.command = 2; }, 0},
    {"no command", [](Protocol::Request& r) { r.command = 0; }, 0},
    {"TTL 0", [](Protocol::Request& r) { r.ttl = 0; }, 0},
    {"TTL 256", [](Protocol::Request& r) { r.ttl = 256; }, 0},
    {"length 31", [](Protocol::Request& r) { r.length = 31; }, 0},
    {"length 33", [](Protocol::Request& r) { r.length = 33; }, 0},
    {"echo reply type",
     [](Protocol::Request& r) {
         r.echoRequest[0] = IcmpPacket::kEchoReply;
         SetChecksum(r);
     },
     0},
    {"time exceeded type",
     [](Protocol::Request& r) {
         r.echoRequest[0] = IcmpPacket::kTimeExceeded;
         SetChecksum(r);
     },
     0},
    {"code 1",
     [](Protocol::Request& r) {
         r.echoRequest[1] = 1;
         SetChecksum(r);
     },
     0},
    {"wrong checksum", [](Protocol::Request& r) { r.echoRequest[2] ^= 0x01; }, 0},
    {"payload changed, checksum kept", [](Protocol::Request& r) { r.echoRequest[20] ^= 0x10; }, 0},
    {"one byte", Unchanged, 1 - static_cast<int>(sizeof(Protocol::Request))},
    {"one byte short", Unchanged, -1},
    {"one byte long", Unchanged, 1},
    {"twice as long", Unchanged, static_cast<int>(sizeof(Protocol::Request))},
};

TEST(IcmpHelper, RefusesMalformedRequestsAndSendsNothing) {
    Capture capture;
    ASSERT_TRUE(capture.Open());
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);

    for (const Malformed& malformed : kMalformed) {
        SCOPED_TRACE(malformed.name);
        Protocol::Request request = ValidRequest(kWatched, 1);
        malformed.change(request);
        std::vector<uint8_t> message(sizeof request + malformed.sizeChange);
        std::memcpy(message.data(), &request, std::min(sizeof request, message.size()));

        ASSERT_TRUE(helper.Send(message.data(), message.size()));
        Protocol::Reply reply{};
        ASSERT_TRUE(helper.Receive(reply));
        EXPECT_EQ(reply.magic, Protocol::kMagic);
        EXPECT_EQ(reply.failedStep, Protocol::kRefused);
        EXPECT_EQ(reply.error, EINVAL);
        EXPECT_EQ(reply.length, 0u);
    }

    // Whatever the helper had sent would reach the capture before this
    // well-formed request, sent after every refusal came back.
    const Protocol::Reply marker = helper.Ask(ValidRequest(kWatched, kMarkerSequence, 7));
    EXPECT_EQ(marker.failedStep, Protocol::kNoFailure);
    const Capture::Seen seen = capture.UpToMarker(Address(kWatched), kMarkerSequence);
    EXPECT_EQ(seen.before, std::vector<int>{});
    EXPECT_EQ(seen.markerTtl, 7);
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

TEST(IcmpHelper, AnswersWellFormedRequestsWithTheDatagram) {
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);
    for (const uint32_t ttl : {1u, 64u, 255u}) {
        SCOPED_TRACE(ttl);
        const int sequence = static_cast<int>(ttl);
        const int64_t before = NowNanoseconds();
        const Protocol::Reply reply = helper.Ask(ValidRequest(kReplying, sequence, ttl));
        const int64_t after = NowNanoseconds();

        EXPECT_EQ(reply.failedStep, Protocol::kNoFailure);
        EXPECT_EQ(reply.error, 0);
        EXPECT_EQ(reply.sender, Address(kReplying));
        const IcmpPacket::Judgement judgement =
            IcmpPacket::Judge(reply.datagram, reply.length, Platform::ProcessId());
        EXPECT_EQ(judgement.verdict, IcmpPacket::Verdict::EchoReply);
        EXPECT_EQ(judgement.ttl, 64);
        ASSERT_EQ(reply.length, 20 + Protocol::kEchoRequestSize);
        EXPECT_EQ(reply.datagram[20 + 6] | reply.datagram[20 + 7] << 8, sequence);
        EXPECT_LE(before, Nanoseconds(reply.sent));
        EXPECT_LE(Nanoseconds(reply.sent), Nanoseconds(reply.received));
        EXPECT_LE(Nanoseconds(reply.received), after);
    }
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

TEST(IcmpHelper, ReportsTheFailedStepWithTheEngineErrorCode) {
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);
    {
        SCOPED_TRACE("no route");
        const Protocol::Reply reply = helper.Ask(ValidRequest(kUnroutable, 1));
        EXPECT_EQ(reply.failedStep, Protocol::kSend);
        EXPECT_EQ(reply.error, ENETUNREACH);
    }
    {
        SCOPED_TRACE("no answer");
        const NetSetting ignore("ipv4/icmp_echo_ignore_all", "1");
        const Protocol::Reply reply = helper.Ask(ValidRequest(kReplying, 2));
        EXPECT_EQ(reply.failedStep, Protocol::kReceive);
        EXPECT_EQ(reply.error, Platform::kTimedOut);
    }
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

TEST(IcmpHelper, KeepsOnlyTheRawSocketRightAndOnlyAsPermitted) {
    // Started by root, so it began with every capability.
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);
    // Its first answer shows it has dropped them.
    EXPECT_EQ(helper.Ask(ValidRequest(kReplying, 1)).failedStep, Protocol::kNoFailure);
    const std::map<std::string, std::string> expected = {
        {"CapInh", "0000000000000000"},
        {"CapPrm", "0000000000002000"},
        {"CapEff", "0000000000000000"},
        {"CapAmb", "0000000000000000"},
        {"NoNewPrivs", "1"},
    };
    EXPECT_EQ(Status(helper.pid, {"CapInh", "CapPrm", "CapEff", "CapAmb", "NoNewPrivs"}), expected);
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

TEST(IcmpHelper, EndsWhenTheParentClosesItsEnd) {
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

struct Outcome {
    bool ok;
    bool reached;
    int replyTtl;
    int socketError;
    std::string error;

    bool operator==(const Outcome& other) const {
        return ok == other.ok && reached == other.reached && replyTtl == other.replyTtl &&
               socketError == other.socketError && error == other.error;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "{ok " << outcome.ok << ", reached " << outcome.reached << ", TTL "
               << outcome.replyTtl << ", socket error " << outcome.socketError << ", \""
               << outcome.error << "\"}";
}

Outcome Exchange(const char* destination, int ttl) {
    const HostRecord host(destination);
    EchoExchange exchange(host);
    const bool ok = exchange.Exchange(ttl);
    return {ok, exchange.ReachedDestination(), exchange.replyTtl, exchange.LastSocketError(),
            exchange.ErrorText().utf8_string()};
}

// Exchanges through the process's channel; the helper's children are
// checked to be gone once it stops.
class ThroughTheChannel : public ::testing::Test {
protected:
    void TearDown() override {
        IcmpHelperChannel::Process().Stop();
        EXPECT_EQ(Children(), std::vector<pid_t>{});
    }
};

TEST_F(ThroughTheChannel, ExchangesMatchTheDirectSocket) {
    struct Case {
        const char* name;
        const char* destination;
        int ttl;
        bool ignoreEchoes;
    };
    const Case cases[] = {
        {"reply", kReplying, 64, false},      {"lowest TTL", kReplying, 1, false},
        {"TTL 0", kReplying, 0, false},       {"TTL 256", kReplying, 256, false},
        {"no route", kUnroutable, 30, false}, {"no answer", kReplying, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<NetSetting> ignore;
        if (c.ignoreEchoes) {
            ignore = std::make_unique<NetSetting>("ipv4/icmp_echo_ignore_all", "1");
        }
        ASSERT_FALSE(IcmpHelperChannel::Process().InUse());
        const Outcome direct = Exchange(c.destination, c.ttl);
        IcmpHelperChannel::Process().Start(IcmpHelperChannel::HelperPath());
        ASSERT_TRUE(IcmpHelperChannel::Process().InUse());
        EXPECT_EQ(Exchange(c.destination, c.ttl), direct);
        IcmpHelperChannel::Process().Stop();
    }
    EXPECT_EQ(Exchange(kReplying, 64), (Outcome{true, true, 64, 0, ""}));
}

TEST_F(ThroughTheChannel, AHelperThatCannotStartFailsEveryExchange) {
    IcmpHelperChannel::Process().Start("/nonexistent/kestrix-icmp-helper");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Exchange(kReplying, 64), (Outcome{false, false, 0, ENOENT, "Socket error 2"}));
    }
}

TEST_F(ThroughTheChannel, AHelperThatDiedFailsEveryExchange) {
    IcmpHelperChannel::Process().Start(IcmpHelperChannel::HelperPath());
    EXPECT_EQ(Exchange(kReplying, 64), (Outcome{true, true, 64, 0, ""}));
    const std::vector<pid_t> children = Children();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(kill(children[0], SIGKILL), 0);
    ASSERT_TRUE(AwaitZombie(children[0]));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Exchange(kReplying, 64),
                  (Outcome{false, false, 0, EPIPE, "Socket error " + std::to_string(EPIPE)}));
    }
}

bool LoopbackUp() {
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool up = descriptor >= 0 && ioctl(descriptor, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(descriptor, SIOCSIFFLAGS, &request) == 0;
    close(descriptor);
    return up;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Sends only inside a namespace made here, which ends with this process.
    if (unshare(CLONE_NEWNET) != 0) {
        if (errno == EPERM) {
            std::puts("skipped: needs root");
            return 77;
        }
        std::perror("unshare");
        return 1;
    }
    if (!LoopbackUp()) {
        std::perror("bringing loopback up");
        return 1;
    }
    return RUN_ALL_TESTS();
}
