#include "MonotonicClock.h"

#include <cstdint>
#include <ctime>

namespace {

int64_t Read(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int64_t MonotonicClock::NowNs() { return Read(CLOCK_MONOTONIC); }

// The wall clock is read between two monotonic readings: a thread put off
// the processor between the readings would otherwise misplace the stamp by
// as long as it waited. The tightest of a few tries bounds that, and the
// earlier reading of it never places the arrival late.
int64_t MonotonicClock::FromWallClockNs(int64_t wallNs) {
    constexpr int kTries = 4;
    constexpr int64_t kTightNs = 20000;
    int64_t tightest = INT64_MAX;
    int64_t monotonicAtWall = 0;
    int64_t wallNow = 0;
    for (int attempt = 0; attempt < kTries && tightest > kTightNs; ++attempt) {
        const int64_t before = Read(CLOCK_MONOTONIC);
        const int64_t wall = Read(CLOCK_REALTIME);
        const int64_t width = Read(CLOCK_MONOTONIC) - before;
        if (width < tightest) {
            tightest = width;
            monotonicAtWall = before;
            wallNow = wall;
        }
    }
    const int64_t age = wallNow - wallNs;
    return age > 0 ? monotonicAtWall - age : monotonicAtWall;
}
