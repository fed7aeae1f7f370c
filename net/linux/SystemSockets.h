#ifndef KESTRIX_NET_LINUX_SYSTEMSOCKETS_H
#define KESTRIX_NET_LINUX_SYSTEMSOCKETS_H

// The socket and resolver declarations, which each system keeps in headers
// of its own.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#endif
