/*
 * Starts a hundred Lookup, Ping and Trace operations in turn on the private network and stops each
 * one after a random short delay, unless it has ended already. Each round must end idle with a
 * resolved host, and with output that matches a whole run of that one operation. The fixed seed
 * gives the same delays on every run.
 */
#include "DialogFixture.h"

#include <gtest/gtest.h>
#include <wx/regex.h>

#include <cstdlib>
#include <random>

namespace {

// Operations started and stopped in quick succession: every run must end
// in a state of the button table with output that is wholly its own.
class StormTest : public DialogFixture {
protected:
    void SetUp() override {
        if (std::getenv("KX_SILENT_ADDR") == nullptr) {
            GTEST_SKIP() << "needs the private network of tests/netns/private-net.sh --silent-peer";
        }
        DialogFixture::SetUp();
    }

    void StopSoon(int maxDelayMs) {
        // Stop is pressed only while it is enabled, as a short run may already have ended.
        Pump(std::uniform_int_distribution<int>(0, maxDelayMs)(random));
        if (Button(kStop)->IsEnabled()) {
            Click(dialog, MainDialog::kStopId);
            EXPECT_EQ(ButtonStates(), "00000");
        }
        // A stop waits at most for one exchange with the loopback.
        ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 3000));
    }

    std::mt19937 random{20261216};
};

TEST_F(StormTest, StartAndStopAHundredTimes) {
    // Any number of replies, then statistics whose Received equals Sent through the back reference
    // \2; a ping stopped before its first reply still matches.
    const wxRegEx ping(
        "^(Reply from 127\\.0\\.0\\.1: bytes=32 time=[0-9]+ms TTL=64\r\n)*"
        "\r\nPing statistics for 127\\.0\\.0\\.1:\r\n"
        "    Packets: Sent = ([0-9]+), Received = \\2, Lost = 0 \\(0% loss\\),\r\n"
        "Approximate round trip times in milli-seconds:\r\n"
        "    Minimum = [0-9]+ms, Maximum =  [0-9]+ms, Average =  [0-9]+ms$",
        wxRE_ADVANCED);
    // A trace either aborts before its one hop or completes it; nothing in between is accepted.
    const wxRegEx trace(
        "^Tracing route to localhost \\[127\\.0\\.0\\.1\\]\r\n"
        "over a maximum of 30 hops:\r\n\r\n"
        "(\r\nTrace aborted|"
        " 1 +[0-9]+ ms +[0-9]+ ms +[0-9]+ ms  localhost \\[127\\.0\\.0\\.1\\]\r\nTrace complete)$",
        wxRE_ADVANCED);
    ASSERT_TRUE(ping.IsValid() && trace.IsValid());

    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        switch (round % 3) {
            case 0:
                Text(kHostInput)->ChangeValue("127.0.0.1");
                Click(dialog, MainDialog::kLookupId);
                // A lookup gets at most 5 ms before Stop, and its result must appear either way.
                StopSoon(5);
                EXPECT_EQ(Text(kNameField)->GetValue(), "localhost");
                EXPECT_EQ(Text(kAddressField)->GetValue(), "127.0.0.1");
                EXPECT_EQ(Text(kResults)->GetValue(), "");
                break;
            case 1:
                Click(dialog, MainDialog::kPingId);
                StopSoon(300);
                EXPECT_TRUE(ping.Matches(Text(kResults)->GetValue())) << Text(kResults)->GetValue();
                break;
            case 2:
                Click(dialog, MainDialog::kTraceId);
                StopSoon(20);
                EXPECT_TRUE(trace.Matches(Text(kResults)->GetValue()))
                    << Text(kResults)->GetValue();
                break;
        }
        // Ping and Trace in the following rounds rely on this resolved state.
        ASSERT_EQ(ButtonStates(), kIdleResolved);
    }
}

}  // namespace
