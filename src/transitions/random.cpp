#include "transitions/random.h"

namespace lumetta::transitions {

namespace {

// The one documented piece of program-wide state: the generator's seed.
std::uint32_t g_randomSeed = 0;

} // namespace

std::uint32_t randomSeed()
{
    return g_randomSeed;
}

void setRandomSeed(std::uint32_t seed)
{
    g_randomSeed = seed;
}

int random(int range)
{
    g_randomSeed = g_randomSeed * 134775813u + 1u;
    if (range <= 0)
        return 0;
    const std::uint64_t product = static_cast<std::uint64_t>(range) * g_randomSeed;
    return static_cast<int>(product >> 32);
}

} // namespace lumetta::transitions
