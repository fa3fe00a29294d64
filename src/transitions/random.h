#pragma once

#include <cstdint>

namespace lumetta::transitions {

// The program-wide pseudo-random generator, shared by the random transition effects and the
// "Random" assignment commands. Its 32-bit seed is 0 when the program starts and is never taken
// from the clock, so a show always gets the same random choices.
//
// The seed itself is atomic, so a conversion drawing frames on its own thread while the user
// assigns random styles is not a data race; which of the two draws a given number first then
// depends on timing, as it would anyway.
std::uint32_t randomSeed();
void setRandomSeed(std::uint32_t seed);

// Advances the seed (seed * 134775813 + 1, modulo 2^32) and returns the upper 32 bits of the
// 64-bit product range * seed: a number with 0 <= result < range. A range of 0 or less
// returns 0 (and still advances the seed).
int random(int range);

// A run of draws from the same sequence, for an effect that draws thousands of numbers per
// frame: it takes the program-wide seed (or starts from a given one), draws locally, and hands
// the seed back when it goes out of scope. Single-threaded, the sequence is exactly the one
// that calls of random() would have drawn.
class RandomDraws
{
public:
    RandomDraws() : m_seed(randomSeed()) {}
    explicit RandomDraws(std::uint32_t seed) : m_seed(seed) {}
    ~RandomDraws() { setRandomSeed(m_seed); }
    RandomDraws(const RandomDraws&) = delete;
    RandomDraws& operator=(const RandomDraws&) = delete;

    int next(int range)
    {
        m_seed = m_seed * 134775813u + 1u;
        if (range <= 0)
            return 0;
        return static_cast<int>((static_cast<std::uint64_t>(range) * m_seed) >> 32);
    }

private:
    std::uint32_t m_seed = 0;
};

} // namespace lumetta::transitions
