#ifndef KESTRIX_NET_OPERATIONIO_H
#define KESTRIX_NET_OPERATIONIO_H

#include <wx/string.h>

#include <functional>

// How a running operation reaches the outside world: its only output, its
// stop check and its pause. The window supplies real ones; tests script them.
struct OperationIo {
    std::function<void(const wxString&)> append;
    std::function<bool()> stopRequested;
    std::function<void(unsigned milliseconds)> sleepMs;
};

#endif
