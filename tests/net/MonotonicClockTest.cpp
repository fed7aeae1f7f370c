#include "MonotonicClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Readings in nanoseconds, chosen where cutting each reading to whole
// milliseconds before subtracting would err by up to a millisecond.
TEST(MonotonicClock, ElapsedTimeIsCutOnlyAfterTheSubtraction) {
    struct Case {
        const char* name;
        int64_t startNs;
        int64_t endNs;
        uint32_t ms;
    };
    const Case cases[] = {
        {"0.06 ms across a millisecond", 7999990000, 8000050000, 0},
        {"0.06 ms across a second", 1999990000, 2000050000, 0},
        {"5.47 ms", 3000900000, 3006370000, 5},
        {"just under a millisecond", 5000000001, 5001000000, 0},
        {"exactly a millisecond", 5000000000, 5001000000, 1},
        {"999.999 ms", 0, 999999999, 999},
        {"2.3 s", 41000000000, 43300000000, 2300},
        {"no time", 9000000000, 9000000000, 0},
        {"end before start", 9000000001, 9000000000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MonotonicClock::ElapsedMs(c.startNs, c.endNs), c.ms) << c.name;
    }
}

}  // namespace
