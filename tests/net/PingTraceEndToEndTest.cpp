#include "../netns/ForeignTraffic.h"
#include "../netns/NetnsTool.h"
#include "EchoExchange.h"
#include "HostRecord.h"
#include "MonotonicClock.h"
#include "OperationIo.h"
#include "OutputLines.h"
#include "PingStatistics.h"
#include "Pinger.h"
#include "Platform.h"
#include "Tracer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

// Ping and Trace as the application runs them, real exchanges on the test
// network of tests/netns/run-in-net.sh (see tests/netns/topology.sh), their
// whole output compared; times are read back from the output and checked
// as numbers.

namespace {

std::vector<int> Numbers(const std::string& text, const std::regex& pattern) {
    std::vector<int> numbers;
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end;
         ++match) {
        numbers.push_back(std::stoi((*match)[1]));
    }
    return numbers;
}

// An iptables rule in one namespace of the test network while the object
// lives; none for an empty rule.
class Rule {
public:
    Rule(const std::string& ns, const std::string& rule)
        : command("ip netns exec " + ns + " iptables "), rule(rule) {
        added = !rule.empty() && std::system((command + "-A " + rule).c_str()) == 0;
    }
    ~Rule() {
        if (added) {
            EXPECT_EQ(std::system((command + "-D " + rule).c_str()), 0) << rule;
        }
    }
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    bool Added() const { return added; }

private:
    const std::string command;
    const std::string rule;
    bool added = false;
};

// An operation's output as it was appended, with the time of each append.
struct Recording {
    std::string text;
    std::vector<int64_t> appendedAt;
};

OperationIo Io(Recording& recording, std::function<bool()> stopRequested,
               std::function<void(unsigned)> sleepMs) {
    return {[&recording](const wxString& piece) {
                recording.text += piece.utf8_string();
                recording.appendedAt.push_back(MonotonicClock::NowNs());
            },
            std::move(stopRequested), std::move(sleepMs)};
}

bool NeverStop() { return false; }

// A tenth of each pause, for runs that check nothing about pacing.
void ShortSleep(unsigned milliseconds) { Platform::SleepMs(milliseconds / 10); }

std::string ReplyLine(const std::string& from, int milliseconds) {
    return "Reply from " + from + ": bytes=32 time=" + std::to_string(milliseconds) +
           "ms TTL=61\r\n";
}

// Compares `text` with ten replies from `address` and their statistics, at
// the times the text shows; returns those times.
std::vector<int> ExpectTenReplies(const std::string& text, const std::string& address) {
    const std::vector<int> times = Numbers(text, std::regex(R"(time=(\d+)ms)"));
    EXPECT_EQ(times.size(), 10u) << text;
    if (times.empty()) {
        return times;
    }
    std::string expected;
    for (int time : times) {
        expected += ReplyLine(address, time);
    }
    const int total = std::accumulate(times.begin(), times.end(), 0);
    const int count = static_cast<int>(times.size());
    expected += PingStatistics(address, 10, 10, 0, 0, *std::min_element(times.begin(), times.end()),
                               *std::max_element(times.begin(), times.end()), total / count)
                    .utf8_string();
    EXPECT_EQ(text, expected);
    return times;
}

class PingTraceEndToEnd : public OnTestNetwork {};

TEST_F(PingTraceEndToEnd, PingOfTargetGetsTenRepliesOneSecondApart) {
    const HostRecord target("target");
    ASSERT_EQ(target.FirstAddressText().utf8_string(), Net("KX_TARGET_ADDR"));
    EchoExchange exchange(target);
    Recording run;
    const OperationIo io = Io(run, NeverStop, Platform::SleepMs);
    EXPECT_TRUE(Pinger<EchoExchange>(exchange, target.FirstAddressText(), io).Run());

    ExpectTenReplies(run.text, Net("KX_TARGET_ADDR"));
    // Each reply line and the statistics come in an append of their own.
    ASSERT_EQ(run.appendedAt.size(), 14u);
    for (size_t i = 1; i < 10; ++i) {
        const uint32_t gap = MonotonicClock::ElapsedMs(run.appendedAt[i - 1], run.appendedAt[i]);
        EXPECT_GE(gap, 1000u) << i;
        EXPECT_LE(gap, 1250u) << i;
    }
}

TEST_F(PingTraceEndToEnd, PingTimesShowTheDelayOnThePath) {
    const std::string address = Net("KX_DELAYED_ADDR");
    for (const int holdMs : {50, 150}) {
        SCOPED_TRACE(holdMs);
        NetnsTool delay = StartDelay(holdMs, 10, 20000);
        ASSERT_EQ(delay.ReadLine(), "ready");
        const HostRecord delayed(wxString::FromUTF8(address));
        EchoExchange exchange(delayed);
        Recording run;
        const OperationIo io = Io(run, NeverStop, ShortSleep);
        Pinger<EchoExchange>(exchange, delayed.FirstAddressText(), io).Run();

        for (int time : ExpectTenReplies(run.text, address)) {
            EXPECT_GE(time, holdMs);
            EXPECT_LE(time, holdMs + 15);
        }
        EXPECT_EQ(delay.ReadLine(), "held 10");
        EXPECT_EQ(delay.Finish(), 0);
    }
}

TEST_F(PingTraceEndToEnd, PingOfSilentAddressTimesOutUntilStopped) {
    const std::string address = Net("KX_SILENT_ADDR");
    const HostRecord silent(wxString::FromUTF8(address));
    EchoExchange exchange(silent);
    Recording run;
    // A line per request: stopped after the second.
    const OperationIo io = Io(
        run, [&run] { return run.appendedAt.size() >= 2; }, ShortSleep);
    Pinger<EchoExchange>(exchange, silent.FirstAddressText(), io).Run();

    EXPECT_EQ(run.text, "Request timed out\r\nRequest timed out\r\n" +
                            PingStatistics(address, 2, 0, 2, 100, 0, 0, 0).utf8_string());
}

// The issue's first case: each reply comes back while a later request
// waits, and none of them answers that request.
TEST_F(PingTraceEndToEnd, RepliesHeldLongerThanTheWaitLeaveEveryRequestTimedOut) {
    const std::string address = Net("KX_DELAYED_ADDR");
    NetnsTool delay = StartDelay(2300, 10, 25000);
    ASSERT_EQ(delay.ReadLine(), "ready");
    const HostRecord delayed(wxString::FromUTF8(address));
    EchoExchange exchange(delayed);
    Recording run;
    const OperationIo io = Io(run, NeverStop, Platform::SleepMs);
    Pinger<EchoExchange>(exchange, delayed.FirstAddressText(), io).Run();

    std::string expected;
    for (int request = 0; request < 10; ++request) {
        expected += "Request timed out\r\n";
    }
    expected += PingStatistics(address, 10, 0, 10, 100, 0, 0, 0).utf8_string();
    EXPECT_EQ(run.text, expected);
    EXPECT_EQ(delay.ReadLine(), "held 10");
    EXPECT_EQ(delay.Finish(), 0);
}

// An expected line of a trace: exact `text`, or with `hop` set, a hop that
// answered all three requests from `text`, its times as the line shows them.
struct TraceLine {
    int hop;
    std::string text;
};

void ExpectTrace(const std::string& text, const std::vector<TraceLine>& expected) {
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), expected.size()) << text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (expected[i].hop == 0) {
            EXPECT_EQ(lines[i], expected[i].text);
            continue;
        }
        std::vector<int> times = Numbers(lines[i], std::regex(R"((\d+) ms)"));
        times.resize(3, -1);
        char columns[64];
        std::snprintf(columns, sizeof columns, "%2d %4d ms %4d ms %4d ms  ", expected[i].hop,
                      times[0], times[1], times[2]);
        EXPECT_EQ(lines[i], columns + expected[i].text);
    }
}

struct TraceCase {
    std::string label;
    std::string host;
    std::string r2Rule;
    bool stopAfterATimedOutHop;
    bool completes;
    std::vector<TraceLine> expected;
    int withinSeconds;
};

std::vector<TraceCase> TraceCases() {
    const std::string target = Net("KX_TARGET_ADDR");
    const std::string r1 = "r1 [" + Net("KX_R1_ADDR") + "]";
    const std::string r3 = "r3 [" + Net("KX_R3_ADDR") + "]";
    const std::string named = "target [" + target + "]";
    const std::string hops = "over a maximum of 30 hops:";
    const TraceLine timedOut{0, " 4    *       *        *      Request timed out"};

    std::vector<TraceLine> rejected = {
        {0, "Tracing route to " + Net("KX_REJECT_ADDR")},
        {0, hops},
        {0, ""},
        {1, r1},
        {2, Net("KX_R2_ADDR")},
        {3, r3},
    };
    char unreachable[64];
    for (int hop = 4; hop <= 30; ++hop) {
        std::snprintf(unreachable, sizeof unreachable,
                      "%2d                          Destination unreachable", hop);
        rejected.push_back({0, unreachable});
    }
    rejected.push_back({0, "Trace complete"});

    return {
        {"target",
         "target",
         "",
         false,
         true,
         {{0, "Tracing route to " + named},
          {0, hops},
          {0, ""},
          {1, r1},
          {2, Net("KX_R2_ADDR")},
          {3, r3},
          {4, named},
          {0, "Trace complete"}},
         10},
        {"router without time-exceeded",
         "target",
         "OUTPUT -p icmp --icmp-type time-exceeded -j DROP",
         false,
         true,
         {{0, "Tracing route to " + named},
          {0, hops},
          {0, ""},
          {1, r1},
          {0, " 2    *       *        *      Request timed out"},
          {3, r3},
          {4, named},
          {0, "Trace complete"}},
         15},
        {"rejecting router", Net("KX_REJECT_ADDR"), "", false, true, rejected, 10},
        {"silent address",
         Net("KX_SILENT_ADDR"),
         "",
         true,
         false,
         {{0, "Tracing route to " + Net("KX_SILENT_ADDR")},
          {0, hops},
          {0, ""},
          {1, r1},
          {2, Net("KX_R2_ADDR")},
          {3, r3},
          timedOut,
          {0, ""},
          {0, "Trace aborted"}},
         15},
    };
}

TEST_F(PingTraceEndToEnd, TraceWritesEachHopAsItAnswered) {
    for (const TraceCase& c : TraceCases()) {
        SCOPED_TRACE(c.label);
        const Rule rule(Net("KX_R2_NS"), c.r2Rule);
        ASSERT_EQ(rule.Added(), !c.r2Rule.empty());
        const HostRecord host(wxString::FromUTF8(c.host));
        ASSERT_TRUE(host.HasAddresses());
        Recording run;
        const bool stopAfterATimedOutHop = c.stopAfterATimedOutHop;
        const OperationIo io = Io(
            run,
            [&run, stopAfterATimedOutHop] {
                return stopAfterATimedOutHop &&
                       run.text.find("Request timed out") != std::string::npos;
            },
            [](unsigned) { ADD_FAILURE() << "a trace never pauses"; });
        EchoSequence sequence;
        Tracer<EchoExchange> tracer(
            host.HostName(), host.FirstAddressText(),
            [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); }, io);
        const int64_t start = MonotonicClock::NowNs();
        EXPECT_EQ(tracer.Run(), c.completes);
        EXPECT_LT(MonotonicClock::ElapsedMs(start, MonotonicClock::NowNs()),
                  c.withinSeconds * 1000u);
        ExpectTrace(run.text, c.expected);
    }
}

// Other programs of the same host probing the route or sending to a closed
// port: what comes back to them reaches our raw sockets too, answers none of
// our requests, and changes no line.
TEST_F(PingTraceEndToEnd, OtherProgramsTrafficChangesNoLine) {
    const std::string target = Net("KX_TARGET_ADDR");
    const std::string named = "target [" + target + "]";
    const std::vector<TraceLine> start = {
        {0, "Tracing route to " + named}, {0, "over a maximum of 30 hops:"}, {0, ""}};
    const std::vector<TraceLine> rest = {{2, Net("KX_R2_ADDR")},
                                         {3, "r3 [" + Net("KX_R3_ADDR") + "]"},
                                         {4, named},
                                         {0, "Trace complete"}};
    struct Case {
        std::string label;
        ForeignTraffic::Kind kind;
        int answerType;
        std::string answeredBy;
        std::string r1Rule;
        TraceLine hop1;
    };
    const Case cases[] = {
        {"a silent first router while another program probes with TTL 3",
         ForeignTraffic::Kind::EchoWithTtl3,
         IcmpPacket::kTimeExceeded,
         Net("KX_R3_ADDR"),
         "OUTPUT -p icmp --icmp-type time-exceeded -j DROP",
         {0, " 1    *       *        *      Request timed out"}},
        {"another program's UDP to a closed port",
         ForeignTraffic::Kind::UdpToClosedPort,
         IcmpPacket::kDestinationUnreachable,
         target,
         "",
         {1, "r1 [" + Net("KX_R1_ADDR") + "]"}},
    };
    const HostRecord host("target");
    ASSERT_EQ(host.FirstAddressText().utf8_string(), target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Rule rule(Net("KX_R1_NS"), c.r1Rule);
        ASSERT_EQ(rule.Added(), !c.r1Rule.empty());
        ForeignTraffic traffic(c.kind, host.FirstAddress());
        ASSERT_TRUE(traffic.Started());
        ASSERT_TRUE(IcmpArrives(c.answerType,
                                HostRecord(wxString::FromUTF8(c.answeredBy)).FirstAddress(), 3000));

        EchoExchange exchange(host);
        Recording ping;
        Pinger<EchoExchange>(exchange, host.FirstAddressText(), Io(ping, NeverStop, ShortSleep))
            .Run();
        ExpectTenReplies(ping.text, target);

        Recording trace;
        EchoSequence sequence;
        Tracer<EchoExchange>(
            host.HostName(), host.FirstAddressText(),
            [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); },
            Io(trace, NeverStop, [](unsigned) { ADD_FAILURE() << "a trace never pauses"; }))
            .Run();
        std::vector<TraceLine> expected = start;
        expected.push_back(c.hop1);
        expected.insert(expected.end(), rest.begin(), rest.end());
        ExpectTrace(trace.text, expected);
        EXPECT_TRUE(traffic.Stop()) << "the traffic ended before the trace";
    }
}

}  // namespace
