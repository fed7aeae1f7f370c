#include "Platform.h"

// The application starts Winsock in its start-up. The test programs share
// their mains with the Linux build, which has nothing to start: linked into
// them, this starts Winsock before main and cleans it up after.
namespace {

struct Winsock {
    Winsock() { Platform::StartSockets(); }
    ~Winsock() { Platform::CleanupSockets(); }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
} winsock;

}  // namespace
