#ifndef KESTRIX_NET_PLATFORM_H
#define KESTRIX_NET_PLATFORM_H

#include <cstdint>

// The few operating-system services the network engine needs, kept in one
// place so the rest of the engine stays portable and testable.
class Platform {
public:
    // Error code the engine reports for a receive that timed out; callers
    // compare against this value to tell a time-out from any other failure.
    static constexpr int kTimedOut = 10060;

    struct ClockReading {
        int64_t seconds;
        int milliseconds;
    };

    // Socket-library start-up and clean-up: Linux needs none, but the raw
    // socket helper process is started and stopped here when one is used.
    static void StartSockets();
    static void CleanupSockets();

    static uint32_t ProcessId();
    static void SleepMs(unsigned milliseconds);

    // A monotonic clock, so a wall-clock step can never make a negative time.
    static ClockReading ReadClock();
    static uint32_t ElapsedMs(const ClockReading& start, const ClockReading& end);

    // Maps an errno value to the engine's error codes: a time-out becomes
    // kTimedOut, everything else stays as the system reported it.
    static int SocketErrorFromErrno(int error);
};

#endif
