#include "../netns/NetnsTool.h"
#include "EchoExchange.h"
#include "EchoRound.h"
#include "HostRecord.h"
#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "OperationIo.h"
#include "OutputLines.h"
#include "Pinger.h"
#include "Platform.h"
#include "RawIcmpSocket.h"
#include "RawSocketRight.h"
#include "Tracer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

// Real raw sockets on the test network of tests/netns/run-in-net.sh (see
// tests/netns/topology.sh), from its client namespace.

namespace {

std::string Text(const wxString& text) { return text.utf8_string(); }

// What an exchange says about its last Exchange() call.
struct Outcome {
    bool ok;
    int socketError;
    std::string error;
    bool reached;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.ok == b.ok && a.socketError == b.socketError && a.error == b.error &&
           a.reached == b.reached;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "{ok=" << outcome.ok << " socketError=" << outcome.socketError << " error=\""
               << outcome.error << "\" reached=" << outcome.reached << "}";
}

Outcome Exchange(EchoExchange& exchange, int ttl) {
    const bool ok = exchange.Exchange(ttl);
    return {ok, exchange.LastSocketError(), Text(exchange.ErrorText()),
            exchange.ReachedDestination()};
}

const Outcome kReply{true, 0, "", true};
const Outcome kHop{true, 0, "", false};
const Outcome kTimedOut{false, Platform::kTimedOut, "Socket error 10060", false};

Outcome Failure(const std::string& error) { return {false, 0, error, false}; }

class EchoExchangeNet : public OnTestNetwork {};

TEST_F(EchoExchangeNet, TargetAnswersWithTheTtlLeftAfterThreeRouters) {
    const HostRecord target(Net("KX_TARGET_ADDR"));
    EchoExchange exchange(target);
    EXPECT_EQ(Exchange(exchange, 30), kReply);
    EXPECT_EQ(exchange.replyTtl, 64 - 3);
    EXPECT_EQ(Text(exchange.ReplyAddressText()), Net("KX_TARGET_ADDR"));
    EXPECT_EQ(Text(exchange.ReplyHostName()), "target");
}

TEST_F(EchoExchangeNet, EachRouterAnswersTheTtlThatEndsAtIt) {
    struct Hop {
        int ttl;
        std::string address;
        std::string name;
    };
    const Hop hops[] = {
        {1, Net("KX_R1_ADDR"), "r1"},
        {2, Net("KX_R2_ADDR"), ""},
        {3, Net("KX_R3_ADDR"), "r3"},
    };
    const HostRecord target(Net("KX_TARGET_ADDR"));
    for (const Hop& hop : hops) {
        SCOPED_TRACE(hop.ttl);
        EchoExchange exchange(target);
        EXPECT_EQ(Exchange(exchange, hop.ttl), kHop);
        EXPECT_EQ(Text(exchange.ReplyAddressText()), hop.address);
        EXPECT_EQ(Text(exchange.ReplyHostName()), hop.name);
    }
}

TEST_F(EchoExchangeNet, RejectingRouterMakesDestinationUnreachable) {
    const HostRecord rejected(Net("KX_REJECT_ADDR"));
    EchoExchange exchange(rejected);
    EXPECT_EQ(Exchange(exchange, 30), Failure("Destination unreachable"));
    EXPECT_EQ(Text(exchange.ReplyAddressText()), Net("KX_R3_ADDR"));
}

TEST_F(EchoExchangeNet, SilentAddressTimesOut) {
    const HostRecord silent(Net("KX_SILENT_ADDR"));
    EchoExchange exchange(silent);
    EXPECT_EQ(Exchange(exchange, 30), kTimedOut);
    EXPECT_FALSE(exchange.HasReplyAddress());
}

// The requests as the TUN device in the target namespace reads them: every
// request takes the next sequence number, answered or not.
TEST_F(EchoExchangeNet, RequestsOnTheWireAreTheBuiltOnes) {
    struct Case {
        std::string mode;
        Outcome outcome;
        int secondSequence;
    };
    const Case cases[] = {
        {"silent", kTimedOut, 1},
        {"echo", kReply, 1},
    };
    const HostRecord tun(Net("KX_TUN_ADDR"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NetnsTool responder = StartResponder(c.mode, 2);
        ASSERT_EQ(responder.ReadLine(), "ready");
        EchoExchange exchange(tun);
        EXPECT_EQ(Exchange(exchange, 30), c.outcome);
        EXPECT_EQ(Exchange(exchange, 30), c.outcome);
        EXPECT_EQ(responder.ReadLine(), "request " + RequestHex(0));
        EXPECT_EQ(responder.ReadLine(), "request " + RequestHex(c.secondSequence));
        EXPECT_EQ(responder.Finish(), 0);
    }
}

// An error message counts when it quotes this request, and whatever answers
// no request of ours is passed over until the time-out. No datagram short of
// a whole IPv4 header and 8 ICMP bytes even reaches a raw ICMP socket: the
// kernel drops an IHL below 5 on the way and the rest before raw delivery.
TEST_F(EchoExchangeNet, CraftedAnswersAreJudged) {
    struct Case {
        std::string mode;
        Outcome outcome;
    };
    const Case cases[] = {
        {"echo", kReply},
        {"foreign-id", Failure("Invalid program id")},
        {"time-exceeded", kHop},
        {"unreachable", Failure("Destination unreachable")},
        {"redirect", Failure("Unknown ICMP packet type 5")},
        {"old-sequence", kTimedOut},
        {"type42", kTimedOut},
        {"time-exceeded-garbage", kTimedOut},
        {"truncated", kTimedOut},
        {"ihl15-short", kTimedOut},
        {"ihl-below-5", kTimedOut},
    };
    const HostRecord tun(Net("KX_TUN_ADDR"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NetnsTool responder = StartResponder(c.mode, 1);
        ASSERT_EQ(responder.ReadLine(), "ready");
        EchoExchange exchange(tun);
        const Outcome outcome = Exchange(exchange, 30);
        EXPECT_EQ(outcome, c.outcome);
        // A datagram passed over names no sender.
        EXPECT_EQ(exchange.HasReplyAddress(), outcome.socketError == 0);
        if (outcome.socketError == 0) {
            EXPECT_EQ(Text(exchange.ReplyAddressText()), Net("KX_TUN_ADDR"));
        }
        EXPECT_EQ(responder.ReadLine(), "request " + RequestHex(0));
        EXPECT_EQ(responder.Finish(), 0);
    }
}

// Another process pinging the target; its replies reach every raw ICMP
// socket of the namespace. Stopped between its exchanges, so that no reply
// of it is still under way afterwards.
class ForeignPinger {
public:
    explicit ForeignPinger(const HostRecord& target) {
        int replied[2];
        int stop[2];
        if (pipe(replied) != 0 || pipe(stop) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(replied[0]);
            close(stop[1]);
            Pinging(target, replied[1], stop[0]);
        }
        close(replied[1]);
        close(stop[0]);
        repliedFd = replied[0];
        stopFd = stop[1];
    }

    ~ForeignPinger() {
        close(stopFd);
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
        close(repliedFd);
    }

    ForeignPinger(const ForeignPinger&) = delete;
    ForeignPinger& operator=(const ForeignPinger&) = delete;

    bool HasHadAReply() {
        pollfd waiting{repliedFd, POLLIN, 0};
        return poll(&waiting, 1, 3000) == 1;
    }

    pid_t Pid() const { return pid; }

private:
    [[noreturn]] static void Pinging(const HostRecord& target, int repliedFd, int stopFd) {
        EchoExchange exchange(target);
        const int64_t start = MonotonicClock::NowNs();
        pollfd stop{stopFd, POLLIN, 0};
        while (MonotonicClock::ElapsedMs(start, MonotonicClock::NowNs()) < 10000 &&
               poll(&stop, 1, 5) == 0) {
            if (exchange.Exchange(30) && repliedFd >= 0) {
                if (write(repliedFd, "+", 1) != 1) {
                    _exit(1);
                }
                close(repliedFd);
                repliedFd = -1;
            }
        }
        _exit(0);
    }

    pid_t pid = -1;
    int repliedFd = -1;
    int stopFd = -1;
};

TEST_F(EchoExchangeNet, AnotherProcessesEchoReplyIsAnInvalidProgramId) {
    const HostRecord target(Net("KX_TARGET_ADDR"));
    ForeignPinger other(target);
    ASSERT_GT(other.Pid(), 0);
    ASSERT_NE(other.Pid() & 0xFFFF, getpid() & 0xFFFF);
    ASSERT_TRUE(other.HasHadAReply());

    const HostRecord silent(Net("KX_SILENT_ADDR"));
    EchoExchange exchange(silent);
    EXPECT_EQ(Exchange(exchange, 30), Failure("Invalid program id"));
}

// One exchange in a child process whose capabilities lack CAP_NET_RAW.
Outcome ExchangeWithoutRawSockets(const HostRecord& host) {
    struct Report {
        bool dropped;
        bool ok;
        int socketError;
        char error[64];
    };
    int pipes[2];
    if (pipe(pipes) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        Report report{};
        report.dropped = DropRawSocketRight();
        EchoExchange exchange(host);
        report.ok = exchange.Exchange(30);
        report.socketError = exchange.LastSocketError();
        std::snprintf(report.error, sizeof report.error, "%s", Text(exchange.ErrorText()).c_str());
        const bool written = write(pipes[1], &report, sizeof report) == sizeof report;
        _exit(written ? 0 : 1);
    }
    close(pipes[1]);
    Report report{};
    const bool reported = read(pipes[0], &report, sizeof report) == sizeof report;
    close(pipes[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(reported && report.dropped);
    return {report.ok, report.socketError, report.error, false};
}

TEST_F(EchoExchangeNet, WithoutTheRawSocketRightTheSocketIsRefused) {
    const HostRecord target(Net("KX_TARGET_ADDR"));
    EXPECT_EQ(ExchangeWithoutRawSockets(target), (Outcome{false, EPERM, "Socket error 1", false}));
}

TEST_F(EchoExchangeNet, DelayedReplyCountsInTheRoundTrip) {
    NetnsTool delay = StartDelay(300, 1, 5000);
    ASSERT_EQ(delay.ReadLine(), "ready");
    const HostRecord delayed(Net("KX_DELAYED_ADDR"));
    EchoExchange exchange(delayed);
    EXPECT_EQ(Exchange(exchange, 30), kReply);
    EXPECT_GE(exchange.roundTripMs, 300u);
    EXPECT_EQ(delay.ReadLine(), "held 1");
    EXPECT_EQ(delay.Finish(), 0);
}

// A reply read long after it came is timed by its arrival: a thread that
// waits for a processor on a busy machine does not make it slower. The reply
// is held 100 ms on the way, so that the kernel, which turns on arrival
// stamps a moment after the socket asks for them, stamps it.
TEST_F(EchoExchangeNet, ArrivalIsWhenTheKernelTookTheDatagramIn) {
    NetnsTool delay = StartDelay(100, 1, 5000);
    ASSERT_EQ(delay.ReadLine(), "ready");
    RawIcmpSocket socket;
    ASSERT_EQ(socket.Open(), 0);
    const IcmpPacket::Request asked{static_cast<uint16_t>(Platform::ProcessId() & 0xFFFF), 0x5151,
                                    HostRecord(Net("KX_DELAYED_ADDR")).FirstAddress()};
    uint8_t request[32];
    IcmpPacket::BuildRequest(request, sizeof request, asked.sequence, Platform::ProcessId());
    ASSERT_EQ(socket.Send(request, sizeof request, asked.destination), 0);
    EXPECT_EQ(delay.ReadLine(), "held 1");
    Platform::SleepMs(300);
    const int64_t readNs = MonotonicClock::NowNs();
    // Datagrams still under way from earlier tests may come first.
    int64_t arrivedNs = 0;
    bool answered = false;
    for (int datagram = 0; datagram < 100 && !answered; ++datagram) {
        uint8_t reply[EchoRound::kReceiveCapacity];
        size_t received = 0;
        uint32_t sender = 0;
        ASSERT_EQ(socket.ReceiveBefore(readNs + 1000000000, reply, sizeof reply, &received, &sender,
                                       &arrivedNs),
                  0);
        answered =
            IcmpPacket::Judge(reply, received, asked).verdict == IcmpPacket::Verdict::EchoReply;
    }
    ASSERT_TRUE(answered);
    // The stamp comes on the wall clock, whose rate may differ a little from
    // the monotonic clock's (here by up to 0.5%): a bound well clear of that.
    EXPECT_LT(arrivedNs, readNs - 200000000);
    EXPECT_EQ(delay.Finish(), 0);
}

OperationIo Recording(wxString& output) {
    return {[&output](const wxString& text) { output += text; }, [] { return false; },
            [](unsigned) {}};
}

// Our own requests loop back to every raw socket too; the socket's filter
// keeps them from being read as the answer.
TEST_F(EchoExchangeNet, PingOfLoopbackGetsEveryReply) {
    const HostRecord loopback("127.0.0.1");
    EchoExchange exchange(loopback);
    wxString output;
    const OperationIo io = Recording(output);
    Pinger<EchoExchange>(exchange, loopback.FirstAddressText(), io).Run();

    const std::vector<std::string> lines = Lines(Text(output));
    ASSERT_EQ(lines.size(), 15u) << Text(output);
    const std::regex reply(R"(Reply from 127\.0\.0\.1: bytes=32 time=\d+ms TTL=64)");
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], reply)) << lines[i];
    }
    EXPECT_EQ(lines[12], "    Packets: Sent = 10, Received = 10, Lost = 0 (0% loss),");
}

TEST_F(EchoExchangeNet, TraceNamesEveryHopThatHasAName) {
    const HostRecord target("target");
    wxString output;
    const OperationIo io = Recording(output);
    EchoSequence sequence;
    Tracer<EchoExchange> tracer(
        target.HostName(), target.FirstAddressText(),
        [&target, &sequence] { return std::make_unique<EchoExchange>(target, sequence); }, io);
    EXPECT_TRUE(tracer.Run());

    const std::string hop = R"( +\d+ ms +\d+ ms +\d+ ms  )";
    const std::string targetAddress = Literal(Net("KX_TARGET_ADDR"));
    const std::vector<std::string> expected = {
        R"(Tracing route to target \[)" + targetAddress + R"(\])",
        "over a maximum of 30 hops:",
        "",
        " 1" + hop + R"(r1 \[)" + Literal(Net("KX_R1_ADDR")) + R"(\])",
        " 2" + hop + Literal(Net("KX_R2_ADDR")),
        " 3" + hop + R"(r3 \[)" + Literal(Net("KX_R3_ADDR")) + R"(\])",
        " 4" + hop + R"(target \[)" + targetAddress + R"(\])",
        "Trace complete",
    };
    const std::vector<std::string> lines = Lines(Text(output));
    ASSERT_EQ(lines.size(), expected.size()) << Text(output);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
    }
}

}  // namespace
