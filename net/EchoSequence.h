#ifndef KESTRIX_NET_ECHOSEQUENCE_H
#define KESTRIX_NET_ECHOSEQUENCE_H

#include <cstdint>

// The sequence numbers of one operation's echo requests. Every request
// takes a number of its own, answered or not, so that a late answer to one
// request is never taken for a later one; a Trace shares one across all its
// hops.
class EchoSequence {
public:
    // The low 16 bits go on the wire; they wrap only after 65,536 requests.
    uint16_t Next() { return next++; }

private:
    uint16_t next = 0;
};

#endif
