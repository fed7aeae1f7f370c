#include "MonotonicClock.h"

#include <ctime>

int64_t MonotonicClock::NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t MonotonicClock::ElapsedMs(int64_t startNs, int64_t endNs) {
    return endNs <= startNs ? 0 : static_cast<uint32_t>((endNs - startNs) / 1000000);
}
