/*
 * Tests planIntraFrames against a table of cases. Each case gives a group length, a lead in
 * frames, and pictures with their frame counts and whether they ask for a group start, plus the
 * intra frames expected. Besides matching the exact list, the test rebuilds every requested group
 * start from a running frame total and checks two rules that must hold for any input. Each case's
 * name becomes its test name.
 */
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "convert/encoder/group_planner.h"

namespace lumetta::encoder {
namespace {

struct GroupCase
{
    const char* name;
    std::int64_t gopSize;
    // The shortest distance, in frames, an intra frame that was not asked for may keep before a
    // requested group start.
    std::int64_t leadFrames;
    std::vector<PlannedPicture> pictures;
    std::vector<std::int64_t> intraFrames;
};

// NTSC disc types: groups of 18 frames and a lead of 12 (0.4 s); PAL: 15 and 10.
const GroupCase groupCases[] = {
    {"one long hold is cut every group length", 18, 12, {{40, true}}, {0, 18, 36}},
    {"a picture start lands on a group start", 18, 12, {{18, true}, {20, true}}, {0, 18, 36}},
    {"the intra frame goes exactly the lead before a picture too far away",
     18,
     12,
     {{30, true}, {10, true}},
     {0, 18, 30}},
    {"a group grows rather than start less than the lead before a picture",
     18,
     12,
     {{25, true}, {10, true}},
     {0, 13, 25}},
    {"short pictures each start a group", 18, 12, {{5, true}, {5, true}, {5, true}}, {0, 5, 10}},
    {"a picture that asks for no group start continues the group",
     15,
     10,
     {{10, true}, {3, false}, {12, true}},
     {0, 13}},
    {"a transition's frames are cut by length only",
     15,
     10,
     {{1, true}, {1, false}, {1, false}, {40, false}},
     {0, 15, 30}},
    {"nothing to plan", 18, 12, {}, {}},
};

void PrintTo(const GroupCase& c, std::ostream* out)
{
    *out << c.name;
}

class GroupPlannerTest : public testing::TestWithParam<GroupCase>
{
};

TEST_P(GroupPlannerTest, PlacesIntraFrames)
{
    const GroupCase& c = GetParam();
    const GroupPlanner planner(c.gopSize, c.leadFrames);
    const std::vector<std::int64_t> intra = planIntraFrames(c.pictures, planner);
    EXPECT_EQ(intra, c.intraFrames);

    // Whatever the pictures: every group start the show asks for is an intra frame, and no
    // other intra frame lies less than the lead before one.
    std::vector<std::int64_t> groupStarts;
    // The running start of each picture: in the case {{30, true}, {10, true}} the starts are 0 and
    // 30.
    std::int64_t frame = 0;
    for (const PlannedPicture& picture : c.pictures) {
        // A picture with no output frames adds no frame, so its request makes no group start.
        if (picture.startsGroup && picture.outputFrames > 0)
            groupStarts.push_back(frame);
        frame += picture.outputFrames;
    }
    for (const std::int64_t start : groupStarts) {
        EXPECT_NE(std::find(intra.begin(), intra.end(), start), intra.end()) << start;
        for (const std::int64_t other : intra) {
            const bool asked =
                std::find(groupStarts.begin(), groupStarts.end(), other) != groupStarts.end();
            // Only intra frames that were not asked for are checked. With lead 12, an intra frame
            // at 13 before a start at 25 passes, since 25 - 13 = 12 is not less than 12.
            EXPECT_FALSE(!asked && other < start && start - other < c.leadFrames) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupPlannerTest, testing::ValuesIn(groupCases),
                         [](const testing::TestParamInfo<GroupCase>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace lumetta::encoder
