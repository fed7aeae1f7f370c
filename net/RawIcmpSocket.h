#ifndef KESTRIX_NET_RAWICMPSOCKET_H
#define KESTRIX_NET_RAWICMPSOCKET_H

#include "IcmpHelperProtocol.h"

#include <cstddef>
#include <cstdint>

// The one place that makes socket calls for an echo exchange. Every call
// returns 0 on success or the error code the exchange reports
// (Platform::kTimedOut for a receive that timed out).
//
// While the process uses the raw-socket helper (see IcmpHelperChannel),
// Open, SetTimeouts and SetTtl only take note, Send has the helper run the
// whole exchange and reports its open, option or send error, and Receive
// hands out what the helper received.
class RawIcmpSocket {
public:
    RawIcmpSocket() = default;
    ~RawIcmpSocket();
    RawIcmpSocket(const RawIcmpSocket&) = delete;
    RawIcmpSocket& operator=(const RawIcmpSocket&) = delete;

    // Opens the socket so that it never receives echo requests: the kernel
    // loops our own requests to a local address back to every raw socket.
    int Open();
    int SetTimeouts(int milliseconds);
    int SetTtl(int ttl);
    int Send(const uint8_t* data, size_t size, uint32_t destination);
    // A datagram larger than `capacity` is an error, as it cannot be judged whole.
    int Receive(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* sender);
    void Close();

private:
    int SendThroughHelper(const uint8_t* data, size_t size, uint32_t destination);
    int ReceiveFromHelper(uint8_t* buffer, size_t capacity, size_t* received, uint32_t* sender);

    int descriptor = -1;
    int receiveTimeoutMs = 0;
    bool throughHelper = false;
    int helperTtl = 0;
    IcmpHelperProtocol::Reply helperReply{};
};

#endif
