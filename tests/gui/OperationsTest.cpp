/*
 * Runs Lookup, Ping and Trace end to end from the dialog's buttons on a private network and checks
 * their whole text output. SetUp skips each test unless KX_SILENT_ADDR names the silent peer, an
 * address that answers nothing. ExpectPingOutput splits ping output at its statistics block and
 * checks that the counts and times there agree with the reply lines above it.
 */
#include "DialogFixture.h"

#include <gtest/gtest.h>
#include <wx/regex.h>
#include <wx/tokenzr.h>

#include <cstdlib>

namespace {

// Runs inside tests/netns/private-net.sh --silent-peer: real raw sockets on a
// loopback of the test's own, names from its own hosts file.
class OperationsTest : public DialogFixture {
protected:
    void SetUp() override {
        const char* silent = std::getenv("KX_SILENT_ADDR");
        if (silent == nullptr) {
            GTEST_SKIP() << "needs the private network of tests/netns/private-net.sh --silent-peer";
        }
        silentAddress = silent;
        // The dialog is built only after the check, so a skipped test creates no window.
        DialogFixture::SetUp();
    }

    void Start(int id) {
        Click(dialog, id);
        // Every operation leaves only Stop enabled from the moment it starts.
        EXPECT_EQ(ButtonStates(), kRunning);
    }

    wxString Results() const { return Text(kResults)->GetValue(); }

    wxString silentAddress;
};

// Checks a whole ping output: every reply line well-formed, then statistics
// that agree with those lines. Returns the number of replies.
int ExpectPingOutput(const wxString& text, const wxString& address) {
    // The leading CR LF is the blank line between the last reply and the statistics.
    const wxString statistics = "\r\nPing statistics for " + address + ":\r\n";
    const int split = text.Find(statistics);
    EXPECT_NE(split, wxNOT_FOUND) << text;
    if (split == wxNOT_FOUND) {
        return -1;
    }
    wxRegEx reply("^Reply from " + address + ": bytes=32 time=([0-9]+)ms TTL=64$");
    unsigned minimum = 0, maximum = 0, total = 0;
    int replies = 0;
    // Splitting on LF leaves each line's CR in place, which the next checks require and strip;
    // empty pieces come from the final line break or from having no replies at all.
    for (const wxString& line : wxSplit(text.Left(split), '\n')) {
        if (line.empty()) {
            continue;
        }
        EXPECT_TRUE(line.EndsWith("\r")) << line;
        EXPECT_TRUE(reply.Matches(line.BeforeLast('\r'))) << line;
        unsigned long time = 0;
        reply.GetMatch(line.BeforeLast('\r'), 1).ToULong(&time);
        // The first reply seeds the minimum, so the starting zero does not stick: times 3, 1, 2
        // give minimum 1, maximum 3, total 6 and average 2.
        minimum = replies == 0 ? time : std::min<unsigned>(minimum, time);
        maximum = std::max<unsigned>(maximum, time);
        total += time;
        ++replies;
    }
    // Loss must be zero; the average is integer division, and two spaces follow "Maximum =" and
    // "Average =" as the output writes them.
    EXPECT_EQ(text.Mid(split),
              statistics + wxString::Format(
                               "    Packets: Sent = %d, Received = %d, Lost = 0 (0%% loss),\r\n"
                               "Approximate round trip times in milli-seconds:\r\n"
                               "    Minimum = %ums, Maximum =  %ums, Average =  %ums",
                               replies, replies, minimum, maximum, replies ? total / replies : 0));
    return replies;
}

TEST_F(OperationsTest, LookupThenPingThenTraceFromTheButtons) {
    LookUp("127.0.0.1");
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    EXPECT_EQ(Text(kNameField)->GetValue(), "localhost");

    Start(MainDialog::kPingId);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 20000));
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    // A ping left to finish gives 10 replies.
    EXPECT_EQ(ExpectPingOutput(Results(), "127.0.0.1"), 10);

    Start(MainDialog::kTraceId);
    EXPECT_EQ(Results(), "") << "Trace empties the results first";
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 20000));
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    wxRegEx trace(
        "^Tracing route to localhost \\[127\\.0\\.0\\.1\\]\r\n"
        "over a maximum of 30 hops:\r\n\r\n"
        " 1 +[0-9]+ ms +[0-9]+ ms +[0-9]+ ms  localhost \\[127\\.0\\.0\\.1\\]\r\n"
        "Trace complete$",
        wxRE_ADVANCED);
    EXPECT_TRUE(trace.Matches(Results())) << Results();
}

TEST_F(OperationsTest, StopDuringPingWritesTheStatisticsAndKeepsTheHost) {
    LookUp("127.0.0.1");
    Start(MainDialog::kPingId);
    // 1500 ms lets one to three replies arrive before Stop, the range checked below.
    Pump(1500);
    Click(dialog, MainDialog::kStopId);
    EXPECT_EQ(ButtonStates(), kStopping);
    // A stop during the pause takes effect within one 200 ms slice.
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 2000));
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    const int replies = ExpectPingOutput(Results(), "127.0.0.1");
    EXPECT_GE(replies, 1);
    EXPECT_LE(replies, 3);
}

TEST_F(OperationsTest, StopDuringTraceWritesNoPartialHop) {
    LookUp(silentAddress);
    // No name resolves for the silent address, so the name field stays empty.
    EXPECT_EQ(Text(kNameField)->GetValue(), "");
    Start(MainDialog::kTraceId);
    Pump(1500);
    Click(dialog, MainDialog::kStopId);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 3000));
    EXPECT_EQ(ButtonStates(), kIdleResolved);
    // Stopped while waiting on the first hop, the trace writes its header, an empty line in place
    // of the hop, then Trace aborted.
    EXPECT_EQ(Results(), "Tracing route to " + silentAddress +
                             "\r\nover a maximum of 30 hops:\r\n\r\n\r\nTrace aborted");
}

TEST_F(OperationsTest, PingOfASilentHostTimesOutAndNamesIt) {
    LookUp(silentAddress);
    Start(MainDialog::kPingId);
    // Waits long enough for at least one request to time out, which the first line must show.
    Pump(2500);
    Click(dialog, MainDialog::kStopId);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 3000));
    const wxString text = Results();
    EXPECT_TRUE(text.StartsWith("Request timed out\r\n")) << text;
    EXPECT_TRUE(text.Contains("\r\nPing statistics for " + silentAddress + ":\r\n")) << text;
    // No reply ever came, so the loss is 100%.
    EXPECT_TRUE(text.Contains("(100% loss)")) << text;
}

}  // namespace
