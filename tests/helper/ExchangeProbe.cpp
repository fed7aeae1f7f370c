// Starts the sockets as the app does, makes a few echo exchanges with
// 127.0.0.1 and prints what each came to, one line each.

#include "EchoExchange.h"
#include "HostRecord.h"
#include "IcmpHelperChannel.h"
#include "Platform.h"

#include <cstdio>

int main() {
    Platform::StartSockets();
    std::printf("mode %s\n", IcmpHelperChannel::Process().InUse() ? "helper" : "direct");
    const HostRecord host("127.0.0.1");
    EchoExchange exchange(host);
    for (int i = 0; i < 3; ++i) {
        const bool ok = exchange.Exchange(64);
        std::printf("ok %d reached %d ttl %d socket-error %d text \"%s\"\n", ok,
                    exchange.ReachedDestination(), exchange.replyTtl, exchange.LastSocketError(),
                    exchange.ErrorText().utf8_string().c_str());
    }
    Platform::CleanupSockets();
    return 0;
}
