/*
 * Wraps glibc's reentrant lookups and retries each one with a bigger buffer until the answer fits.
 */
#include "Resolver.h"

#include <cerrno>

template <class Call>
const hostent* Resolver::Ask(Call call) {
    constexpr size_t kLargestBuffer = 1 << 20;
    // Tries 8 KiB, 16 KiB and so on up to 1 MiB, eight sizes in all, retrying only while the call
    // reports ERANGE.
    for (buffer.resize(8192); buffer.size() <= kLargestBuffer; buffer.resize(buffer.size() * 2)) {
        hostent* answer = nullptr;
        int error = 0;
        const int status = call(&answer, &error);
        if (status != ERANGE) {
            // Status 0 with a null answer means the name or address was not found.
            return status == 0 ? answer : nullptr;
        }
    }
    return nullptr;
}

const hostent* Resolver::ByName(const std::string& name) {
    return Ask([&](hostent** answer, int* error) {
        return gethostbyname_r(name.c_str(), &entry, buffer.data(), buffer.size(), answer, error);
    });
}

const hostent* Resolver::ByAddress(uint32_t address) {
    return Ask([&](hostent** answer, int* error) {
        return gethostbyaddr_r(&address, sizeof address, AF_INET, &entry, buffer.data(),
                               buffer.size(), answer, error);
    });
}

// glibc hands names over as they came: UTF-8 where they are, else Latin-1.
wxString Resolver::ToText(const char* name) {
    if (name == nullptr) {
        return wxString();
    }
    wxString text = wxString::FromUTF8(name);
    // FromUTF8 gives an empty string for bytes that are not UTF-8, whereas Latin-1 maps every
    // byte.
    if (text.empty() && *name != '\0') {
        text = wxString(name, wxConvISO8859_1);
    }
    return text;
}
