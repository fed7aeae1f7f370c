#include "IcmpHelperChannel.h"

#include <cerrno>

// Windows gives raw sockets to administrators and has no way to give that
// right to one program alone: there is no helper, and every exchange is made
// in this process. Only what the exchange consults is defined here.

IcmpHelperChannel& IcmpHelperChannel::Process() {
    static IcmpHelperChannel channel;
    return channel;
}

bool IcmpHelperChannel::InUse() const { return false; }

int IcmpHelperChannel::Exchange(const IcmpHelperProtocol::Request&, EchoOutcome*) { return ENOSYS; }
