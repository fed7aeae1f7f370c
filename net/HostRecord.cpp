/*
 * Builds a record from typed text by asking the resolver once: by address when the text starts
 * with a nonzero number, by name otherwise. It copies the name, aliases and addresses out of the
 * answer. When the resolver gives no answer, dotted text still yields one address and no name, and
 * the getters only read these copies.
 */
#include "HostRecord.h"

#include "Resolver.h"
#include "SystemSockets.h"

#include <cstdlib>
#include <cstring>

namespace {

// The classic atoi reading: leading blanks, an optional sign, then digits.
bool LooksLikeAddress(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)) != 0;
}

}  // namespace

HostRecord::HostRecord(const wxString& text) : family(AF_INET) {
    const std::string typed = text.utf8_string();
    Resolver resolver;
    const hostent* answer = nullptr;
    if (LooksLikeAddress(typed)) {
        const uint32_t address = inet_addr(typed.c_str());
        // Text that starts like an address but does not parse leaves every optional empty, so
        // HasAddresses is false.
        if (address == INADDR_NONE) {
            return;
        }
        answer = resolver.ByAddress(address);
    } else {
        answer = resolver.ByName(typed);
    }

    if (answer != nullptr) {
        // The hostent points into the local resolver's buffer, which dies with this constructor,
        // hence the copies.
        hostName = answer->h_name != nullptr ? answer->h_name : "";
        aliases.emplace();
        for (char** alias = answer->h_aliases; alias != nullptr && *alias != nullptr; ++alias) {
            aliases->emplace_back(*alias);
        }
        addresses.emplace();
        for (char** entry = answer->h_addr_list; entry != nullptr && *entry != nullptr; ++entry) {
            uint32_t address = 0;
            // memcpy is used because an entry need not be aligned; the value stays in network byte
            // order.
            std::memcpy(&address, *entry, sizeof address);
            addresses->push_back(address);
        }
        return;
    }

    const uint32_t address = inet_addr(typed.c_str());
    if (address != INADDR_NONE) {
        addresses.emplace(1, address);
    }
}

HostRecord::~HostRecord() {
    hostName.reset();
    addresses.reset();
    aliases.reset();
}

wxString HostRecord::HostName() const {
    return hostName ? Resolver::ToText(hostName->c_str()) : wxString();
}

wxString HostRecord::FirstAddressText() const {
    return addresses && !addresses->empty() ? AddressText(addresses->front()) : wxString();
}

uint32_t HostRecord::FirstAddress() const {
    return addresses && !addresses->empty() ? addresses->front() : 0;
}

bool HostRecord::HasAddresses() const { return addresses.has_value(); }

wxString HostRecord::AddressText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    inet_ntop(AF_INET, &value, text, sizeof text);
    return wxString::FromAscii(text);
}
