#ifndef KESTRIX_NET_ICMP_MONOTONICCLOCK_H
#define KESTRIX_NET_ICMP_MONOTONICCLOCK_H

#include <cstdint>

// The one clock of the engine: monotonic, so a wall-clock step never makes
// a negative time, and read at full resolution, so a difference is exact
// before it is cut to milliseconds.
class MonotonicClock {
public:
    static int64_t NowNs();

    // An instant the kernel stamped on the wall clock, such as a datagram's
    // arrival, on this clock: both clocks read back to back give the offset.
    // Never later than now, whatever the wall clock did meanwhile.
    static int64_t FromWallClockNs(int64_t wallNs);

    // Whole milliseconds from `startNs` to `endNs`, the fraction dropped so
    // that a time is never shown longer than it was measured.
    static uint32_t ElapsedMs(int64_t startNs, int64_t endNs) {
        return endNs <= startNs ? 0 : static_cast<uint32_t>((endNs - startNs) / 1000000);
    }
};

#endif
