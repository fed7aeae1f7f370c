#ifndef KESTRIX_NET_WINDOWS_SYSTEMSOCKETS_H
#define KESTRIX_NET_WINDOWS_SYSTEMSOCKETS_H

// The socket and resolver declarations, which each system keeps in headers
// of its own.
#include <winsock2.h>
#include <ws2tcpip.h>

#endif
