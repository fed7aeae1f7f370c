#include "Platform.h"

#include <winsock2.h>

// Version 1.1 is all the engine asks of Winsock; what the start-up reports
// is not read, as a failed start shows in the first socket call's error.
void Platform::StartSockets() {
    WSADATA details;
    WSAStartup(MAKEWORD(1, 1), &details);
}

void Platform::CleanupSockets() { WSACleanup(); }

uint32_t Platform::ProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

void Platform::SleepMs(unsigned milliseconds) { Sleep(milliseconds); }
