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
        io.append("over a maximum of 30 hops:\r\n\r\n");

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

    HopEnd RunHop(int hop) {
        const std::unique_ptr<Exchange> exchange = makeExchange();
        const wxString timedOut = "   *   ";

        wxString first;
        if (exchange->Exchange(hop)) {
            first = TimeColumn(exchange->roundTripMs);
        } else if (exchange->LastSocketError() == Platform::kTimedOut) {
            first = timedOut;
        } else {
            io.append(wxString::Format("%2d                          %s\r\n", hop,
                                       exchange->ErrorText()));
            return HopEnd::Next;
        }

        if (io.stopRequested()) {
            return HopEnd::Stopped;
        }
        wxString second;
        if (exchange->Exchange(hop)) {
            second = TimeColumn(exchange->roundTripMs);
        } else if (exchange->LastSocketError() == Platform::kTimedOut) {
            second = timedOut;
        } else {
            io.append(wxString::Format("%2d %s    *       *     %s\r\n", hop, first,
                                       exchange->ErrorText()));
            return HopEnd::Next;
        }

        if (io.stopRequested()) {
            return HopEnd::Stopped;
        }
        if (!exchange->Exchange(hop)) {
            const wxString reason = exchange->LastSocketError() == Platform::kTimedOut
                                        ? wxString(" Request timed out")
                                        : exchange->ErrorText();
            io.append(wxString::Format("%2d %s %s     *     %s\r\n", hop, first, second, reason));
            return HopEnd::Next;
        }
        const wxString third = TimeColumn(exchange->roundTripMs);
        const wxString name = exchange->ReplyHostName();
        if (!name.empty()) {
            io.append(wxString::Format("%2d %s %s %s  %s [%s]\r\n", hop, first, second, third, name,
                                       exchange->ReplyAddressText()));
        } else {
            io.append(wxString::Format("%2d %s %s %s  %s\r\n", hop, first, second, third,
                                       exchange->ReplyAddressText()));
        }
        return exchange->ReachedDestination() ? HopEnd::ReachedDestination : HopEnd::Next;
    }

    const wxString hostName;
    const wxString hostAddressText;
    const MakeExchange makeExchange;
    const OperationIo& io;
};

#endif
