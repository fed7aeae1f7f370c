#include "MonotonicClock.h"

#include <ctime>

namespace {

int64_t Read(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int64_t MonotonicClock::NowNs() { return Read(CLOCK_MONOTONIC); }

int64_t MonotonicClock::FromWallClockNs(int64_t wallNs) {
    const int64_t monotonicNow = Read(CLOCK_MONOTONIC);
    const int64_t age = Read(CLOCK_REALTIME) - wallNs;
    return age > 0 ? monotonicNow - age : monotonicNow;
}
