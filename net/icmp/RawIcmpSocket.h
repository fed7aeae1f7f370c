#ifndef KESTRIX_NET_ICMP_RAWICMPSOCKET_H
#define KESTRIX_NET_ICMP_RAWICMPSOCKET_H

#include <cstddef>
#include <cstdint>

// The system calls of an echo exchange on one raw ICMP socket, and nothing
// else. Every call returns 0 on success or a SocketError code.
class RawIcmpSocket {
public:
    RawIcmpSocket() = default;
    ~RawIcmpSocket();
    RawIcmpSocket(const RawIcmpSocket&) = delete;
    RawIcmpSocket& operator=(const RawIcmpSocket&) = delete;

    // Opens the socket so that it never receives echo requests (the kernel
    // loops our own requests to a local address back to every raw socket)
    // and stamps each datagram with its arrival.
    int Open();
    int SetTimeouts(int milliseconds);
    int SetTtl(int ttl);
    int Send(const uint8_t* data, size_t size, uint32_t destination);
    // One datagram, waiting until `deadlineNs` on MonotonicClock and giving
    // SocketError::kTimedOut then. A datagram longer than `capacity` is
    // handed out cut to it. SO_RCVTIMEO alone would run on the kernel's
    // coarse timer wheel, some 20-30 ms late at 1000 ms. `arrivedNs` is when
    // the kernel took the datagram in, on MonotonicClock: unlike a reading
    // after the wait, it does not grow with the time this thread waits for
    // a processor on a busy machine.
    int ReceiveBefore(int64_t deadlineNs, uint8_t* buffer, size_t capacity, size_t* received,
                      uint32_t* sender, int64_t* arrivedNs);
    // Drops up to `limit` datagrams already queued, none of which can
    // answer a request not yet sent.
    void DiscardQueued(int limit);
    void Close();
    int Descriptor() const;

private:
    int descriptor = -1;
};

#endif
