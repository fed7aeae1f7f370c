/*
 * Checks Ping and Trace output, byte for byte, against the unchanged test network. Each ping test
 * runs Pinger over an EchoExchange with an OperationIo from Io, which records every append and its
 * time. The trace test feeds each TraceCase to RunTrace, then checks whether the trace completed,
 * how long it took, and its lines through ExpectTrace. Reply and hop times vary from run to run,
 * so they are read back from the output instead of being fixed in the expectations.
 */
#include "../netns/TestNetwork.h"
#include "OperationRecording.h"
#include "Pinger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Ping and Trace as the application runs them, real exchanges on the test
// network of tests/netns/run-in-net.sh (see tests/netns/topology.sh), with
// nothing on the network changed: the cases that the Windows build runs
// under Wine too. PingTraceWithToolsTest.cpp changes the network as it goes.

namespace {

class PingTraceEndToEnd : public OnTestNetwork {};

TEST_F(PingTraceEndToEnd, PingOfTargetGetsTenRepliesOneSecondApart) {
    const HostRecord target("target");
    ASSERT_EQ(target.FirstAddressText().utf8_string(), Net("KX_TARGET_ADDR"));
    EchoExchange exchange(target);
    Recording run;
    // Real one-second pauses are used here, unlike ShortSleep, because this test measures the gaps
    // between replies.
    const OperationIo io = Io(run, NeverStop, Platform::SleepMs);
    EXPECT_TRUE(Pinger<EchoExchange>(exchange, target.FirstAddressText(), io).Run());

    ExpectTenReplies(run.text, Net("KX_TARGET_ADDR"));
    // Each reply line and the statistics come in an append of their own.
    ASSERT_EQ(run.appendedAt.size(), 14u);
    // The 14 appends are the ten replies, then the statistics in four pieces. Only the nine gaps
    // between replies, i = 1 to 9, are bounded, each to 1000 to 1250 ms.
    for (size_t i = 1; i < 10; ++i) {
        const uint32_t gap = MonotonicClock::ElapsedMs(run.appendedAt[i - 1], run.appendedAt[i]);
        EXPECT_GE(gap, 1000u) << i;
        EXPECT_LE(gap, 1250u) << i;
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
    // The result goes unchecked; the text alone must show two requests, both lost, so 2 of 2 are
    // lost, 100 percent, with every time 0.
    Pinger<EchoExchange>(exchange, silent.FirstAddressText(), io).Run();

    EXPECT_EQ(run.text, "Request timed out\r\nRequest timed out\r\n" +
                            PingStatistics(address, 2, 0, 2, 100, 0, 0, 0).utf8_string());
}

// completes is what Run should return; withinSeconds is the upper bound on the elapsed time.
struct TraceCase {
    std::string label;
    std::string host;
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

    // Hops 1 to 3 answer as on the plain route. From hop 4 on, each hop's line is Destination
    // unreachable, 27 lines for hops 4 to 30, before Trace complete.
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
        // %2d right-aligns the hop number in two columns, e.g. hop 4 as " 4", to match the hop
        // column of a trace line.
        std::snprintf(unreachable, sizeof unreachable,
                      "%2d                          Destination unreachable", hop);
        rejected.push_back({0, unreachable});
    }
    rejected.push_back({0, "Trace complete"});

    // Only the silent address sets stopAfterATimedOutHop, so Stop comes after its hop 4 timeout.
    // Run returns false, and the output ends with a blank line and Trace aborted, within 15 s.
    return {
        {"target",
         "target",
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
        {"rejecting router", Net("KX_REJECT_ADDR"), false, true, rejected, 10},
        {"silent address",
         Net("KX_SILENT_ADDR"),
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
        const HostRecord host(wxString::FromUTF8(c.host));
        // An unresolved host ends the whole test here, so any later cases are skipped.
        ASSERT_TRUE(host.HasAddresses());
        const TraceRun run = RunTrace(host, c.stopAfterATimedOutHop);
        EXPECT_EQ(run.completed, c.completes);
        // A withinSeconds of 10 allows elapsedMs up to 9999.
        EXPECT_LT(run.elapsedMs, c.withinSeconds * 1000u);
        ExpectTrace(run.recording.text, c.expected);
    }
}

}  // namespace
