/*
 * Walks every output frame of the pictures in order, asks the planner whether each one is an intra
 * frame, and collects the numbers of those that are.
 */
#include "convert/encoder/group_planner.h"

namespace lumetta::encoder {

std::vector<std::int64_t> planIntraFrames(std::span<const PlannedPicture> pictures,
                                          const GroupPlanner& planner)
{
    std::vector<std::int64_t> intraFrames;
    std::int64_t frame = 0;
    std::int64_t lastIntra = 0;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const PlannedPicture& picture = pictures[index];
        for (std::int64_t k = 0; k < picture.outputFrames; ++k, ++frame) {
            // Counts the rest of the current picture, then adds whole following pictures until one
            // starts a group. It stops once the distance already exceeds leadFrames.
            auto framesToGroupStart = [&]() -> std::int64_t {
                std::int64_t distance = picture.outputFrames - k;
                for (std::size_t next = index + 1; next < pictures.size(); ++next) {
                    if (distance > planner.leadFrames())
                        break;
                    if (pictures[next].startsGroup)
                        return distance;
                    distance += pictures[next].outputFrames;
                }
                // It is also -1 when no later picture starts a group.
                return -1;
            };
            // Only a picture's first frame can start a group. For example, with gopSize 15,
            // leadFrames 12 and sinceIntra 2, 2 + 12 < 15 returns false without calling the
            // lambda.
            if (planner.isIntra(frame, k == 0 && picture.startsGroup, frame - lastIntra,
                                framesToGroupStart)) {
                intraFrames.push_back(frame);
                lastIntra = frame;
            }
        }
    }
    return intraFrames;
}

} // namespace lumetta::encoder
