/*
 * Folds both would-block codes into kTimedOut; any other system error passes through unchanged.
 */
#include "SocketError.h"

#include <cerrno>

int SocketError::FromSystem(int error) {
    return (error == EAGAIN || error == EWOULDBLOCK) ? kTimedOut : error;
}
