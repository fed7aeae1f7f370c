/*
 * Builds a ping's closing statistics from its counts and times: a leading CR LF, then four lines
 * split by CR LF with no line end after the last; %% prints the loss sign, and the maximum and
 * average keep two spaces before their values.
 */
#ifndef KESTRIX_TESTS_NET_PINGSTATISTICS_H
#define KESTRIX_TESTS_NET_PINGSTATISTICS_H

#include <wx/string.h>

// The statistics that end every ping, as Pinger writes them.
inline wxString PingStatistics(const wxString& address, int sent, int received, int lost,
                               int percent, int minimum, int maximum, int average) {
    return wxString::Format(
        "\r\nPing statistics for %s:\r\n"
        "    Packets: Sent = %d, Received = %d, Lost = %d (%d%% loss),\r\n"
        "Approximate round trip times in milli-seconds:\r\n"
        "    Minimum = %dms, Maximum =  %dms, Average =  %dms",
        address, sent, received, lost, percent, minimum, maximum, average);
}

#endif
