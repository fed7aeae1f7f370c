/*
 * Drives Tracer through ScriptedExchange so that each test can script the outcome of every echo
 * request and compare the exact text the tracer writes. Trace() gathers the written pieces and
 * counts stop checks so it can abort at a chosen point. It also records the TTLs each created
 * exchange was asked for, one deque per exchange. The tests check the hop-line layout, how the
 * header depends on a host name, and when a trace counts as complete. They also check the
 * thirty-hop limit and that a stop never leaves a half-written hop.
 */
#include "ScriptedExchange.h"
#include "Tracer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TraceRun {
    wxString text;
    bool result = false;
    std::deque<std::deque<int>> ttlsPerHop;  // stable addresses as hops are added
};

// `stopAtCheck` counts stop checks from 1; 0 never stops.
TraceRun Trace(std::deque<Outcome> script, const wxString& hostName = "target",
               int stopAtCheck = 0) {
    TraceRun run;
    int checks = 0;
    // The stop lambda short-circuits on zero, so checks only counts when a stop point is set; with
    // stopAtCheck 3, the third call returns true.
    const OperationIo io{[&](const wxString& piece) { run.text += piece; },
                         [&] { return stopAtCheck != 0 && ++checks >= stopAtCheck; },
                         [](unsigned) { FAIL() << "a trace never pauses"; }};
    Tracer<ScriptedExchange> tracer(
        hostName, "10.0.0.9",
        [&]() {
            run.ttlsPerHop.emplace_back();
            // Each exchange the tracer asks for gets a fresh inner deque, so ttlsPerHop[i] holds
            // the TTLs requested through the i-th exchange.
            return std::make_unique<ScriptedExchange>(script, run.ttlsPerHop.back());
        },
        io);
    run.result = tracer.Run();
    // Together with the throw on an exhausted script, this makes each test's script match the
    // tracer's request count exactly.
    EXPECT_TRUE(script.empty()) << "not every scripted outcome was used";
    return run;
}

const wxString kHeader = "Tracing route to target [10.0.0.9]\r\nover a maximum of 30 hops:\r\n\r\n";

TEST(Tracer, WritesEveryKindOfHopLine) {
    const TraceRun run = Trace({
        Outcome::Exceeded(1, "10.0.0.1"),
        Outcome::Exceeded(1, "10.0.0.1"),
        Outcome::Exceeded(0, "10.0.0.1"),
        Outcome::Exceeded(12, "10.1.0.1"),
        Outcome::TimedOut(),
        Outcome::Exceeded(14, "10.1.0.1", "router2"),
        Outcome::Exceeded(20, "10.2.0.1"),
        Outcome::Exceeded(21, "10.2.0.1"),
        Outcome::TimedOut(),
        Outcome::Error("Destination unreachable"),
        Outcome::TimedOut(),
        Outcome::Error("Invalid program id"),
        Outcome::Reply(30, "10.0.0.9"),
        Outcome::Reply(31, "10.0.0.9"),
        Outcome::Reply(30, "10.0.0.9", "target"),
    });
    EXPECT_EQ(run.text, kHeader +
                            " 1    1 ms    1 ms    0 ms  10.0.0.1\r\n"
                            " 2   12 ms    *      14 ms  router2 [10.1.0.1]\r\n"
                            " 3   20 ms   21 ms     *      Request timed out\r\n"
                            " 4                          Destination unreachable\r\n"
                            " 5    *       *       *     Invalid program id\r\n"
                            " 6   30 ms   31 ms   30 ms  target [10.0.0.9]\r\n"
                            "Trace complete");
    EXPECT_TRUE(run.result);
    // The TTLs show hop 4 sent one request and hop 5 two, so an error answer ends its hop before
    // three requests are made.
    ASSERT_GE(run.ttlsPerHop.size(), 5u);
    EXPECT_EQ(run.ttlsPerHop[0], (std::deque<int>{1, 1, 1}));
    EXPECT_EQ(run.ttlsPerHop[3], (std::deque<int>{4}));
    EXPECT_EQ(run.ttlsPerHop[4], (std::deque<int>{5, 5}));
}

TEST(Tracer, HeaderWithoutANameShowsTheAddressAlone) {
    const TraceRun run = Trace({Outcome::Reply(0), Outcome::Reply(0), Outcome::Reply(0)}, "");
    EXPECT_EQ(run.text,
              "Tracing route to 10.0.0.9\r\nover a maximum of 30 hops:\r\n\r\n"
              " 1    0 ms    0 ms    0 ms  10.0.0.9\r\nTrace complete");
}

TEST(Tracer, OnlyTheThirdAnswerCanEndTheTrace) {
    // The target answers the first hop twice, but its third request timed out, so the trace goes
    // on to hop 2 for three more requests.
    const TraceRun run = Trace({Outcome::Reply(5), Outcome::Reply(6), Outcome::TimedOut(),
                                Outcome::Reply(5), Outcome::Reply(5), Outcome::Reply(5)});
    EXPECT_EQ(run.text, kHeader +
                            " 1    5 ms    6 ms     *      Request timed out\r\n"
                            " 2    5 ms    5 ms    5 ms  10.0.0.9\r\nTrace complete");
}

TEST(Tracer, ThirdRequestErrorShowsItsText) {
    const TraceRun run =
        Trace({Outcome::TimedOut(), Outcome::TimedOut(), Outcome::Error("Socket error 101"),
               Outcome::Reply(2), Outcome::Reply(2), Outcome::Reply(2)});
    EXPECT_EQ(run.text, kHeader +
                            " 1    *       *        *     Socket error 101\r\n"
                            " 2    2 ms    2 ms    2 ms  10.0.0.9\r\nTrace complete");
}

TEST(Tracer, RouteLongerThanThirtyHopsEndsAfterHopThirty) {
    std::deque<Outcome> script;
    for (int hop = 1; hop <= 30; ++hop) {
        for (int request = 0; request < 3; ++request) {
            script.push_back(Outcome::Exceeded(1234, "10.0.0.1"));
        }
    }
    const TraceRun run = Trace(script);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.text.EndsWith("30 1234 ms 1234 ms 1234 ms  10.0.0.1\r\nTrace complete"));
    // There are three header lines plus one per hop, giving 3 + 30 = 33 line ends, since "Trace
    // complete" has none.
    EXPECT_EQ(run.text.Freq('\n'), 3 + 30);
}

// name becomes the test name suffix; script holds exactly the outcomes consumed before the stop.
struct StopCase {
    const char* name;
    int stopAtCheck;
    std::deque<Outcome> script;
    wxString hopLines;
};

class TraceStops : public testing::TestWithParam<StopCase> {};

TEST_P(TraceStops, WriteNoPartialHop) {
    const StopCase& c = GetParam();
    const TraceRun run = Trace(c.script, "target", c.stopAtCheck);
    // A hop in progress at the stop is dropped entirely, and the text gains one more line break
    // before "Trace aborted".
    EXPECT_EQ(run.text, kHeader + c.hopLines + "\r\nTrace aborted");
    EXPECT_FALSE(run.result);
}

// Checks come before a hop and before its second and third request.
INSTANTIATE_TEST_SUITE_P(
    Points, TraceStops,
    testing::Values(StopCase{"BeforeTheFirstHop", 1, {}, ""},
                    StopCase{"BeforeTheSecondRequest", 2, {Outcome::Reply(1)}, ""},
                    StopCase{
                        "BeforeTheThirdRequest", 3, {Outcome::Reply(1), Outcome::Reply(1)}, ""},
                    StopCase{"BeforeTheNextHop",
                             4,
                             {Outcome::Exceeded(1, "10.0.0.1"), Outcome::Exceeded(1, "10.0.0.1"),
                              Outcome::Exceeded(1, "10.0.0.1")},
                             " 1    1 ms    1 ms    1 ms  10.0.0.1\r\n"}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
