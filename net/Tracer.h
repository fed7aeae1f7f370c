#ifndef KESTRIX_NET_TRACER_H
#define KESTRIX_NET_TRACER_H

#include "OperationIo.h"
#include "Platform.h"

#include <wx/string.h>

#include <functional>
#include <memory>

// The route hop by hop: three echo requests per hop with the hop number as
// TTL, a fresh exchange per hop, up to 30 hops. Exchange is EchoExchange in
// the application and a scripted stand-in in tests.
template <class Exchange>
class Tracer {
public:
    static constexpr int kMaximumHops = 30;
    static constexpr int kRequestsPerHop = 3;

    using MakeExchange = std::function<std::unique_ptr<Exchange>()>;

    Tracer(const wxString& hostName, const wxString& hostAddressText, MakeExchange makeExchange,
           const OperationIo& io)
        : hostName(hostName),
          hostAddressText(hostAddressText),
          makeExchange(std::move(makeExchange)),
          io(io) {}

    // True when the trace completed, false when it was stopped.
    bool Run() {
        if (!hostName.empty()) {
            io.append(wxString::Format("Tracing route to %s [%s]\r\n", hostName, hostAddressText));
        } else {
            io.append(wxString::Format("Tracing route to %s\r\n", hostAddressText));
        }
        io.append(wxString::Format("over a maximum of %d hops:\r\n\r\n", kMaximumHops));

        for (int hop = 1; hop <= kMaximumHops; ++hop) {
            if (io.stopRequested()) {
                return Abort();
            }
            switch (RunHop(hop)) {
                case HopEnd::Stopped:
                    return Abort();
                case HopEnd::ReachedDestination:
                    io.append("Trace complete");
                    return true;
                case HopEnd::Next:
                    break;
            }
        }
        io.append("Trace complete");
        return true;
    }

private:
    enum class HopEnd { Next, ReachedDestination, Stopped };

    static wxString TimeColumn(uint32_t milliseconds) {
        return wxString::Format("%4d ms", static_cast<int>(milliseconds));
    }

    bool Abort() {
        io.append("\r\nTrace aborted");
        return false;
    }

    // Sends the hop's requests in turn, up to the first that fails with an
    // error or the third that fails at all, and writes the hop's one line.
    HopEnd RunHop(int hop) {
        const std::unique_ptr<Exchange> exchange = makeExchange();
        wxString columns[kRequestsPerHop];
        for (int request = 0; request < kRequestsPerHop; ++request) {
            if (request > 0 && io.stopRequested()) {
                return HopEnd::Stopped;
            }
            if (exchange->Exchange(hop)) {
                columns[request] = TimeColumn(exchange->roundTripMs);
                continue;
            }
            const bool timedOut = exchange->LastSocketError() == Platform::kTimedOut;
            if (timedOut && request < kRequestsPerHop - 1) {
                columns[request] = "   *   ";
                continue;
            }
            io.append(
                FailedHopLine(hop, request, columns,
                              timedOut ? wxString(" Request timed out") : exchange->ErrorText()));
            return HopEnd::Next;
        }
        const wxString name = exchange->ReplyHostName();
        const wxString sender =
            name.empty() ? exchange->ReplyAddressText()
                         : wxString::Format("%s [%s]", name, exchange->ReplyAddressText());
        io.append(wxString::Format("%2d %s %s %s  %s\r\n", hop, columns[0], columns[1], columns[2],
                                   sender));
        return exchange->ReachedDestination() ? HopEnd::ReachedDestination : HopEnd::Next;
    }

    // The requests after the failed one are never sent; the line shows them
    // as asterisks, one place further right after a third request.
    static wxString FailedHopLine(int hop, int failedRequest, const wxString* columns,
                                  const wxString& text) {
        switch (failedRequest) {
            case 0:
                return wxString::Format("%2d                          %s\r\n", hop, text);
            case 1:
                return wxString::Format("%2d %s    *       *     %s\r\n", hop, columns[0], text);
            default:
                return wxString::Format("%2d %s %s     *     %s\r\n", hop, columns[0], columns[1],
                                        text);
        }
    }

    const wxString hostName;
    const wxString hostAddressText;
    const MakeExchange makeExchange;
    const OperationIo& io;
};

#endif
