#ifndef KESTRIX_TESTS_NET_OPERATIONRECORDING_H
#define KESTRIX_TESTS_NET_OPERATIONRECORDING_H

#include "EchoExchange.h"
#include "EchoSequence.h"
#include "HostRecord.h"
#include "MonotonicClock.h"
#include "OperationIo.h"
#include "OutputLines.h"
#include "PingStatistics.h"
#include "Platform.h"
#include "Tracer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

// Ping and Trace output recorded as the dialog's worker appends it, and
// compared whole with what the test network should give; times are read
// back from the output and checked as numbers.

inline std::vector<int> Numbers(const std::string& text, const std::regex& pattern) {
    std::vector<int> numbers;
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end;
         ++match) {
        numbers.push_back(std::stoi((*match)[1]));
    }
    return numbers;
}

// An operation's output as it was appended, with the time of each append.
struct Recording {
    std::string text;
    std::vector<int64_t> appendedAt;
};

inline OperationIo Io(Recording& recording, std::function<bool()> stopRequested,
                      std::function<void(unsigned)> sleepMs) {
    return {[&recording](const wxString& piece) {
                recording.text += piece.utf8_string();
                recording.appendedAt.push_back(MonotonicClock::NowNs());
            },
            std::move(stopRequested), std::move(sleepMs)};
}

inline bool NeverStop() { return false; }

// A tenth of each pause, for runs that check nothing about pacing.
inline void ShortSleep(unsigned milliseconds) { Platform::SleepMs(milliseconds / 10); }

inline std::string ReplyLine(const std::string& from, int milliseconds) {
    return "Reply from " + from + ": bytes=32 time=" + std::to_string(milliseconds) +
           "ms TTL=61\r\n";
}

// Compares `text` with ten replies from `address` and their statistics, at
// the times the text shows; returns those times.
inline std::vector<int> ExpectTenReplies(const std::string& text, const std::string& address) {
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

// An expected line of a trace: exact `text`, or with `hop` set, a hop that
// answered all three requests from `text`, its times as the line shows them.
struct TraceLine {
    int hop;
    std::string text;
};

inline void ExpectTrace(const std::string& text, const std::vector<TraceLine>& expected) {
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

// A trace of `host` as the dialog's worker runs it; with
// `stopAfterATimedOutHop`, Stop comes once a hop has timed out.
struct TraceRun {
    Recording recording;
    bool completed;
    uint32_t elapsedMs;
};

inline TraceRun RunTrace(const HostRecord& host, bool stopAfterATimedOutHop) {
    TraceRun run{};
    Recording& recording = run.recording;
    const OperationIo io = Io(
        recording,
        [&recording, stopAfterATimedOutHop] {
            return stopAfterATimedOutHop &&
                   recording.text.find("Request timed out") != std::string::npos;
        },
        [](unsigned) { ADD_FAILURE() << "a trace never pauses"; });
    EchoSequence sequence;
    Tracer<EchoExchange> tracer(
        host.HostName(), host.FirstAddressText(),
        [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); }, io);
    const int64_t start = MonotonicClock::NowNs();
    run.completed = tracer.Run();
    run.elapsedMs = MonotonicClock::ElapsedMs(start, MonotonicClock::NowNs());
    return run;
}

#endif
