// kestrix-icmp-helper: sends ICMP echo requests for the one Kestrix process
// that started it, so that the GUI itself never holds a privilege.
//
// It is installed with CAP_NET_RAW as a permitted file capability. Before
// reading anything it drops every other capability, keeps CAP_NET_RAW in the
// permitted set only, and raises it to effective just around socket(). It
// serves the SEQPACKET socket on descriptor 3 and sends nothing but
// well-formed echo requests; it ends when its parent goes away.

#include "IcmpHelperProtocol.h"
#include "IcmpPacket.h"
#include "Platform.h"
#include "TimedReceive.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using IcmpHelperProtocol::kChannelDescriptor;
using IcmpHelperProtocol::Reply;
using IcmpHelperProtocol::Request;

const cap_value_t kNetRaw = CAP_NET_RAW;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "kestrix-icmp-helper: %s: %s\n", what, std::strerror(errno));
    _exit(1);
}

// Leaves CAP_NET_RAW in the permitted set, if the file capability put it
// there, and nothing in any other set.
void DropPrivileges() {
    // Ends with the parent even while a copy of its end of the channel
    // lives on in some other process.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        Die("setting the parent-death signal");
    }
    cap_t current = cap_get_proc();
    cap_flag_value_t netRawPermitted = CAP_CLEAR;
    if (current == nullptr ||
        cap_get_flag(current, kNetRaw, CAP_PERMITTED, &netRawPermitted) != 0) {
        Die("reading capabilities");
    }
    cap_free(current);

    cap_t kept = cap_init();
    if (kept == nullptr ||
        (netRawPermitted == CAP_SET && cap_set_flag(kept, CAP_PERMITTED, 1, &kNetRaw, CAP_SET)) ||
        cap_set_proc(kept) != 0) {
        Die("dropping capabilities");
    }
    cap_free(kept);
    if (cap_reset_ambient() != 0) {
        Die("clearing ambient capabilities");
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Die("setting no_new_privs");
    }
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

// Without CAP_NET_RAW in the permitted set raising it fails, and socket()
// then reports EPERM, which is the error the user should see.
int OpenRawSocket() {
    const bool raised = SetNetRawEffective(CAP_SET);
    const int descriptor = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const int socketErrno = errno;
    if (raised && !SetNetRawEffective(CAP_CLEAR)) {
        Die("lowering CAP_NET_RAW");
    }
    errno = socketErrno;
    return descriptor;
}

// The same codes the in-process socket reports.
int ErrorCode(int error) {
    return (error == EAGAIN || error == EWOULDBLOCK) ? Platform::kTimedOut : error;
}

bool WellFormed(const Request& request) {
    return request.magic == IcmpHelperProtocol::kMagic &&
           request.command == IcmpHelperProtocol::kExchange && request.ttl >= 1 &&
           request.ttl <= 255 && request.length == IcmpHelperProtocol::kEchoRequestSize &&
           request.echoRequest[0] == IcmpPacket::kEchoRequest && request.echoRequest[1] == 0 &&
           IcmpPacket::Checksum(request.echoRequest, IcmpHelperProtocol::kEchoRequestSize) == 0;
}

IcmpHelperProtocol::ClockReading Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return {static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_nsec)};
}

void Fail(Reply& reply, IcmpHelperProtocol::Step step, int error) {
    reply.failedStep = step;
    reply.error = error;
}

void ExchangeOn(int descriptor, const Request& request, Reply& reply) {
    icmp_filter filter{};
    filter.data = 1u << IcmpPacket::kEchoRequest;
    if (setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
        return Fail(reply, IcmpHelperProtocol::kOpen, ErrorCode(errno));
    }
    const timeval timeout{IcmpHelperProtocol::kTimeoutMs / 1000,
                          (IcmpHelperProtocol::kTimeoutMs % 1000) * 1000};
    const int ttl = static_cast<int>(request.ttl);
    if (setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(descriptor, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        return Fail(reply, IcmpHelperProtocol::kOptions, ErrorCode(errno));
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = request.destination;
    reply.sent = Now();
    if (sendto(descriptor, request.echoRequest, sizeof request.echoRequest, 0,
               reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        return Fail(reply, IcmpHelperProtocol::kSend, ErrorCode(errno));
    }

    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length = TimedReceive::From(descriptor, reply.datagram, sizeof reply.datagram,
                                              MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                                              &fromLength, IcmpHelperProtocol::kTimeoutMs);
    reply.received = Now();
    if (length < 0) {
        return Fail(reply, IcmpHelperProtocol::kReceive, ErrorCode(errno));
    }
    if (static_cast<size_t>(length) > sizeof reply.datagram) {
        return Fail(reply, IcmpHelperProtocol::kReceive, EMSGSIZE);
    }
    reply.length = static_cast<uint32_t>(length);
    reply.sender = from.sin_addr.s_addr;
}

// The calls of the in-process socket, in its order and with its settings.
void Exchange(const Request& request, Reply& reply) {
    const int descriptor = OpenRawSocket();
    if (descriptor < 0) {
        return Fail(reply, IcmpHelperProtocol::kOpen, ErrorCode(errno));
    }
    ExchangeOn(descriptor, request, reply);
    close(descriptor);
}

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
    DropPrivileges();
    if (!ChannelIsSeqpacket()) {
        std::fprintf(stderr,
                     "kestrix-icmp-helper: descriptor %d is not a SEQPACKET socket; "
                     "only Kestrix starts this program\n",
                     kChannelDescriptor);
        return 2;
    }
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
            return 0;
        }
        if (size < 0) {
            Die("reading a request");
        }
        Request request{};
        Reply reply{};
        reply.magic = IcmpHelperProtocol::kMagic;
        if (static_cast<size_t>(size) == sizeof request) {
            std::memcpy(&request, message, sizeof request);
        }
        if (static_cast<size_t>(size) == sizeof request && WellFormed(request)) {
            Exchange(request, reply);
        } else {
            Fail(reply, IcmpHelperProtocol::kRefused, EINVAL);
        }
        if (send(kChannelDescriptor, &reply, sizeof reply, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof reply)) {
            return 0;
        }
    }
}
