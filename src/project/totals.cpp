#include "project/totals.h"

#include <cstdint>

namespace lumetta {

namespace {

int sharePercent(int part, int whole)
{
    // Widened: the times may be close to the largest int.
    return static_cast<int>(std::int64_t{part} * 100 / whole);
}

} // namespace

TotalsBars totalsBars(int videoSeconds, int audioSeconds)
{
    if (audioSeconds == 0 && videoSeconds == 0)
        return {};
    if (audioSeconds < videoSeconds)
        return {100, sharePercent(audioSeconds, videoSeconds)};
    return {sharePercent(videoSeconds, audioSeconds), 100};
}

} // namespace lumetta
