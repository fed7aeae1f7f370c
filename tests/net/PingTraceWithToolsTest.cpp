/*
 * Runs Ping and Trace on the test network while it is changed from other namespaces, and checks
 * that the output stays exact. A NetnsTool from StartDelay holds replies on one path; it reports
 * ready before the run and how many replies it held after. Rule adds an iptables rule for the
 * length of a scope. ForeignTraffic sends another program's packets that draw ICMP answers. Each
 * change is confirmed before Pinger or Tracer runs. Because rules are removed when their Rule goes
 * out of scope, cases in a loop do not inherit the previous case's rule.
 */
#include "../netns/ForeignTraffic.h"
#include "../netns/NetnsTool.h"
#include "OperationRecording.h"
#include "Pinger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Ping and Trace on the test network of tests/netns/run-in-net.sh while the
// network is changed from its other namespaces: replies held back, routers
// kept silent, other programs' traffic. See PingTraceEndToEndTest.cpp for
// the plain cases.

namespace {

// An iptables rule in one namespace of the test network while the object
// lives; none for an empty rule.
class Rule {
public:
    // command keeps the namespace prefix so that the destructor deletes the rule through the same
    // iptables invocation that appended it.
    Rule(const std::string& ns, const std::string& rule)
        : command("ip netns exec " + ns + " iptables "), rule(rule) {
        // added is true only for a nonempty rule whose iptables -A exited 0. Added() is therefore
        // false both for an empty rule and for a failed add, and callers assert whichever they
        // expect.
        added = !rule.empty() && std::system((command + "-A " + rule).c_str()) == 0;
    }
    // Deletes only what was added, using -D and the same rule text. A failed delete is reported
    // with the rule text but does not stop the test.
    ~Rule() {
        if (added) {
            EXPECT_EQ(std::system((command + "-D " + rule).c_str()), 0) << rule;
        }
    }
    // Copying is disabled so that one added rule is deleted exactly once.
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    bool Added() const { return added; }

private:
    const std::string command;
    const std::string rule;
    bool added = false;
};

class PingTraceWithTools : public OnTestNetwork {};

TEST_F(PingTraceWithTools, PingTimesShowTheDelayOnThePath) {
    const std::string address = Net("KX_DELAYED_ADDR");
    // Each hold gets a fresh delay tool. ShortSleep keeps the pauses short, since only the reply
    // times are checked. Each time must lie in [hold, hold + 15] ms, e.g. 150 to 165 for the 150
    // ms hold.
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
        // After the ping, the tool must report the replies it held, ten, and then exit with 0.
        EXPECT_EQ(delay.ReadLine(), "held 10");
        EXPECT_EQ(delay.Finish(), 0);
    }
}

// The first case: each reply comes back while a later request
// waits, and none of them answers that request.
TEST_F(PingTraceWithTools, RepliesHeldLongerThanTheWaitLeaveEveryRequestTimedOut) {
    const std::string address = Net("KX_DELAYED_ADDR");
    // This test uses a 2300 ms hold with real pauses. All ten requests are lost, so the statistics
    // read 10 sent, 0 received, 10 lost, 100 percent and zero times.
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

TEST_F(PingTraceWithTools, RouterWithoutTimeExceededIsATimedOutHop) {
    // In router r2's namespace, the time-exceeded messages it sends are dropped, so hop 2 shows
    // only stars. The trace still completes because hops 3 and 4 answer. The rule is removed when
    // the test ends.
    const Rule rule(Net("KX_R2_NS"), "OUTPUT -p icmp --icmp-type time-exceeded -j DROP");
    ASSERT_TRUE(rule.Added());
    const HostRecord host("target");
    ASSERT_TRUE(host.HasAddresses());
    const TraceRun run = RunTrace(host, false);
    EXPECT_TRUE(run.completed);
    // The limit is 15 s, above the 10 s allowed for a trace with no timed-out hop.
    EXPECT_LT(run.elapsedMs, 15000u);
    const std::string named = "target [" + Net("KX_TARGET_ADDR") + "]";
    ExpectTrace(run.recording.text, {{0, "Tracing route to " + named},
                                     {0, "over a maximum of 30 hops:"},
                                     {0, ""},
                                     {1, "r1 [" + Net("KX_R1_ADDR") + "]"},
                                     {0, " 2    *       *        *      Request timed out"},
                                     {3, "r3 [" + Net("KX_R3_ADDR") + "]"},
                                     {4, named},
                                     {0, "Trace complete"}});
}

// Other programs of the same host probing the route or sending to a closed
// port: what comes back to them reaches our raw sockets too, answers none of
// our requests, and changes no line.
TEST_F(PingTraceWithTools, OtherProgramsTrafficChangesNoLine) {
    const std::string target = Net("KX_TARGET_ADDR");
    const std::string named = "target [" + target + "]";
    const std::vector<TraceLine> start = {
        {0, "Tracing route to " + named}, {0, "over a maximum of 30 hops:"}, {0, ""}};
    const std::vector<TraceLine> rest = {{2, Net("KX_R2_ADDR")},
                                         {3, "r3 [" + Net("KX_R3_ADDR") + "]"},
                                         {4, named},
                                         {0, "Trace complete"}};
    // answerType and answeredBy give the ICMP answer, and its sender, that must be seen before the
    // runs begin. r1Rule is applied in router r1's namespace and is empty for none; hop1 is the
    // expected first hop line.
    struct Case {
        std::string label;
        ForeignTraffic::Kind kind;
        int answerType;
        std::string answeredBy;
        std::string r1Rule;
        TraceLine hop1;
    };
    // In the first case, r1 is silenced so hop 1 times out, while the other program's TTL 3 probes
    // draw time exceeded from r3. In the second, UDP to a closed port on the target draws
    // destination unreachable from the target.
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
        // Added() must be true only when the case has a rule.
        ASSERT_EQ(rule.Added(), !c.r1Rule.empty());
        ForeignTraffic traffic(c.kind, host.FirstAddress());
        ASSERT_TRUE(traffic.Started());
        // Waits, with 3000 as the limit, until the foreign answer is seen, so the runs below
        // overlap that traffic.
        ASSERT_TRUE(IcmpArrives(c.answerType,
                                HostRecord(wxString::FromUTF8(c.answeredBy)).FirstAddress(), 3000));

        EchoExchange exchange(host);
        Recording ping;
        // The ping must still give ten replies from the target with matching statistics.
        Pinger<EchoExchange>(exchange, host.FirstAddressText(), Io(ping, NeverStop, ShortSleep))
            .Run();
        ExpectTenReplies(ping.text, target);

        Recording trace;
        EchoSequence sequence;
        // The tracer is built as RunTrace builds it, but with no stop condition and no timing.
        Tracer<EchoExchange>(
            host.HostName(), host.FirstAddressText(),
            [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); },
            Io(trace, NeverStop, [](unsigned) { ADD_FAILURE() << "a trace never pauses"; }))
            .Run();
        // The expected trace is the three header lines, then the case's hop 1 line, then hops 2 to
        // 4 and Trace complete.
        std::vector<TraceLine> expected = start;
        expected.push_back(c.hop1);
        expected.insert(expected.end(), rest.begin(), rest.end());
        ExpectTrace(trace.text, expected);
        // Stop returning true shows that the foreign traffic lasted through both runs.
        EXPECT_TRUE(traffic.Stop()) << "the traffic ended before the trace";
    }
}

}  // namespace
