// kestrix-icmp-helper: sends ICMP echo requests for the one Kestrix window
// that started it, so that the GUI itself never holds a privilege.
//
// It is installed with CAP_NET_RAW as a permitted file capability. At
// start-up it opens its one raw socket with that right, then gives up every
// capability and confines itself to the few system calls of its service,
// all before it reads a request. It serves the SEQPACKET socket on
// descriptor 3: only requests carrying its parent's identifier, at most one
// every 2 ms, answered with no more of a datagram than the window shows. It
// ends when its parent goes away.

#include "EchoRound.h"
#include "IcmpHelperProtocol.h"
#include "IcmpPacket.h"
#include "MonotonicClock.h"
#include "RawIcmpSocket.h"

#include <netinet/in.h>
#include <seccomp.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

using IcmpHelperProtocol::kChannelDescriptor;
using IcmpHelperProtocol::Reply;
using IcmpHelperProtocol::Request;

const cap_value_t kNetRaw = CAP_NET_RAW;
// Queued datagrams dropped before a send at most; a flood may refill the
// queue faster, and the wait passes over whatever is left anyway.
constexpr int kDiscardLimit = 256;

// Writes with one system call the filter allows, and allocates nothing.
[[noreturn]] void Die(const char* what) {
    char message[256];
    const int length = std::snprintf(message, sizeof message, "kestrix-icmp-helper: %s: %s\n", what,
                                     std::strerror(errno));
    if (length > 0) {
        // Nothing is left to report a failed write to.
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, message, static_cast<size_t>(length));
    }
    _exit(1);
}

bool SetNetRawEffective(cap_flag_value_t value) {
    cap_t caps = cap_get_proc();
    if (caps == nullptr) {
        return false;
    }
    const bool done =
        cap_set_flag(caps, CAP_EFFECTIVE, 1, &kNetRaw, value) == 0 && cap_set_proc(caps) == 0;
    cap_free(caps);
    return done;
}

// Without CAP_NET_RAW in the permitted set raising it fails, and the open
// then reports EPERM, which is the error the user should see on every
// request.
int OpenRawSocket(RawIcmpSocket& socket) {
    SetNetRawEffective(CAP_SET);
    if (const int error = socket.Open()) {
        return error;
    }
    return socket.SetTimeouts(IcmpHelperProtocol::kTimeoutMs);
}

// Every set empty: the open socket is all the right the service needs.
void DropEveryCapability() {
    cap_t none = cap_init();
    if (none == nullptr || cap_set_proc(none) != 0) {
        Die("dropping capabilities");
    }
    cap_free(none);
    if (cap_reset_ambient() != 0) {
        Die("clearing ambient capabilities");
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Die("setting no_new_privs");
    }
}

void Allow(scmp_filter_ctx filter, int call, std::initializer_list<scmp_arg_cmp> arguments) {
    if (seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call,
                               static_cast<unsigned>(arguments.size()), arguments.begin()) != 0) {
        errno = EINVAL;
        Die("building the system-call filter");
    }
}

// Argument `index`, an int, equal to `value`; only its low 32 bits count,
// as the kernel reads no more of an int.
scmp_arg_cmp IntArgument(unsigned index, int value) {
    return {index, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, static_cast<uint32_t>(value)};
}

// Any other system call ends the process. `raw` is -1 when the socket
// could not be opened; then the service only ever reports that.
void Confine(int raw) {
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr) {
        errno = ENOMEM;
        Die("building the system-call filter");
    }
    const auto on = [](int descriptor) { return IntArgument(0, descriptor); };
    // recv() and send() are recvfrom() and sendto() underneath.
    for (const int descriptor : {kChannelDescriptor, raw}) {
        if (descriptor >= 0) {
            Allow(filter, SCMP_SYS(recvfrom), {on(descriptor)});
            Allow(filter, SCMP_SYS(sendto), {on(descriptor)});
        }
    }
    if (raw >= 0) {
        // The wait reads the arrival stamp along with the datagram.
        Allow(filter, SCMP_SYS(recvmsg), {on(raw)});
        Allow(filter, SCMP_SYS(setsockopt),
              {on(raw), IntArgument(1, IPPROTO_IP), IntArgument(2, IP_TTL)});
    }
    Allow(filter, SCMP_SYS(write), {on(STDERR_FILENO)});
    for (const int call : {SCMP_SYS(ppoll), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep),
                           SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall), SCMP_SYS(exit),
                           SCMP_SYS(exit_group)}) {
        Allow(filter, call, {});
    }
    if (const int error = seccomp_load(filter)) {
        errno = -error;
        Die("loading the system-call filter");
    }
    // Not released: giving its memory back could take calls the filter
    // now forbids, and it lives as long as the process anyway.
}

bool WellFormed(const Request& request) {
    return request.magic == IcmpHelperProtocol::kMagic &&
           request.command == IcmpHelperProtocol::kExchange && request.ttl >= 1 &&
           request.ttl <= 255 && request.length == IcmpHelperProtocol::kEchoRequestSize &&
           request.echoRequest[0] == IcmpPacket::kEchoRequest && request.echoRequest[1] == 0 &&
           IcmpPacket::Checksum(request.echoRequest, IcmpHelperProtocol::kEchoRequestSize) == 0;
}

// Its parent's, so the caller cannot choose whose answers it is handed.
bool CarriesIdentifier(const Request& request, uint16_t identifier) {
    uint16_t carried = 0;
    uint16_t sequence = 0;
    return IcmpPacket::ReadEchoFields(request.echoRequest, sizeof request.echoRequest, &carried,
                                      &sequence) &&
           carried == identifier;
}

// Holds the next send back to kRequestIntervalNs after the last.
void Pace(int64_t lastSentNs) {
    const int64_t nextNs = lastSentNs + IcmpHelperProtocol::kRequestIntervalNs;
    if (MonotonicClock::NowNs() >= nextNs) {
        return;
    }
    const timespec at{static_cast<time_t>(nextNs / 1000000000),
                      static_cast<long>(nextNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

EchoOutcome Failed(EchoOutcome::Step step, int error) {
    EchoOutcome outcome;
    outcome.failedStep = step;
    outcome.error = error;
    return outcome;
}

class Service {
public:
    Service(RawIcmpSocket& socket, int openError, uint16_t identifier)
        : socket(socket), openError(openError), identifier(identifier) {}

    EchoOutcome Serve(const Request& request) {
        if (!WellFormed(request)) {
            return Failed(EchoOutcome::kRefused, EINVAL);
        }
        if (!CarriesIdentifier(request, identifier)) {
            return Failed(EchoOutcome::kRefused, EACCES);
        }
        if (openError != 0) {
            return Failed(EchoOutcome::kOpen, openError);
        }
        if (const int error = socket.SetTtl(static_cast<int>(request.ttl))) {
            return Failed(EchoOutcome::kOptions, error);
        }
        socket.DiscardQueued(kDiscardLimit);
        Pace(lastSentNs);
        const EchoOutcome outcome = EchoRound::Run(
            socket, request.echoRequest, sizeof request.echoRequest, request.destination,
            IcmpHelperProtocol::kTimeoutMs, buffer, sizeof buffer);
        lastSentNs = outcome.sentNs;
        return outcome;
    }

private:
    RawIcmpSocket& socket;
    const int openError;
    const uint16_t identifier;
    int64_t lastSentNs = 0;
    uint8_t buffer[EchoRound::kReceiveCapacity];
};

// Message boundaries only hold on a SEQPACKET socket.
bool ChannelIsSeqpacket() {
    int type = 0;
    int domain = 0;
    socklen_t size = sizeof type;
    if (getsockopt(kChannelDescriptor, SOL_SOCKET, SO_TYPE, &type, &size) != 0) {
        return false;
    }
    size = sizeof domain;
    return getsockopt(kChannelDescriptor, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 &&
           type == SOCK_SEQPACKET && domain == AF_UNIX;
}

}  // namespace

int main() {
    // Ends with the parent even while a copy of its end of the channel
    // lives on in some other process.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        Die("setting the parent-death signal");
    }
    const uint16_t identifier = static_cast<uint16_t>(getppid() & 0xFFFF);
    if (!ChannelIsSeqpacket()) {
        std::fprintf(stderr,
                     "kestrix-icmp-helper: descriptor %d is not a SEQPACKET socket; "
                     "only Kestrix starts this program\n",
                     kChannelDescriptor);
        return 2;
    }
    RawIcmpSocket socket;
    const int openError = OpenRawSocket(socket);
    if (openError != 0) {
        socket.Close();
    }
    DropEveryCapability();
    Confine(socket.Descriptor());

    Service service(socket, openError, identifier);
    for (;;) {
        // One byte more than a request, so that a longer message shows.
        uint8_t message[sizeof(Request) + 1];
        const ssize_t size = recv(kChannelDescriptor, message, sizeof message, 0);
        if (size < 0 && errno == EINTR) {
            continue;
        }
        // The parent has closed its end, or sent an empty message: both end
        // the service.
        if (size == 0) {
            _exit(0);
        }
        if (size < 0) {
            Die("reading a request");
        }
        Request request{};
        EchoOutcome outcome = Failed(EchoOutcome::kRefused, EINVAL);
        if (static_cast<size_t>(size) == sizeof request) {
            std::memcpy(&request, message, sizeof request);
            outcome = service.Serve(request);
        }
        const Reply reply = IcmpHelperProtocol::Encode(outcome);
        if (send(kChannelDescriptor, &reply, sizeof reply, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof reply)) {
            _exit(0);
        }
    }
}
