#ifndef KESTRIX_NET_HOSTRECORD_H
#define KESTRIX_NET_HOSTRECORD_H

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one pass of the system resolver said about a typed host text. The
// record owns copies of the whole answer and never changes once built.
class HostRecord {
public:
    explicit HostRecord(const wxString& text);
    ~HostRecord();
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;

    wxString HostName() const;
    wxString FirstAddressText() const;
    // Network byte order; 0 when the record holds no address.
    uint32_t FirstAddress() const;
    bool HasAddresses() const;

    // Dotted-decimal form of an address in network byte order.
    static wxString AddressText(uint32_t address);

    uint16_t family;

private:
    std::optional<std::string> hostName;
    std::optional<std::vector<std::string>> aliases;
    std::optional<std::vector<uint32_t>> addresses;
};

#endif
