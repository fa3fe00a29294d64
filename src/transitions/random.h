#pragma once

#include <cstdint>

namespace lumetta::transitions {

// The program-wide pseudo-random generator, shared by the random transition effects and the
// "Random" assignment commands. Its 32-bit seed is 0 when the program starts and is never taken
// from the clock, so a show always gets the same random choices. Not thread-safe: like every
// user of it, call it from the user-interface thread (or the one conversion thread).
std::uint32_t randomSeed();
void setRandomSeed(std::uint32_t seed);

// Advances the seed (seed * 134775813 + 1, modulo 2^32) and returns the upper 32 bits of the
// 64-bit product range * seed: a number with 0 <= result < range. A range of 0 or less
// returns 0 (and still advances the seed).
int random(int range);

} // namespace lumetta::transitions
