#ifndef KESTRIX_NET_ICMP_SOCKETERROR_H
#define KESTRIX_NET_ICMP_SOCKETERROR_H

// The error codes an echo exchange reports, the same in this process and
// in the helper.
class SocketError {
public:
    // No fitting answer within the time-out; Ping and Trace test for it.
    static constexpr int kTimedOut = 10060;

    // A time-out becomes kTimedOut; every other error stays as the system
    // reported it.
    static int FromSystem(int error);
};

#endif
