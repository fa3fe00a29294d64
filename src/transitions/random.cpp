/*
 * Keeps the program-wide seed in one relaxed atomic. random() advances it with a linear
 * congruential step and scales the new seed by range, keeping the upper 32 bits of the 64-bit
 * product.
 */
#include "transitions/random.h"

#include <atomic>

namespace lumetta::transitions {

namespace {

// The one documented piece of program-wide state: the generator's seed.
std::atomic<std::uint32_t> g_randomSeed{0};

} // namespace

std::uint32_t randomSeed()
{
    return g_randomSeed.load(std::memory_order_relaxed);
}

void setRandomSeed(std::uint32_t seed)
{
    g_randomSeed.store(seed, std::memory_order_relaxed);
}

int random(int range)
{
    std::uint32_t seed = g_randomSeed.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    // When another thread changed the seed, compare_exchange_weak fails and reloads seed, so the
    // step is retried from the newer value.
    do {
        next = seed * 134775813u + 1u;
    } while (!g_randomSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    if (range <= 0)
        return 0;
    return static_cast<int>((static_cast<std::uint64_t>(range) * next) >> 32);
}

} // namespace lumetta::transitions
