/*
 * Runs host parsing, ping and trace on the test network under faults: odd host text, a foreign
 * echo flood, a process without the raw-socket right, and a stale reply. Recording gathers each
 * operation's text into one string, which Lines splits so each test can check it line by line
 * against regular expressions built with Literal around addresses taken from Net. Each flood test
 * starts ForeignTraffic, confirms with ForeignRepliesArrive that its replies reach this process,
 * and only then runs, requiring afterwards that the flood can still be stopped. The raw-socket
 * test runs its work in a forked child and compares the child's whole output.
 */
#include "../netns/ForeignTraffic.h"
#include "../netns/NetnsTool.h"
#include "EchoExchange.h"
#include "HostRecord.h"
#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "OperationIo.h"
#include "OutputLines.h"
#include "Pinger.h"
#include "Platform.h"
#include "RawSocketRight.h"
#include "Tracer.h"

#include <gtest/gtest.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Odd input, a busy and a hostile network and a missing right, on the test
// network of tests/netns/run-in-net.sh (see tests/netns/topology.sh).

namespace {

// Appends each piece of output to output as UTF-8; output is captured by reference and must
// outlive the returned value, and the other two callbacks always answer false and do nothing.
OperationIo Recording(std::string& output) {
    return {[&output](const wxString& piece) { output += piece.utf8_string(); },
            [] { return false; }, [](unsigned) {}};
}

class Fault : public OnTestNetwork {};

// One row of the odd-input table: the text given to HostRecord, whether it yields addresses, and
// the host name and first address text expected.
struct HostInput {
    std::string label;
    std::string text;
    bool found;
    std::string name;
    std::string address;
};

// Where HostRecord leaves the answer to the resolver, these are glibc's
// answers from the client's hosts file.
std::vector<HostInput> HostInputs() {
    // 300 labels: "a" followed by 299 times ".a", 599 characters in all.
    const std::string target = Net("KX_TARGET_ADDR");
    std::string labels = "a";
    for (int i = 1; i < 300; ++i) {
        labels += ".a";
    }
    // Numeric forms are read part by part: 0x7f gives 127 and 010 gives 8, and with no hosts entry
    // for them the name stays empty.
    return {
        {"empty", "", false, "", ""},
        {"10,000 characters", std::string(10000, 'x'), false, "", ""},
        {"printf directives", "%s%n%x", false, "", ""},
        {"Latin letter with accent", "hôte", false, "", ""},
        {"CJK characters", "目标", false, "", ""},
        {"tab", "a\tb", false, "", ""},
        {"line feed", "a\nb", false, "", ""},
        {"leading blank before a name", " target", false, "", ""},
        {"trailing blank after a name", "target ", false, "", ""},
        {"leading blank before an address", " " + target, false, "", ""},
        {"trailing blank after an address", target + " ", true, "target", target},
        {"digit then letters", "1abc", false, "", ""},
        {"limited broadcast", "255.255.255.255", false, "", ""},
        {"hexadecimal part", "0x7f.0.0.1", true, "", "127.0.0.1"},
        {"octal part", "010.0.0.1", true, "", "8.0.0.1"},
        {"300 labels", labels, false, "", ""},
    };
}

TEST_F(Fault, OddHostInputIsAnsweredAsTyped) {
    for (const HostInput& input : HostInputs()) {
        SCOPED_TRACE(input.label);
        const HostRecord record(wxString::FromUTF8(input.text));
        EXPECT_EQ(record.HasAddresses(), input.found);
        EXPECT_EQ(record.HostName().utf8_string(), input.name);
        EXPECT_EQ(record.FirstAddressText().utf8_string(), input.address);
    }
}

// Whether the flood's replies reach our sockets: an exchange with the silent
// address then reads one of them.
bool ForeignRepliesArrive(const HostRecord& silent) {
    EchoExchange exchange(silent);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The silent address gives no answers of its own, so an exchange that fails with this
        // error has read another program's echo reply; three tries allow for waits in which no
        // flood reply lands.
        if (!exchange.Exchange(30) && exchange.ErrorText() == "Invalid program id") {
            return true;
        }
    }
    return false;
}

TEST_F(Fault, PingDuringAForeignFloodCountsOnlyItsOwnReplies) {
    const HostRecord target("target");
    const HostRecord silent(wxString::FromUTF8(Net("KX_SILENT_ADDR")));
    ForeignTraffic flood(ForeignTraffic::Kind::EchoFlood, target.FirstAddress());
    // Both checks must pass before pinging, so a passing test shows that the flood really competed
    // for the socket's reads.
    ASSERT_TRUE(flood.Started());
    ASSERT_TRUE(ForeignRepliesArrive(silent));

    EchoExchange exchange(target);
    std::string output;
    OperationIo io = Recording(output);
    // Waits between requests are cut to a tenth, so the ten requests finish while the flood still
    // runs; a failing Stop below is reported as the ping outlasting it.
    io.sleepMs = [](unsigned milliseconds) { Platform::SleepMs(milliseconds / 10); };
    const int64_t start = MonotonicClock::NowNs();
    Pinger<EchoExchange>(exchange, target.FirstAddressText(), io).Run();
    const uint32_t elapsed = MonotonicClock::ElapsedMs(start, MonotonicClock::NowNs());
    EXPECT_TRUE(flood.Stop()) << "the ping outlasted the flood";
    EXPECT_LT(elapsed, 30000u);

    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 15u) << output;
    const std::regex reply("Reply from " + Literal(Net("KX_TARGET_ADDR")) +
                           R"(: bytes=32 time=\d+ms TTL=61)");
    // A line that is neither a matching reply nor a timeout fails, so a foreign reply can never
    // pass as one of ours.
    int received = 0;
    for (int i = 0; i < 10; ++i) {
        if (std::regex_match(lines[i], reply)) {
            ++received;
        } else {
            EXPECT_EQ(lines[i], "Request timed out");
        }
    }
    EXPECT_EQ(lines[11], "Ping statistics for " + Net("KX_TARGET_ADDR") + ":");
    // Loss is ten percent per lost request: 7 received gives Lost = 3 (30% loss).
    EXPECT_EQ(lines[12], "    Packets: Sent = 10, Received = " + std::to_string(received) +
                             ", Lost = " + std::to_string(10 - received) + " (" +
                             std::to_string((10 - received) * 10) + "% loss),");
}

TEST_F(Fault, TraceDuringAForeignFloodCompletes) {
    const HostRecord target("target");
    const HostRecord silent(wxString::FromUTF8(Net("KX_SILENT_ADDR")));
    ForeignTraffic flood(ForeignTraffic::Kind::EchoFlood, target.FirstAddress());
    ASSERT_TRUE(flood.Started());
    ASSERT_TRUE(ForeignRepliesArrive(silent));

    std::string output;
    const OperationIo io = Recording(output);
    EchoSequence sequence;
    Tracer<EchoExchange> tracer(
        target.HostName(), target.FirstAddressText(),
        [&target, &sequence] { return std::make_unique<EchoExchange>(target, sequence); }, io);
    const int64_t start = MonotonicClock::NowNs();
    EXPECT_TRUE(tracer.Run());
    const uint32_t elapsed = MonotonicClock::ElapsedMs(start, MonotonicClock::NowNs());
    EXPECT_TRUE(flood.Stop()) << "the trace outlasted the flood";
    EXPECT_LT(elapsed, 30000u);

    // A foreign reply read first ends a hop with an error, so the trace may
    // pass the target; every hop still answers from where it is on the path.
    const std::vector<std::string> lines = Lines(output);
    ASSERT_GE(lines.size(), 5u) << output;
    EXPECT_EQ(lines[0], "Tracing route to target [" + Net("KX_TARGET_ADDR") + "]");
    EXPECT_EQ(lines.back(), "Trace complete");
    const std::string times = R"(( +\d+ ms){3})";
    const std::string foreign = R"(( +\d+ ms){0,2}( +\*){0,2} +Invalid program id)";
    const std::string named = R"(  target \[)" + Literal(Net("KX_TARGET_ADDR")) + R"(\])";
    const std::string answered[] = {
        R"(  r1 \[)" + Literal(Net("KX_R1_ADDR")) + R"(\])",
        "  " + Literal(Net("KX_R2_ADDR")),
        R"(  r3 \[)" + Literal(Net("KX_R3_ADDR")) + R"(\])",
    };
    // Four lines are not hops: the two heading lines, the blank after them and the closing line;
    // hop h sits at index h + 2, so a trace of 5 hops has 9 lines.
    const size_t hops = lines.size() - 4;
    ASSERT_LE(hops, 30u) << output;
    for (size_t hop = 1; hop <= hops; ++hop) {
        const std::string& line = lines[hop + 2];
        // Hop numbers are right-aligned in two columns, as " 7" and "12".
        const std::string number = (hop < 10 ? " " : "") + std::to_string(hop);
        // Hops 1 to 3 must answer as r1, the unnamed r2 and r3; every later hop as the named
        // target.
        const std::string by = hop <= 3 ? answered[hop - 1] : named;
        // Either the hop ended on a foreign reply, with at most two times and two stars before the
        // error, or it holds three times and the expected answerer.
        EXPECT_TRUE(std::regex_match(line, std::regex(number + foreign)) ||
                    std::regex_match(line, std::regex(number + times + by)))
            << line;
    }
    // A trace that stopped before 30 hops must have stopped at the target; one that used all 30
    // hops is not checked for where it ended.
    if (hops < 30) {
        EXPECT_TRUE(std::regex_search(lines[hops + 2], std::regex(named + "$"))) << output;
    }
}

// Ping and Trace in a child process whose capabilities lack CAP_NET_RAW;
// their output, empty when the right could not be dropped.
std::string RunWithoutRawSockets(const HostRecord& host) {
    int pipes[2];
    // Without a pipe the empty string is returned, the same as for a child that could not drop the
    // right.
    if (pipe(pipes) != 0) {
        return "";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        // The child exits with status 1 without writing, so the parent reads empty output and its
        // exit-status check fails.
        if (!DropRawSocketRight()) {
            _exit(1);
        }
        std::string output;
        const OperationIo io = Recording(output);
        EchoExchange exchange(host);
        Pinger<EchoExchange>(exchange, host.FirstAddressText(), io).Run();
        // A line feed separates the ping's text from the trace's, as the expected string in the
        // test below has it.
        output += "\n";
        EchoSequence sequence;
        Tracer<EchoExchange>(
            host.HostName(), host.FirstAddressText(),
            [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); }, io)
            .Run();
        const bool written =
            write(pipes[1], output.data(), output.size()) == static_cast<ssize_t>(output.size());
        // _exit leaves without running exit handlers or flushing stdio buffers copied by fork; the
        // status is 0 only when every byte was written in one call.
        _exit(written ? 0 : 1);
    }
    // Closing the write end here lets read see end of file once the child exits.
    close(pipes[1]);
    std::string output;
    char buffer[4096];
    // Reads until end of file or an error, gathering the child's whole output.
    for (ssize_t length; (length = read(pipes[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<size_t>(length));
    }
    close(pipes[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    // A child that could not drop the right or did not write all its output fails here as well as
    // in the caller's comparison.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return output;
}

TEST_F(Fault, WithoutTheRawSocketRightEveryRequestIsASocketError) {
    const HostRecord target("target");
    const std::string address = Net("KX_TARGET_ADDR");
    // Each of the ten requests fails the same way, so no reply or timeout lines appear.
    std::string expected;
    for (int request = 0; request < 10; ++request) {
        expected += "Socket error 1\r\n";
    }
    expected += "\r\nPing statistics for " + address +
                ":\r\n"
                "    Packets: Sent = 10, Received = 0, Lost = 10 (100% loss),\r\n"
                "Approximate round trip times in milli-seconds:\r\n"
                "    Minimum = 0ms, Maximum =  0ms, Average =  0ms\n"
                "Tracing route to target [" +
                address + "]\r\nover a maximum of 30 hops:\r\n\r\n";
    char line[64];
    // All 30 hops are tried because none reaches the target; the hop number fills two columns and
    // blank space stands where the times and an answerer would be.
    for (int hop = 1; hop <= 30; ++hop) {
        std::snprintf(line, sizeof line, "%2d                          Socket error 1\r\n", hop);
        expected += line;
    }
    expected += "Trace complete";
    EXPECT_EQ(RunWithoutRawSockets(target), expected);
}

// A late reply to an earlier request of ours, there for each request 50 ms
// before its own reply, is passed over: each exchange takes its own reply.
TEST_F(Fault, StaleReplyIsPassedOver) {
    // Reading "ready" first ensures the responder is listening before the first request goes out.
    NetnsTool responder = StartResponder("stale-then-echo", 2);
    ASSERT_EQ(responder.ReadLine(), "ready");
    const HostRecord tun(wxString::FromUTF8(Net("KX_TUN_ADDR")));
    EchoExchange exchange(tun);
    for (int sequence = 0; sequence < 2; ++sequence) {
        SCOPED_TRACE(sequence);
        EXPECT_TRUE(exchange.Exchange(30)) << exchange.ErrorText().utf8_string();
        EXPECT_TRUE(exchange.ReachedDestination());
        // At least 50 because the stale reply comes 50 ms ahead of the real one, so an exchange
        // that took the stale reply would show less.
        EXPECT_GE(exchange.roundTripMs, 50u);
        EXPECT_EQ(exchange.ReplyAddressText().utf8_string(), Net("KX_TUN_ADDR"));
        // The responder reports each request it saw, in order, as RequestHex of its sequence.
        EXPECT_EQ(responder.ReadLine(), "request " + RequestHex(sequence));
    }
    EXPECT_EQ(responder.Finish(), 0);
}

}  // namespace
