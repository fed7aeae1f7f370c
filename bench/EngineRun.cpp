// Runs one Ping or Trace exactly as the dialog's worker does, with the real
// exchange and the real pause, and writes its output to stdout as it comes.
//
//   kx_bench_engine ping|trace HOST

#include "EchoExchange.h"
#include "HostRecord.h"
#include "OperationIo.h"
#include "Pinger.h"
#include "Platform.h"
#include "Tracer.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void Write(const wxString& text) {
    wxString lines = text;
    lines.Replace("\r\n", "\n");
    std::fputs(lines.utf8_string().c_str(), stdout);
    std::fflush(stdout);
}

bool NeverStop() { return false; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "ping") != 0 && std::strcmp(argv[1], "trace") != 0)) {
        std::fprintf(stderr, "usage: %s ping|trace HOST\n", argv[0]);
        return 2;
    }
    Platform::StartSockets();
    const HostRecord host(wxString::FromUTF8(argv[2]));
    if (!host.HasAddresses()) {
        std::fprintf(stderr, "%s: no address\n", argv[2]);
        Platform::CleanupSockets();
        return 1;
    }
    const OperationIo io{Write, NeverStop, Platform::SleepMs};
    if (std::strcmp(argv[1], "ping") == 0) {
        EchoExchange exchange(host);
        Pinger<EchoExchange>(exchange, host.FirstAddressText(), io).Run();
    } else {
        EchoSequence sequence;
        Tracer<EchoExchange>(
            host.HostName(), host.FirstAddressText(),
            [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); }, io)
            .Run();
    }
    Write("\n");
    Platform::CleanupSockets();
    return 0;
}
