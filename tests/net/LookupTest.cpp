#include "../netns/TestNetwork.h"
#include "HostRecord.h"
#include "Resolver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Runs on the test network of tests/netns/run-in-net.sh, whose client
// resolves from its own hosts file only; see tests/netns/topology.sh.

namespace {

std::string FirstWord(const std::string& words) {
    std::istringstream in(words);
    std::string word;
    in >> word;
    return word;
}

struct Lookup {
    std::string text;
    bool found;
    std::string name;
    std::string address;
};

std::ostream& operator<<(std::ostream& out, const Lookup& lookup) {
    return out << '"' << lookup.text << '"';
}

std::vector<Lookup> Lookups() {
    const std::string target = Net("KX_TARGET_ADDR");
    return {
        {"target", true, "target", target},
        {"target-alias", true, "target", target},
        {"multi", true, "multi", FirstWord(Net("KX_MULTI_ADDRS"))},
        {target, true, "target", target},
        {Net("KX_R2_ADDR"), true, "", Net("KX_R2_ADDR")},
        {"no-such-host", false, "", ""},
        {"1abc", false, "", ""},
        {"255.255.255.255", false, "", ""},
        {"010.0.0.1", true, "", "8.0.0.1"},
        // Nothing is trimmed: the resolver knows no name with a leading
        // blank, and inet_addr takes no blank before an address.
        {" target", false, "", ""},
        {" " + target, false, "", ""},
    };
}

class LookupTable : public testing::TestWithParam<Lookup> {
protected:
    void SetUp() override {
        ASSERT_FALSE(Net("KX_TARGET_ADDR").empty()) << "run me through tests/netns/run-in-net.sh";
    }
};

TEST_P(LookupTable, ShowsWhatTheResolverSaid) {
    const Lookup& lookup = GetParam();
    const HostRecord record(wxString::FromUTF8(lookup.text));
    EXPECT_EQ(record.HasAddresses(), lookup.found);
    EXPECT_EQ(record.HostName().utf8_string(), lookup.name);
    EXPECT_EQ(record.FirstAddressText().utf8_string(), lookup.address);
}

INSTANTIATE_TEST_SUITE_P(HostsFile, LookupTable, testing::ValuesIn(Lookups()));

// The empty text is a name like any other and goes to the resolver as it
// is; its answer is the system's own: none from glibc, the machine itself
// from Winsock.
TEST(EmptyLookup, TakesTheResolversAnswerAsItComes) {
    ASSERT_FALSE(Net("KX_CLIENT_NS").empty()) << "run me through tests/netns/run-in-net.sh";
    Resolver resolver;
    const hostent* answer = resolver.ByName("");
    const HostRecord record("");
    ASSERT_EQ(record.HasAddresses(), answer != nullptr);
    if (answer != nullptr) {
        uint32_t first = 0;
        std::memcpy(&first, answer->h_addr_list[0], sizeof first);
        EXPECT_EQ(record.HostName(), Resolver::ToText(answer->h_name));
        EXPECT_EQ(record.FirstAddress(), first);
    }
}

}  // namespace
