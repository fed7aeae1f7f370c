#ifndef KESTRIX_NET_RESOLVER_H
#define KESTRIX_NET_RESOLVER_H

#include <wx/string.h>

#include <netdb.h>

#include <cstdint>
#include <string>
#include <vector>

// One question to the system resolver through glibc's reentrant calls, so
// that the answer lives in this object's own buffer and no other thread can
// overwrite it. The answer stays valid as long as the object.
class Resolver {
public:
    const hostent* ByName(const std::string& name);
    // The address in network byte order.
    const hostent* ByAddress(uint32_t address);

    // Resolver names are bytes; show them as UTF-8 where they are, else as Latin-1.
    static wxString ToText(const char* name);

private:
    template <class Call>
    const hostent* Ask(Call call);

    hostent entry{};
    std::vector<char> buffer;
};

#endif
