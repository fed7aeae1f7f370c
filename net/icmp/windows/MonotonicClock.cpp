#include "MonotonicClock.h"

#include <windows.h>

namespace {

// Split so that counts of a long-running machine never overflow.
int64_t CounterToNs(int64_t counter, int64_t frequency) {
    return counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency;
}

// FILETIME counts 100 ns steps from 1601; the kernel's stamps elsewhere
// count nanoseconds from 1970.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;

int64_t WallClockNs() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks =
        (static_cast<int64_t>(now.dwHighDateTime) << 32) | static_cast<int64_t>(now.dwLowDateTime);
    return (ticks - kFileTimeUnixEpoch) * 100;
}

}  // namespace

int64_t MonotonicClock::NowNs() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return CounterToNs(counter.QuadPart, frequency.QuadPart);
}

int64_t MonotonicClock::FromWallClockNs(int64_t wallNs) {
    const int64_t monotonicNow = NowNs();
    const int64_t age = WallClockNs() - wallNs;
    return age > 0 ? monotonicNow - age : monotonicNow;
}
