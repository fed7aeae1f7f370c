#ifndef KESTRIX_NET_PLATFORM_H
#define KESTRIX_NET_PLATFORM_H

#include "SocketError.h"

#include <cstdint>

// The few operating-system services the network engine needs beyond the
// packet code, kept in one place so the rest of the engine stays portable
// and testable.
class Platform {
public:
    // Error code the engine reports for a request that no answer came to;
    // callers compare against this value to tell a time-out from any other
    // failure.
    static constexpr int kTimedOut = SocketError::kTimedOut;

    // Socket-library start-up and clean-up: Winsock's on Windows; Linux
    // needs none, but the raw socket helper process is started and stopped
    // here when one is used.
    static void StartSockets();
    static void CleanupSockets();

    static uint32_t ProcessId();
    static void SleepMs(unsigned milliseconds);
};

#endif
