// The program-wide generator: its recurrence, its range and how bounds are read.
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

/// Every test starts from the generator state of a fresh process.
class Random : public ::testing::Test {
  protected:
    void SetUp() override { SetRandomState(randominitialstate); }
};

TEST_F(Random, FollowsItsRecurrence) {
    EXPECT_EQ(RandomState(), 4660);
    const double u = RandomRange(0.0, 1.0);
    // Two steps per value: 4660 → 224942860 → 539475828.
    EXPECT_EQ(RandomState(), 539475828);
    EXPECT_EQ(u, 0.4189887270692887);

    SetRandomState(randominitialstate);
    RandomRange(0.0, 1.0);
    SetRandomState(randominitialstate);
    std::int32_t s = randominitialstate;
    RandomRange(0.0, 0.0);
    EXPECT_NE(RandomState(), s) << "equal bounds still consume the draw";
    s = RandomState();
    EXPECT_EQ(RandomRange(2.5, 2.5), 2.5);

    // Either order of the bounds gives the same value from the same state.
    SetRandomState(s);
    const double lo_hi = RandomRange(static_cast<double>(0.8f), 1.25);
    SetRandomState(s);
    const double hi_lo = RandomRange(1.25, static_cast<double>(0.8f));
    EXPECT_EQ(lo_hi, hi_lo);
}

TEST_F(Random, StaysInRangeAcrossSchragesNegativeBranch) {
    // Near the top of the range the Schrage product goes negative and is folded back.
    SetRandomState(2147483646);
    for (int i = 0; i < 100000; ++i) {
        const double v = RandomRange(-1.0, 1.0);
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
        ASSERT_GT(RandomState(), 0);
    }
}

} // namespace
