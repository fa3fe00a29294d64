#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lumetta::encoder {

// Where the intra frames of a video go: one at every group start the show asks for (a picture's
// first frame, so that players can jump to it) and one at most gopSize frames after the last.
// None falls in the frames less than leadFrames before a group start, because a program stream
// muxer starts a new navigation unit (and with it a place for a DVD chapter) only at an intra
// frame 0.4 s or more after the unit before; so the plan looks that far ahead.
class GroupPlanner
{
public:
    GroupPlanner(std::int64_t gopSize, std::int64_t leadFrames)
        : m_gopSize(gopSize < 1 ? 1 : gopSize), m_leadFrames(leadFrames)
    {}

    std::int64_t gopSize() const { return m_gopSize; }
    std::int64_t leadFrames() const { return m_leadFrames; }

    // Whether output frame `frame`, `sinceIntra` frames after the last intra frame, is an intra
    // frame. `startsGroup`: it is the first frame of a picture that starts a group.
    // `framesToGroupStart()` gives the frames from this one to the next group start when that is
    // at most leadFrames away, else -1; it is called only when the answer depends on it (the
    // caller may have to wait for the pictures ahead).
    template <typename Distance>
    bool isIntra(std::int64_t frame, bool startsGroup, std::int64_t sinceIntra,
                 Distance&& framesToGroupStart) const
    {
        if (frame == 0 || startsGroup)
            return true;
        if (sinceIntra + m_leadFrames < m_gopSize)
            return false;
        const std::int64_t toGroup = framesToGroupStart();
        if (toGroup < 0)
            return sinceIntra >= m_gopSize;
        // Exactly the lead away is the last chance before the group start; nearer, the group
        // runs on to it.
        return toGroup == m_leadFrames && sinceIntra + toGroup > m_gopSize;
    }

private:
    std::int64_t m_gopSize = 1;
    std::int64_t m_leadFrames = 0;
};

// A picture as the planner sees it: the output frames it lasts (its hold included) and whether its
// first frame starts a group.
struct PlannedPicture
{
    std::int64_t outputFrames = 0;
    bool startsGroup = false;
};

// The intra frames of pictures known in advance, in output frame numbers.
std::vector<std::int64_t> planIntraFrames(std::span<const PlannedPicture> pictures,
                                          const GroupPlanner& planner);

} // namespace lumetta::encoder
