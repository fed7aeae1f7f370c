#ifndef KESTRIX_TESTS_NET_RAWSOCKETRIGHT_H
#define KESTRIX_TESTS_NET_RAWSOCKETRIGHT_H

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

// Takes CAP_NET_RAW out of this process's effective and permitted sets, so
// that it cannot come back; false when that failed.
inline bool DropRawSocketRight() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, caps) != 0) {
        return false;
    }
    const uint32_t raw = 1u << (CAP_NET_RAW % 32);
    caps[CAP_NET_RAW / 32].effective &= ~raw;
    caps[CAP_NET_RAW / 32].permitted &= ~raw;
    return syscall(SYS_capset, &header, caps) == 0;
}

#endif
