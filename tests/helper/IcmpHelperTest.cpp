#include "EchoExchange.h"
#include "HostRecord.h"
#include "IcmpHelperChannel.h"
#include "IcmpHelperProtocol.h"
#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "Platform.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
// The ordinary user that starts a helper in some tests.
constexpr uid_t kNobody = 65534;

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

Protocol::Request ValidRequest(const char* destination, int sequence, uint32_t ttl = 64,
                               uint32_t identifier = Platform::ProcessId()) {
    Protocol::Request request{};
    request.magic = Protocol::kMagic;
    request.command = Protocol::kExchange;
    request.ttl = ttl;
    request.destination = Address(destination);
    request.length = Protocol::kEchoRequestSize;
    IcmpPacket::BuildRequest(request.echoRequest, Protocol::kEchoRequestSize, sequence, identifier);
    return request;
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

// A copy of the build's helper holding cap_net_raw+p, as an installation
// gives it, in a folder an ordinary user can reach; removed with the object.
class InstalledCopy {
public:
    InstalledCopy() {
        char pattern[] = "/tmp/kx-helper-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chmod(pattern, 0755) != 0) {
            return;
        }
        folder = pattern;
        const std::string copy = folder + "/kestrix-icmp-helper";
        std::ifstream from(IcmpHelperChannel::HelperPath(), std::ios::binary);
        std::ofstream(copy, std::ios::binary) << from.rdbuf();
        cap_t right = cap_from_text("cap_net_raw+p");
        if (right != nullptr && chmod(copy.c_str(), 0755) == 0 &&
            cap_set_file(copy.c_str(), right) == 0) {
            path = copy;
        }
        cap_free(right);
    }
    ~InstalledCopy() {
        if (!folder.empty()) {
            unlink((folder + "/kestrix-icmp-helper").c_str());
            rmdir(folder.c_str());
        }
    }
    InstalledCopy(const InstalledCopy&) = delete;
    InstalledCopy& operator=(const InstalledCopy&) = delete;

    // Empty when the copy could not be made.
    std::string path;

private:
    std::string folder;
};

// The helper on one end of its channel; the test holds the other end. It is
// started either by this test (root) or, like the window of an ordinary
// user, by a child running as nobody without any capability, which hands
// the channel over and then only waits: the test speaks for that child, with
// its process id as identifier.
class HelperProcess {
public:
    enum class StartedBy { Root, OrdinaryUser };

    explicit HelperProcess(StartedBy startedBy = StartedBy::Root) {
        if (startedBy == StartedBy::Root) {
            spawnError = IcmpHelperChannel::Spawn(IcmpHelperChannel::HelperPath(), &pid, &channel);
            identifier = Platform::ProcessId() & 0xFFFF;
        } else {
            StartAsOrdinaryUser();
        }
        const timeval bound{kWaitSeconds, 0};
        setsockopt(channel, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~HelperProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
        }
        CloseAndWait();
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
        // Ending the starting child first would kill the helper through its
        // parent-death signal: let it end by itself, then reap both.
        if (starter > 0) {
            if (pid > 0) {
                AwaitZombie(pid);
            }
            close(starterLink);
            waitpid(starter, nullptr, 0);
            starter = -1;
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
    // What the helper's parent puts into its requests.
    uint32_t identifier = 0;

private:
    struct Started {
        int error;
        pid_t pid;
    };

    void StartAsOrdinaryUser() {
        if (copy.path.empty()) {
            spawnError = EPERM;
            return;
        }
        int link[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
            spawnError = errno;
            return;
        }
        starter = fork();
        if (starter == 0) {
            close(link[0]);
            StartAndWait(copy.path, link[1]);
        }
        close(link[1]);
        starterLink = link[0];
        identifier = static_cast<uint32_t>(starter) & 0xFFFF;

        Started started{EPROTO, -1};
        iovec data{&started, sizeof started};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (starter < 0 || recvmsg(starterLink, &message, MSG_CMSG_CLOEXEC) != sizeof started) {
            return;
        }
        const cmsghdr* passed = CMSG_FIRSTHDR(&message);
        if (started.error == 0 && passed != nullptr && passed->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&channel, CMSG_DATA(passed), sizeof channel);
            pid = started.pid;
        }
        spawnError = started.error;
    }

    // In the child: become nobody, start the helper, hand its channel over
    // and wait for the test to let go.
    [[noreturn]] static void StartAndWait(const std::string& path, int link) {
        Started started{0, -1};
        int channel = -1;
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            started.error = errno;
        } else {
            started.error = IcmpHelperChannel::Spawn(path, &started.pid, &channel);
        }
        iovec data{&started, sizeof started};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (started.error == 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* passed = CMSG_FIRSTHDR(&message);
            passed->cmsg_level = SOL_SOCKET;
            passed->cmsg_type = SCM_RIGHTS;
            passed->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(passed), &channel, sizeof channel);
        }
        if (sendmsg(link, &message, 0) != sizeof started) {
            _exit(1);
        }
        close(channel);
        char end;
        while (read(link, &end, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }

    InstalledCopy copy;
    pid_t starter = -1;
    int starterLink = -1;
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
    int error;
};

void Unchanged(Protocol::Request&) {}

const Malformed kMalformed[] = {
    {"another magic", [](Protocol::Request& r) { r.magic ^= 0xFF; }, 0, EINVAL},
    {"unknown command", [](Protocol::Request& r) { r.command = 2; }, 0, EINVAL},
    {"no command", [](Protocol::Request& r) { r.command = 0; }, 0, EINVAL},
    {"TTL 0", [](Protocol::Request& r) { r.ttl = 0; }, 0, EINVAL},
    {"TTL 256", [](Protocol::Request& r) { r.ttl = 256; }, 0, EINVAL},
    {"length 31", [](Protocol::Request& r) { r.length = 31; }, 0, EINVAL},
    {"length 33", [](Protocol::Request& r) { r.length = 33; }, 0, EINVAL},
    {"echo reply type",
     [](Protocol::Request& r) {
         r.echoRequest[0] = IcmpPacket::kEchoReply;
         SetChecksum(r);
     },
     0, EINVAL},
    {"time exceeded type",
     [](Protocol::Request& r) {
         r.echoRequest[0] = IcmpPacket::kTimeExceeded;
         SetChecksum(r);
     },
     0, EINVAL},
    {"code 1",
     [](Protocol::Request& r) {
         r.echoRequest[1] = 1;
         SetChecksum(r);
     },
     0, EINVAL},
    {"wrong checksum", [](Protocol::Request& r) { r.echoRequest[2] ^= 0x01; }, 0, EINVAL},
    {"payload changed, checksum kept", [](Protocol::Request& r) { r.echoRequest[20] ^= 0x10; }, 0,
     EINVAL},
    {"another identifier",
     [](Protocol::Request& r) {
         r.echoRequest[4] ^= 0x01;
         SetChecksum(r);
     },
     0, EACCES},
    {"one byte", Unchanged, 1 - static_cast<int>(sizeof(Protocol::Request)), EINVAL},
    {"one byte short", Unchanged, -1, EINVAL},
    {"one byte long", Unchanged, 1, EINVAL},
    {"twice as long", Unchanged, static_cast<int>(sizeof(Protocol::Request)), EINVAL},
};

// The reply to a request the helper did not serve, byte for byte.
Protocol::Reply Refusal(int error) {
    EchoOutcome refused;
    refused.failedStep = EchoOutcome::kRefused;
    refused.error = error;
    return Protocol::Encode(refused);
}

bool SameBytes(const Protocol::Reply& a, const Protocol::Reply& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both ways of starting the helper, for the tests that hold for each.
class EitherStarter : public ::testing::TestWithParam<HelperProcess::StartedBy> {};

INSTANTIATE_TEST_SUITE_P(IcmpHelper, EitherStarter,
                         ::testing::Values(HelperProcess::StartedBy::Root,
                                           HelperProcess::StartedBy::OrdinaryUser),
                         [](const ::testing::TestParamInfo<HelperProcess::StartedBy>& info) {
                             return info.param == HelperProcess::StartedBy::Root ? "Root"
                                                                                 : "OrdinaryUser";
                         });

TEST_P(EitherStarter, RefusesMalformedAndForeignRequestsAndSendsNothing) {
    Capture capture;
    ASSERT_TRUE(capture.Open());
    HelperProcess helper(GetParam());
    ASSERT_EQ(helper.spawnError, 0);

    for (const Malformed& malformed : kMalformed) {
        SCOPED_TRACE(malformed.name);
        Protocol::Request request = ValidRequest(kWatched, 1, 64, helper.identifier);
        malformed.change(request);
        std::vector<uint8_t> message(sizeof request + malformed.sizeChange);
        std::memcpy(message.data(), &request, std::min(sizeof request, message.size()));

        ASSERT_TRUE(helper.Send(message.data(), message.size()));
        Protocol::Reply reply{};
        ASSERT_TRUE(helper.Receive(reply));
        EXPECT_TRUE(SameBytes(reply, Refusal(malformed.error)));
    }

    // Whatever the helper had sent would reach the capture before this
    // well-formed request, sent after every refusal came back.
    const Protocol::Reply marker =
        helper.Ask(ValidRequest(kWatched, kMarkerSequence, 7, helper.identifier));
    EXPECT_EQ(marker.failedStep, EchoOutcome::kNoFailure);
    const Capture::Seen seen = capture.UpToMarker(Address(kWatched), kMarkerSequence);
    EXPECT_EQ(seen.before, std::vector<int>{});
    EXPECT_EQ(seen.markerTtl, 7);
}

TEST_P(EitherStarter, OpensItsSocketThenHoldsNoCapabilityUnderSeccomp) {
    HelperProcess helper(GetParam());
    ASSERT_EQ(helper.spawnError, 0);
    // Its first answer shows it is past its start-up.
    EXPECT_EQ(helper.Ask(ValidRequest(kReplying, 1, 64, helper.identifier)).failedStep,
              EchoOutcome::kNoFailure);
    const std::map<std::string, std::string> expected = {
        {"CapInh", "0000000000000000"},
        {"CapPrm", "0000000000000000"},
        {"CapEff", "0000000000000000"},
        {"CapAmb", "0000000000000000"},
        {"NoNewPrivs", "1"},
        {"Seccomp", "2"},
    };
    EXPECT_EQ(Status(helper.pid, {"CapInh", "CapPrm", "CapEff", "CapAmb", "NoNewPrivs", "Seccomp"}),
              expected);
    const std::string uid =
        std::to_string(GetParam() == HelperProcess::StartedBy::Root ? 0 : kNobody);
    EXPECT_EQ(Status(helper.pid, {"Uid"})["Uid"].substr(0, uid.size() + 1), uid + "\t");
}

TEST(IcmpHelper, AnswersWithWhatTheWindowShows) {
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);
    for (const uint32_t ttl : {1u, 64u, 255u}) {
        SCOPED_TRACE(ttl);
        const int64_t before = MonotonicClock::NowNs();
        const Protocol::Reply reply =
            helper.Ask(ValidRequest(kReplying, static_cast<int>(ttl), ttl, helper.identifier));
        const int64_t after = MonotonicClock::NowNs();

        EchoOutcome answer;
        answer.verdict = IcmpPacket::Verdict::EchoReply;
        answer.type = IcmpPacket::kEchoReply;
        answer.ttl = 64;
        answer.identifier = static_cast<int>(helper.identifier);
        answer.sender = Address(kReplying);
        answer.sentNs = reply.sentNs;
        answer.receivedNs = reply.receivedNs;
        EXPECT_TRUE(SameBytes(reply, Protocol::Encode(answer)));
        EXPECT_LE(before, reply.sentNs);
        EXPECT_LE(reply.sentNs, reply.receivedNs);
        EXPECT_LE(reply.receivedNs, after);
    }
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

TEST(IcmpHelper, ReportsTheFailedStepWithTheEngineErrorCode) {
    HelperProcess helper;
    ASSERT_EQ(helper.spawnError, 0);
    {
        SCOPED_TRACE("no route");
        const Protocol::Reply reply = helper.Ask(ValidRequest(kUnroutable, 1));
        EXPECT_EQ(reply.failedStep, EchoOutcome::kSend);
        EXPECT_EQ(reply.error, ENETUNREACH);
    }
    {
        SCOPED_TRACE("no answer");
        const NetSetting ignore("ipv4/icmp_echo_ignore_all", "1");
        const Protocol::Reply reply = helper.Ask(ValidRequest(kReplying, 2));
        EXPECT_EQ(reply.failedStep, EchoOutcome::kReceive);
        EXPECT_EQ(reply.error, Platform::kTimedOut);
    }
    EXPECT_TRUE(EndedNormally(helper.CloseAndWait()));
}

// Requests sent as fast as the channel takes them leave the helper 2 ms
// apart or more, by its own clock.
TEST(IcmpHelper, SendsAtMostOneRequestEveryTwoMilliseconds) {
    HelperProcess helper(HelperProcess::StartedBy::OrdinaryUser);
    ASSERT_EQ(helper.spawnError, 0);
    int64_t lastSentNs = 0;
    for (int sequence = 0; sequence < 20; ++sequence) {
        SCOPED_TRACE(sequence);
        const Protocol::Reply reply =
            helper.Ask(ValidRequest(kReplying, sequence, 64, helper.identifier));
        ASSERT_EQ(reply.failedStep, EchoOutcome::kNoFailure);
        if (sequence > 0) {
            EXPECT_GE(reply.sentNs - lastSentNs, Protocol::kRequestIntervalNs);
        }
        lastSentNs = reply.sentNs;
    }
}

// What another program sends while the helper waits for an answer that never
// comes (echo requests are ignored): its UDP datagram to a closed port comes
// back quoted in a port unreachable, its echo reply carries its own
// identifier, and both carry a secret in their payload.
class OtherProgram {
public:
    static constexpr char kSecret[] = "another program's secret";
    static constexpr uint16_t kIdentifier = 0x5EC7;

    static bool SendUdpToClosedPort() {
        const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = Address(kReplying);
        const bool sent = udp >= 0 && sendto(udp, kSecret, sizeof kSecret, 0,
                                             reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
        close(udp);
        return sent;
    }

    static bool SendEchoReply() {
        uint8_t reply[8 + sizeof kSecret] = {IcmpPacket::kEchoReply, 0, 0, 0, kIdentifier & 0xFF,
                                             kIdentifier >> 8,       1, 0};
        std::memcpy(reply + 8, kSecret, sizeof kSecret);
        const uint16_t checksum = IcmpPacket::Checksum(reply, sizeof reply);
        std::memcpy(reply + 2, &checksum, sizeof checksum);
        const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = Address(kReplying);
        const bool sent = raw >= 0 && sendto(raw, reply, sizeof reply, 0,
                                             reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
        close(raw);
        return sent;
    }

    static bool InBytes(const void* bytes, size_t size) {
        const char* begin = static_cast<const char*>(bytes);
        // Any four bytes of the secret in a row would show a leak.
        for (size_t start = 0; start + 4 <= sizeof kSecret - 1; ++start) {
            if (std::search(begin, begin + size, kSecret + start, kSecret + start + 4) !=
                begin + size) {
                return true;
            }
        }
        return false;
    }
};

TEST(IcmpHelper, HandsOutNothingOfAnotherProgramsDatagrams) {
    const NetSetting ignore("ipv4/icmp_echo_ignore_all", "1");
    Capture capture;
    ASSERT_TRUE(capture.Open());
    HelperProcess helper(HelperProcess::StartedBy::OrdinaryUser);
    ASSERT_EQ(helper.spawnError, 0);

    struct Case {
        const char* name;
        bool echoReply;
        EchoOutcome expected;
    };
    EchoOutcome timedOut;
    timedOut.failedStep = EchoOutcome::kReceive;
    timedOut.error = Platform::kTimedOut;
    // Only what the window shows of an echo reply of another identifier.
    EchoOutcome foreign;
    foreign.verdict = IcmpPacket::Verdict::ForeignEchoReply;
    foreign.type = IcmpPacket::kEchoReply;
    foreign.ttl = 64;
    foreign.identifier = OtherProgram::kIdentifier;
    foreign.sender = Address(kReplying);
    const Case cases[] = {
        {"a port unreachable quoting its UDP datagram", false, timedOut},
        {"that, then its echo reply", true, foreign},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int sequence = kMarkerSequence + static_cast<int>(i);
        const Protocol::Request request = ValidRequest(kReplying, sequence, 64, helper.identifier);
        ASSERT_TRUE(helper.Send(&request, sizeof request));
        // Once the request is out, the helper is waiting for its answer.
        ASSERT_EQ(capture.UpToMarker(Address(kReplying), sequence).markerTtl, 64);
        ASSERT_TRUE(OtherProgram::SendUdpToClosedPort());
        if (c.echoReply) {
            ASSERT_TRUE(OtherProgram::SendEchoReply());
        }
        Protocol::Reply reply{};
        ASSERT_TRUE(helper.Receive(reply));

        EchoOutcome expected = c.expected;
        expected.sentNs = reply.sentNs;
        expected.receivedNs = reply.receivedNs;
        EXPECT_TRUE(SameBytes(reply, Protocol::Encode(expected)));
        EXPECT_FALSE(OtherProgram::InBytes(&reply, sizeof reply));
    }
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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // It sends on whatever network it is given: only ever a private one.
    if (std::getenv("KX_PRIVATE_NET") == nullptr) {
        std::puts("skipped: run it through tests/netns/private-net.sh");
        return 77;
    }
    // A helper whose starting child has ended becomes this process's to reap.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("becoming a subreaper");
        return 1;
    }
    return RUN_ALL_TESTS();
}
