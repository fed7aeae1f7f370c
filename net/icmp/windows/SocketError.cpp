#include "SocketError.h"

#include <winsock2.h>

// Winsock's own code for a time-out is already kTimedOut; a wait that found
// nothing to read on a socket that does not block counts as one too.
int SocketError::FromSystem(int error) { return error == WSAEWOULDBLOCK ? kTimedOut : error; }
