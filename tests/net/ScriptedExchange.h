/*
 * Feeds a tracer canned echo outcomes instead of network traffic. Each Exchange() call pops the
 * next Outcome from a deque the caller owns and logs the requested TTL into another. The reading
 * accessors then report on that last outcome, with two exceptions: the reply address persists
 * across calls until overwritten, and so do the round-trip time and reply TTL, which only
 * successful outcomes set. The caller must script exactly as many outcomes as exchanges, because
 * one call too many throws.
 */
#ifndef KESTRIX_TESTS_SCRIPTEDEXCHANGE_H
#define KESTRIX_TESTS_SCRIPTEDEXCHANGE_H

#include "Platform.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <stdexcept>

// Lets gtest print wxString values in failed expectations as quoted UTF-8.
inline void PrintTo(const wxString& text, std::ostream* out) {
    *out << '"' << text.utf8_string() << '"';
}

// Plays back the outcomes of echo exchanges, one per Exchange() call, with
// the same reading interface as the real exchange.
struct Outcome {
    bool ok;
    uint32_t time;
    int socketError;
    wxString error;
    wxString address;
    wxString name;
    bool reached;
    int ttl;

    static Outcome Reply(uint32_t ms, const wxString& from = "10.0.0.9", const wxString& name = "",
                         int ttl = 61) {
        return {true, ms, 0, "", from, name, true, ttl};
    }
    static Outcome Exceeded(uint32_t ms, const wxString& from, const wxString& name = "",
                            int ttl = 254) {
        return {true, ms, 0, "", from, name, false, ttl};
    }
    static Outcome TimedOut() {
        // The empty address makes a timeout leave the previous reply address in place.
        return {false, 0, Platform::kTimedOut, "Socket error 10060", "", "", false, 0};
    }
    static Outcome Error(const wxString& text, const wxString& from = "10.0.0.1") {
        return {false, 0, 0, text, from, "", false, 0};
    }
};

class ScriptedExchange {
public:
    // Each request's TTL is added to `ttls`, which outlives the exchange.
    ScriptedExchange(std::deque<Outcome>& script, std::deque<int>& ttls)
        : ttls(ttls), script(script) {}

    bool Exchange(int ttl) {
        if (script.empty()) {
            throw std::logic_error("more exchanges than scripted");
        }
        ttls.push_back(ttl);
        last = script.front();
        script.pop_front();
        // An outcome without an address keeps the last known one, so a timed-out request still
        // reports where the hop's earlier answers came from.
        if (!last.address.empty()) {
            replyAddress = last.address;
        }
        if (last.ok) {
            roundTripMs = last.time;
            replyTtl = static_cast<uint16_t>(last.ttl);
        }
        return last.ok;
    }
    int LastSocketError() const { return last.socketError; }
    wxString ErrorText() const { return last.error; }
    wxString ReplyAddressText() const { return replyAddress; }
    wxString ReplyHostName() const { return last.name; }
    bool ReachedDestination() const { return last.ok && last.reached; }
    bool HasReplyAddress() const { return !replyAddress.empty(); }

    const int packetSize = 32;
    uint16_t replyTtl = 0;
    uint32_t roundTripMs = 0;

private:
    std::deque<int>& ttls;
    std::deque<Outcome>& script;
    Outcome last{};
    wxString replyAddress;
};

#endif
