/*
 * Drives an Exchange through up to kRequests requests at kTtl and writes one line per outcome
 * through io. It tallies sent, received and the round-trip minimum, maximum and total for the
 * closing statistics. The loop checks io.stopRequested before each request, and Pause checks it
 * between slices, so a stop ends the run within one slice.
 */
#ifndef KESTRIX_NET_PINGER_H
#define KESTRIX_NET_PINGER_H

#include "OperationIo.h"
#include "Platform.h"

#include <wx/string.h>

#include <cstdint>

// Ten echo requests one second apart, a line per request, then statistics.
// Exchange is EchoExchange in the application and a scripted stand-in in tests.
template <class Exchange>
class Pinger {
public:
    static constexpr int kRequests = 10;
    static constexpr int kTtl = 30;
    // Five slices of 200 ms make the one-second gap while letting a stop end it within 200 ms.
    static constexpr int kPauseSlices = 5;
    static constexpr unsigned kPauseSliceMs = 200;

    // `hostAddressText` names the host in the statistics when no datagram at
    // all came back during the run.
    Pinger(Exchange& exchange, const wxString& hostAddressText, const OperationIo& io)
        : exchange(exchange), hostAddressText(hostAddressText), io(io) {}

    // Always true, once the statistics are written.
    bool Run() {
        while (!io.stopRequested()) {
            ++sent;
            if (exchange.Exchange(kTtl)) {
                CountReply(exchange.roundTripMs);
                io.append(wxString::Format("Reply from %s: bytes=%d time=%dms TTL=%d\r\n",
                                           exchange.ReplyAddressText(), exchange.packetSize,
                                           static_cast<int>(exchange.roundTripMs),
                                           static_cast<int>(exchange.replyTtl)));
            } else if (exchange.LastSocketError() == Platform::kTimedOut) {
                io.append("Request timed out\r\n");
            } else if (exchange.ErrorText() == "Invalid program id") {
                // This failure is not counted as sent, and the next request goes out at once,
                // without a pause.
                --sent;
                continue;
            } else {
                io.append(wxString::Format("%s\r\n", exchange.ErrorText()));
            }
            // After the tenth counted request the loop ends without pausing.
            if (sent == kRequests || !Pause()) {
                break;
            }
        }
        WriteStatistics();
        return true;
    }

private:
    void CountReply(uint32_t time) {
        ++received;
        total += time;
        // minimum starts at 0, so the first reply sets it instead of being compared against it.
        if (received == 1) {
            minimum = time;
        }
        if (time > maximum) {
            maximum = time;
        }
        if (time < minimum) {
            minimum = time;
        }
    }

    // False when a stop was asked for during the pause.
    bool Pause() {
        for (int slice = 0; slice < kPauseSlices; ++slice) {
            if (io.stopRequested()) {
                return false;
            }
            io.sleepMs(kPauseSliceMs);
        }
        return true;
    }

    void WriteStatistics() {
        // The reply address, when the exchange holds one, takes precedence over the typed host's
        // text.
        const wxString address =
            exchange.HasReplyAddress() ? exchange.ReplyAddressText() : hostAddressText;
        io.append(wxString::Format("\r\nPing statistics for %s:\r\n", address));
        const int lost = sent - received;
        // The equal case also covers no request sent, which avoids a division by zero; 10 sent and
        // 7 received gives 30% loss.
        const int lossPercent = sent == received ? 0 : lost * 100 / sent;
        io.append(
            wxString::Format("    Packets: Sent = %d, Received = %d, Lost = %d (%d%% loss),\r\n",
                             sent, received, lost, lossPercent));
        io.append("Approximate round trip times in milli-seconds:\r\n");
        // This is integer division: replies of 10, 10 and 5 ms average 8 ms.
        const uint32_t average = received != 0 ? total / static_cast<uint32_t>(received) : 0;
        io.append(wxString::Format("    Minimum = %dms, Maximum =  %dms, Average =  %dms",
                                   static_cast<int>(minimum), static_cast<int>(maximum),
                                   static_cast<int>(average)));
    }

    Exchange& exchange;
    const wxString hostAddressText;
    const OperationIo& io;
    int sent = 0;
    int received = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t total = 0;
};

#endif
