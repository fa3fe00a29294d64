/*
 * Checks the shared generator. Each random(range) call first advances the seed as seed * 134775813
 * + 1 and returns (range * seed) >> 32. RandomDraws yields the same values and leaves the global
 * seed where direct calls would.
 */
#include <vector>

#include <gtest/gtest.h>

#include "transitions/random.h"

namespace lumetta::transitions {
namespace {

TEST(RandomGenerator, FirstValuesFromSeedZero)
{
    // Seed 0 advances to 0 * 134775813 + 1 = 1 on the first draw.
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
    // The seed is global, so it is put back to 0 for the tests that follow.
    setRandomSeed(0);
}

TEST(RandomGenerator, LocalDrawsContinueAndHandBackTheSameSequence)
{
    setRandomSeed(77);
    std::vector<int> expected;
    for (const int range : {10, 0, 1000, 7, 65536})
        expected.push_back(random(range));
    const std::uint32_t seedAfter = randomSeed();

    setRandomSeed(77);
    std::vector<int> drawn;
    {
        RandomDraws draws;
        for (const int range : {10, 0, 1000, 7, 65536})
            drawn.push_back(draws.next(range));
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(randomSeed(), seedAfter);
    setRandomSeed(0);
}

} // namespace
} // namespace lumetta::transitions
