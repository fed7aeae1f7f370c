/*
 * Picks, on each call, between a raw socket opened in this process and the helper channel,
 * depending on whether IcmpHelperChannel::Process() is in use at that moment. The in-process path
 * opens and sets up a RawIcmpSocket, runs one EchoRound, and closes the socket when it leaves
 * scope. The helper path packs the request into a fixed IcmpHelperProtocol::Request and returns
 * whatever outcome the channel decodes.
 */
#include "IcmpEcho.h"

#include "EchoRound.h"
#include "IcmpHelperChannel.h"
#include "IcmpHelperProtocol.h"
#include "RawIcmpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Gives an outcome that carries only the step that failed and its error code.
EchoOutcome Failed(EchoOutcome::Step step, int error) {
    EchoOutcome outcome;
    outcome.failedStep = step;
    outcome.error = error;
    return outcome;
}

}  // namespace

EchoOutcome IcmpEcho::Exchange(const uint8_t* request, size_t size, uint32_t destination, int ttl,
                               int timeoutMs, uint8_t* buffer, size_t capacity) {
    // On the helper path the caller's buffer and capacity go unused, because the helper reads the
    // datagrams itself.
    if (IcmpHelperChannel::Process().InUse()) {
        return ThroughHelper(request, size, destination, ttl, timeoutMs);
    }
    return InProcess(request, size, destination, ttl, timeoutMs, buffer, capacity);
}

EchoOutcome IcmpEcho::InProcess(const uint8_t* request, size_t size, uint32_t destination, int ttl,
                                int timeoutMs, uint8_t* buffer, size_t capacity) {
    RawIcmpSocket socket;
    if (const int error = socket.Open()) {
        return Failed(EchoOutcome::kOpen, error);
    }
    if (const int error = socket.SetTimeouts(timeoutMs)) {
        return Failed(EchoOutcome::kOptions, error);
    }
    if (const int error = socket.SetTtl(ttl)) {
        return Failed(EchoOutcome::kOptions, error);
    }
    return EchoRound::Run(socket, request, size, destination, timeoutMs, buffer, capacity);
}

// The helper refuses what it does not serve, such as a TTL out of range or a
// request of another size, without sending anything.
EchoOutcome IcmpEcho::ThroughHelper(const uint8_t* request, size_t size, uint32_t destination,
                                    int ttl, int timeoutMs) {
    // The helper waits exactly IcmpHelperProtocol::kTimeoutMs, so any other timeout is refused
    // here with EINVAL before the channel is touched.
    if (timeoutMs != IcmpHelperProtocol::kTimeoutMs) {
        return Failed(EchoOutcome::kOptions, EINVAL);
    }
    IcmpHelperProtocol::Request message{};
    message.magic = IcmpHelperProtocol::kMagic;
    message.command = IcmpHelperProtocol::kExchange;
    message.ttl = static_cast<uint32_t>(ttl);
    message.destination = destination;
    // length keeps the caller's size, clamped to 32 bits, even when fewer bytes fit into
    // echoRequest. A size other than kEchoRequestSize therefore stays visible to the helper. A
    // shorter request leaves the rest of echoRequest zero, because message was value-initialized.
    message.length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    std::memcpy(message.echoRequest, request, std::min(size, sizeof message.echoRequest));
    EchoOutcome outcome;
    // A channel error is reported as a kSend failure. Otherwise the decoded outcome, including any
    // step the helper itself failed at, is returned as it came.
    if (const int error = IcmpHelperChannel::Process().Exchange(message, &outcome)) {
        return Failed(EchoOutcome::kSend, error);
    }
    return outcome;
}
