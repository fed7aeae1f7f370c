#include "Platform.h"

#include "IcmpHelperChannel.h"
#include "RawIcmpSocket.h"

#include <unistd.h>
#include <cerrno>
#include <ctime>

// Root, or a capability given to this binary by its user, needs no helper.
void Platform::StartSockets() {
    RawIcmpSocket probe;
    if (probe.Open() == 0) {
        return;
    }
    IcmpHelperChannel::Process().Start(IcmpHelperChannel::HelperPath());
}

void Platform::CleanupSockets() { IcmpHelperChannel::Process().Stop(); }

uint32_t Platform::ProcessId() { return static_cast<uint32_t>(getpid()); }

void Platform::SleepMs(unsigned milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

Platform::ClockReading Platform::ReadClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return {static_cast<int64_t>(now.tv_sec), static_cast<int>(now.tv_nsec / 1000000L)};
}

uint32_t Platform::ElapsedMs(const ClockReading& start, const ClockReading& end) {
    return static_cast<uint32_t>(end.seconds - start.seconds) * 1000u +
           static_cast<uint32_t>(end.milliseconds) - static_cast<uint32_t>(start.milliseconds);
}

int Platform::SocketErrorFromErrno(int error) {
    return (error == EAGAIN || error == EWOULDBLOCK) ? kTimedOut : error;
}
