#include "../net/OperationRecording.h"
#include "../netns/TestNetwork.h"
#include "Pinger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Run by an ordinary user, whom Wine, like Windows for anyone but an
// administrator, refuses a raw socket with WSAEACCES: every request of Ping
// and Trace is that socket error, and both still end as they should.

namespace {

class WithoutRawSockets : public OnTestNetwork {};

TEST_F(WithoutRawSockets, EveryRequestIsSocketError10013) {
    const HostRecord target("target");
    const std::string address = Net("KX_TARGET_ADDR");
    ASSERT_EQ(target.FirstAddressText().utf8_string(), address);

    Recording ping;
    EchoExchange exchange(target);
    EXPECT_TRUE(
        Pinger<EchoExchange>(exchange, target.FirstAddressText(), Io(ping, NeverStop, ShortSleep))
            .Run());
    std::string expected;
    for (int request = 0; request < 10; ++request) {
        expected += "Socket error 10013\r\n";
    }
    EXPECT_EQ(ping.text, expected + PingStatistics(address, 10, 0, 10, 100, 0, 0, 0).utf8_string());

    const TraceRun trace = RunTrace(target, false);
    EXPECT_TRUE(trace.completed);
    expected = "Tracing route to target [" + address + "]\r\nover a maximum of 30 hops:\r\n\r\n";
    char line[64];
    for (int hop = 1; hop <= 30; ++hop) {
        std::snprintf(line, sizeof line, "%2d                          Socket error 10013\r\n",
                      hop);
        expected += line;
    }
    EXPECT_EQ(trace.recording.text, expected + "Trace complete");
}

}  // namespace
