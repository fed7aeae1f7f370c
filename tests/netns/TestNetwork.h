#ifndef KESTRIX_TESTS_NETNS_TESTNETWORK_H
#define KESTRIX_TESTS_NETNS_TESTNETWORK_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A value that tests/netns/run-in-net.sh exports (KX_*), empty outside it.
inline std::string Net(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Fails each test at once when the binary runs outside the test network,
// rather than with misleading network errors.
class OnTestNetwork : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Net("KX_CLIENT_NS").empty()) << "run me through tests/netns/run-in-net.sh";
    }
};

#endif
