/*
 * Decides once at start-up whether echo requests need the helper, and wraps getpid and nanosleep.
 */
#include "Platform.h"

#include "IcmpHelperChannel.h"
#include "RawIcmpSocket.h"

#include <unistd.h>
#include <cerrno>
#include <ctime>

// Root, or a capability given to this binary by its user, needs no helper.
void Platform::StartSockets() {
    // The probe socket closes when it leaves scope; it only tests the privilege.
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
    // An interrupted sleep resumes with the time left, not the full amount.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
