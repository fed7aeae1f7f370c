#ifndef KESTRIX_NET_RESOLVER_H
#define KESTRIX_NET_RESOLVER_H

#include "SystemSockets.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// One question to the system resolver, whose answer no other thread can
// overwrite: on Linux through glibc's reentrant calls, which write it into
// this object's own buffer, valid as long as the object; on Windows through
// Winsock's, which keep it for each thread until its next resolver call.
class Resolver {
public:
    const hostent* ByName(const std::string& name);
    // The address in network byte order.
    const hostent* ByAddress(uint32_t address);

    // Resolver names are bytes, shown as the system's resolver means them.
    static wxString ToText(const char* name);

private:
    template <class Call>
    const hostent* Ask(Call call);

    hostent entry{};
    std::vector<char> buffer;
};

#endif
