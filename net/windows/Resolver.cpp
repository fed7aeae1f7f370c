#include "Resolver.h"

const hostent* Resolver::ByName(const std::string& name) { return gethostbyname(name.c_str()); }

const hostent* Resolver::ByAddress(uint32_t address) {
    return gethostbyaddr(reinterpret_cast<const char*>(&address), sizeof address, AF_INET);
}

// Winsock's answers are in the system's ANSI code page.
wxString Resolver::ToText(const char* name) {
    return name != nullptr ? wxString(name, wxConvLocal) : wxString();
}
