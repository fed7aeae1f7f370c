#include "MonotonicClock.h"

#include <windows.h>

namespace {

// Split so that counts of a long-running machine never overflow.
int64_t CounterToNs(int64_t counter, int64_t frequency) {
    return counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency;
}

}  // namespace

int64_t MonotonicClock::NowNs() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return CounterToNs(counter.QuadPart, frequency.QuadPart);
}

// FromWallClockNs places the kernel's arrival stamps, which Windows does not
// give a raw socket's datagrams.
