#include "PingStatistics.h"
#include "Pinger.h"
#include "ScriptedExchange.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs a ping over scripted outcomes; `stopAtCheck` is the number of the
// stop check (counting from 1) that first answers true, 0 for never.
struct PingRun {
    // text is all pieces joined together. pieces and sleeps keep each append and each requested
    // pause in order, and exchanges is the number of ttls entries.
    wxString text;
    std::vector<wxString> pieces;
    std::vector<unsigned> sleeps;
    int exchanges = 0;
    bool result = false;
};

// The script is taken by value, so each call consumes its own copy. Because of the &&, checks is
// counted only when a stop is set: with stopAtCheck 3, checks 1 and 2 return false and every check
// from 3 on returns true.
PingRun Ping(std::deque<Outcome> script, int stopAtCheck = 0) {
    PingRun run;
    int checks = 0;
    const OperationIo io{[&](const wxString& piece) {
                             run.pieces.push_back(piece);
                             run.text += piece;
                         },
                         [&] { return stopAtCheck != 0 && ++checks >= stopAtCheck; },
                         [&](unsigned ms) { run.sleeps.push_back(ms); }};
    std::deque<int> ttls;
    // ttls is read back by size as the exchange count, and each of its entries is expected to be
    // 30.
    ScriptedExchange exchange(script, ttls);
    run.result = Pinger<ScriptedExchange>(exchange, "10.0.0.9", io).Run();
    run.exchanges = static_cast<int>(ttls.size());
    for (int ttl : ttls) {
        EXPECT_EQ(ttl, 30);
    }
    return run;
}

// Defaults to the pinged address and TTL 61, in the form Pinger writes for a reply.
wxString ReplyLine(uint32_t ms, const wxString& from = "10.0.0.9", int ttl = 61) {
    return wxString::Format("Reply from %s: bytes=32 time=%dms TTL=%d\r\n", from, ms, ttl);
}

struct PingCase {
    const char* name;
    std::deque<Outcome> script;
    int stopAtCheck;
    wxString expected;
};

class PingTable : public testing::TestWithParam<PingCase> {};

// Every case must return true, stopped or not. Worked case: ThreeRepliesATimeOutThenStop stops at
// check 25 = 6·5 − 5, the check before request 5, so 4 requests are sent, with 3 received and 1
// lost (25 percent) and an average of (10 + 20 + 30) / 3 = 20. AverageDropsTheFraction gives 4 / 3
// = 1.
TEST_P(PingTable, WritesExactly) {
    const PingCase& c = GetParam();
    const PingRun run = Ping(c.script, c.stopAtCheck);
    EXPECT_EQ(run.text, c.expected);
    EXPECT_TRUE(run.result);
}

// Builds a script of count copies of one outcome.
std::deque<Outcome> Repeat(const Outcome& outcome, int count) {
    return std::deque<Outcome>(static_cast<size_t>(count), outcome);
}

// Joins count copies of line with nothing in between; the line carries its own CR LF.
wxString Lines(const wxString& line, int count) {
    wxString text;
    for (int i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

// Stop checks come before every request and before each of the five 200 ms
// slices of a pause: request n's check is number 6n - 5.
INSTANTIATE_TEST_SUITE_P(
    Runs, PingTable,
    testing::Values(
        PingCase{"TenReplies", Repeat(Outcome::Reply(5), 10), 0,
                 Lines(ReplyLine(5), 10) + PingStatistics("10.0.0.9", 10, 10, 0, 0, 5, 5, 5)},
        PingCase{"ThreeRepliesATimeOutThenStop",
                 {Outcome::Reply(10), Outcome::Reply(20), Outcome::Reply(30), Outcome::TimedOut()},
                 6 * 5 - 5,
                 ReplyLine(10) + ReplyLine(20) + ReplyLine(30) + "Request timed out\r\n" +
                     PingStatistics("10.0.0.9", 4, 3, 1, 25, 10, 30, 20)},
        PingCase{"TimeOutThenTwoReplies",
                 {Outcome::TimedOut(), Outcome::Reply(40), Outcome::Reply(50)},
                 6 * 4 - 5,
                 "Request timed out\r\n" + ReplyLine(40) + ReplyLine(50) +
                     PingStatistics("10.0.0.9", 3, 2, 1, 33, 40, 50, 45)},
        PingCase{
            "StopBeforeTheFirstRequest", {}, 1, PingStatistics("10.0.0.9", 0, 0, 0, 0, 0, 0, 0)},
        PingCase{"TenTimeOutsNameTheHost", Repeat(Outcome::TimedOut(), 10), 0,
                 Lines("Request timed out\r\n", 10) +
                     PingStatistics("10.0.0.9", 10, 0, 10, 100, 0, 0, 0)},
        PingCase{"AverageDropsTheFraction",
                 {Outcome::Reply(1), Outcome::Reply(1), Outcome::Reply(2)},
                 6 * 4 - 5,
                 ReplyLine(1) + ReplyLine(1) + ReplyLine(2) +
                     PingStatistics("10.0.0.9", 3, 3, 0, 0, 1, 2, 1)},
        PingCase{"MinimumFollowsALaterSmallerReply",
                 {Outcome::Reply(30), Outcome::Reply(10), Outcome::Reply(20)},
                 6 * 4 - 5,
                 ReplyLine(30) + ReplyLine(10) + ReplyLine(20) +
                     PingStatistics("10.0.0.9", 3, 3, 0, 0, 10, 30, 20)},
        PingCase{"TimeExceededCountsAsAReply",
                 {Outcome::Exceeded(7, "10.0.0.5", "", 250)},
                 6 * 2 - 5,
                 ReplyLine(7, "10.0.0.5", 250) + PingStatistics("10.0.0.5", 1, 1, 0, 0, 7, 7, 7)},
        PingCase{"ErrorsAreWrittenAndLost",
                 {Outcome::Error("Destination unreachable"),
                  Outcome{false, 0, 1, "Socket error 1", "", "", false, 0}},
                 6 * 3 - 5,
                 "Destination unreachable\r\nSocket error 1\r\n" +
                     PingStatistics("10.0.0.1", 2, 0, 2, 100, 0, 0, 0)},
        PingCase{"NoDatagramNamesThePingedHost",
                 {Outcome{false, 0, 1, "Socket error 1", "", "", false, 0}},
                 6 * 2 - 5,
                 "Socket error 1\r\n" + PingStatistics("10.0.0.9", 1, 0, 1, 100, 0, 0, 0)}),
    [](const testing::TestParamInfo<PingCase>& info) { return info.param.name; });

// A stop at check 15 ends the run after the second counted reply. The two foreign replies are
// exchanges too, giving 4 exchanges, yet the statistics show only 2 sent and 2 received, averaging
// (3 + 4) / 2 = 3.
TEST(Pinger, ForeignEchoReplyIsRetriedAtOnceAndNotCounted) {
    const PingRun run = Ping({Outcome::Reply(3), Outcome::Error("Invalid program id", "10.0.0.77"),
                              Outcome::Error("Invalid program id", "10.0.0.77"), Outcome::Reply(4)},
                             15);
    EXPECT_EQ(run.exchanges, 4);
    EXPECT_EQ(run.text,
              ReplyLine(3) + ReplyLine(4) + PingStatistics("10.0.0.9", 2, 2, 0, 0, 3, 4, 3));
    // One pause after each counted request, none after the foreign replies.
    EXPECT_EQ(run.sleeps.size(), 10u);
}

// Ten requests with five 200 ms slices in each of the nine gaps give 9 × 5 = 45 pauses, with none
// after the tenth request.
TEST(Pinger, PausesFiveSlicesBetweenRequestsAndNoneAfterTheLast) {
    const PingRun run = Ping(Repeat(Outcome::Reply(1), 10));
    EXPECT_EQ(run.sleeps, std::vector<unsigned>(45, 200u));
}

// Check 4 is the third check of the first pause, which covers checks 2 to 6. The slices after
// checks 2 and 3 run, giving 2 sleeps, and no second request is sent.
TEST(Pinger, StopDuringAPauseEndsItAtTheNextSlice) {
    const PingRun run = Ping(Repeat(Outcome::Reply(1), 10), 4);
    EXPECT_EQ(run.exchanges, 1);
    EXPECT_EQ(run.sleeps.size(), 2u);
}

TEST(Pinger, EveryLineIsAppendedOnItsOwn) {
    // Check 7 is the one before request 2, so the output is one reply and then the statistics in
    // four pieces, 5 pieces in all.
    const PingRun run = Ping({Outcome::Reply(1)}, 6 * 2 - 5);
    ASSERT_EQ(run.pieces.size(), 5u);
    EXPECT_EQ(run.pieces[0], ReplyLine(1));
    EXPECT_EQ(run.pieces[1], "\r\nPing statistics for 10.0.0.9:\r\n");
    EXPECT_TRUE(run.pieces[4].StartsWith("    Minimum"));
}

}  // namespace
