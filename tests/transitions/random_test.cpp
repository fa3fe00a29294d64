#include <gtest/gtest.h>

#include "transitions/random.h"

namespace lumetta::transitions {
namespace {

TEST(RandomGenerator, FirstValuesFromSeedZero)
{
    setRandomSeed(0);
    // seed 1: 100 * 1 >> 32 is 0; seed 134775814: 100 * 134775814 >> 32 is 3.
    EXPECT_EQ(random(100), 0);
    EXPECT_EQ(randomSeed(), 1u);
    EXPECT_EQ(random(100), 3);
    EXPECT_EQ(randomSeed(), 134775814u);
    const std::uint32_t third = 134775814u * 134775813u + 1u;
    EXPECT_EQ(random(1000), static_cast<int>((1000ull * third) >> 32));
    EXPECT_EQ(randomSeed(), third);
    EXPECT_EQ(random(0), 0);
    setRandomSeed(0);
}

} // namespace
} // namespace lumetta::transitions
