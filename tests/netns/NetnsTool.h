#ifndef KESTRIX_TESTS_NETNS_NETNSTOOL_H
#define KESTRIX_TESTS_NETNS_NETNSTOOL_H

#include "IcmpPacket.h"
#include "Platform.h"
#include "TestNetwork.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// A tool run in one of the test network's namespaces, its output read line
// by line. Every tool ends by itself within its --run-ms.
class NetnsTool {
public:
    NetnsTool(const std::string& ns, const std::string& commandLine)
        : output(popen(("exec ip netns exec " + ns + " " + commandLine).c_str(), "r")) {}
    ~NetnsTool() { Finish(); }
    NetnsTool(const NetnsTool&) = delete;
    NetnsTool& operator=(const NetnsTool&) = delete;

    // Without its line end; empty once the output has ended.
    std::string ReadLine() {
        char line[512];
        if (output == nullptr || std::fgets(line, sizeof line, output) == nullptr) {
            return "";
        }
        return std::string(line, std::strcspn(line, "\n"));
    }

    // The exit status once the tool has ended.
    int Finish() {
        if (output != nullptr) {
            const int status = pclose(output);
            output = nullptr;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exitCode;
    }

private:
    FILE* output;
    int exitCode = -1;
};

// Only the targets that run a tool are given its path.
#ifdef KESTRIX_RESPONDER_TOOL
// The TUN responder in the target namespace, answering `count` requests as
// `mode` says.
inline NetnsTool StartResponder(const std::string& mode, int count) {
    return NetnsTool(Net("KX_TARGET_NS"), std::string(KESTRIX_RESPONDER_TOOL) + " --device " +
                                              Net("KX_TUN_DEVICE") + " --mode " + mode +
                                              " --count " + std::to_string(count) +
                                              " --run-ms 5000");
}
#endif

#ifdef KESTRIX_DELAY_TOOL
// The queue delay on r2, holding `count` packets for `holdMs` each.
inline NetnsTool StartDelay(int holdMs, int count, int runMs) {
    return NetnsTool(Net("KX_R2_NS"),
                     std::string(KESTRIX_DELAY_TOOL) + " --queue " + Net("KX_DELAY_QUEUE") +
                         " --hold-ms " + std::to_string(holdMs) + " --count " +
                         std::to_string(count) + " --run-ms " + std::to_string(runMs));
}
#endif

// Our request with this sequence number as the responder prints it.
inline std::string RequestHex(int sequence) {
    uint8_t request[32];
    IcmpPacket::BuildRequest(request, sizeof request, sequence, Platform::ProcessId());
    std::string text;
    char digits[3];
    for (uint8_t byte : request) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

#endif
