#ifndef KESTRIX_NET_ICMP_ICMPHELPERCHANNEL_H
#define KESTRIX_NET_ICMP_ICMPHELPERCHANNEL_H

#include "IcmpHelperProtocol.h"

#include <sys/types.h>

#include <mutex>
#include <string>

// The process's connection to kestrix-icmp-helper, which makes the raw
// socket calls of an echo exchange when this process may not. Exchanges may
// come from any thread; they take turns.
class IcmpHelperChannel {
public:
    static IcmpHelperChannel& Process();

    // <directory of the running binary>/../libexec/kestrix/kestrix-icmp-helper;
    // never taken from PATH or the environment.
    static std::string HelperPath();

    // Starts the program at `path` with its end of a new SEQPACKET socket
    // pair on IcmpHelperProtocol::kChannelDescriptor, /dev/null as input and
    // output, the standard error of this process, no other descriptor and an
    // empty environment. Returns 0 or the error that kept it from starting.
    static int Spawn(const std::string& path, pid_t* pid, int* channel);

    // From Start() to Stop() every exchange goes through the helper, also
    // when it failed to start: then each one reports the error it failed with.
    // The helper ends with the thread that starts it, so start it from one
    // that outlives its use, such as the main thread.
    void Start(const std::string& path);
    void Stop();
    bool InUse() const;

    // Returns 0 once `outcome` holds the helper's well-formed answer, else
    // the error that made the helper unusable; that error then stays.
    int Exchange(const IcmpHelperProtocol::Request& request, EchoOutcome* outcome);

private:
    IcmpHelperChannel() = default;
    int Broken(int error);

    mutable std::mutex mutex;
    bool inUse = false;
    int channel = -1;
    pid_t helper = -1;
    int brokenError = 0;
};

#endif
