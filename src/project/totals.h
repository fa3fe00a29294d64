#pragma once

namespace lumetta {

// How full the totals' video and audio bars are, 0 to 100 each: the longer of the two is full
// and the shorter shows its share of it in whole percent (rounded down); both are empty when
// there is neither video nor audio.
struct TotalsBars
{
    int videoPercent = 0;
    int audioPercent = 0;

    friend bool operator==(const TotalsBars&, const TotalsBars&) = default;
};

TotalsBars totalsBars(int videoSeconds, int audioSeconds);

} // namespace lumetta
