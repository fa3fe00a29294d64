// The rules of transition assignment and picture times, on a project without windows.

#include <QList>

#include <gtest/gtest.h>

#include "project/picture_times.h"
#include "project/project.h"
#include "project/transition_assignment.h"
#include "transitions/random.h"

namespace lumetta {
namespace {

// A project of `count` pictures with the given styles (0 for those left out) and times.
ProjectData showOf(int count, const QList<int>& styles = {}, int transitionSeconds = 3,
                   int intervalSeconds = 3)
{
    // Every picture gets its own path, p0 to p(count-1). A style missing from `styles` becomes 0,
    // so showOf(3, {5}) gives the styles 5, 0, 0.
    ProjectData data;
    for (int i = 0; i < count; ++i) {
        PictureEntry picture;
        picture.path = QStringLiteral("/pictures/p%1.jpg").arg(i);
        picture.style = i < styles.size() ? styles.at(i) : 0;
        picture.transitionSeconds = transitionSeconds;
        picture.intervalSeconds = intervalSeconds;
        data.pictures.append(picture);
    }
    return data;
}

// Reads each picture's style in index order, so a test can compare the whole project against one
// list.
QList<int> stylesOf(const Project& project)
{
    QList<int> styles;
    for (int i = 0; i < project.pictureCount(); ++i)
        styles.append(project.picture(i).style);
    return styles;
}

// Selects every picture in index order, from 0 to pictureCount() - 1.
QList<int> allOf(const Project& project)
{
    QList<int> indexes;
    for (int i = 0; i < project.pictureCount(); ++i)
        indexes.append(i);
    return indexes;
}

// One run of serial assignment over a whole project of `pictures` pictures.
struct SerialCase
{
    int firstStyle = 0;
    int pictures = 0;
    QList<int> expected; // the first styles of the series
};

class SerialAssignment : public ::testing::TestWithParam<SerialCase>
{
};

// Each case fills the first picture with firstStyle and the second and third with 77, so a picture
// the series skipped would still show 77. With only two pictures, the third style is simply
// dropped. The series keeps the first picture's style and adds one per picture, and after 150 it
// goes back to 0.
TEST_P(SerialAssignment, CountsUpFromTheFirstPictureAndWrapsAfter150)
{
    const SerialCase& test = GetParam();
    Project project;
    project.replaceData(showOf(test.pictures, {test.firstStyle, 77, 77}));
    assignTransitions(project, TransitionAssignment::Serial, allOf(project));
    // Only the first expected.size() styles are compared. In the case of 30 pictures, that is the
    // whole project.
    EXPECT_EQ(stylesOf(project).mid(0, test.expected.size()), test.expected);
    EXPECT_TRUE(project.projectModified());
}

// The expected series when serial assignment starts at style 0 over 30 pictures: no number is
// skipped.
QList<int> zeroToTwentyNine()
{
    QList<int> styles;
    for (int style = 0; style < 30; ++style)
        styles.append(style); // 9, 21 and 27 included: styles the tree does not offer
    return styles;
}

// For example, {148, 5} gives 148, 149, 150, 0, 1. That makes the cycle 151 styles long, with 150
// as its last value.
INSTANTIATE_TEST_SUITE_P(Series, SerialAssignment,
                         ::testing::Values(SerialCase{149, 3, {149, 150, 0}},
                                           SerialCase{150, 2, {150, 0}},
                                           SerialCase{0, 30, zeroToTwentyNine()},
                                           SerialCase{148, 5, {148, 149, 150, 0, 1}}));

// The series starts from the style of the first selected picture, not from picture 0. Picture 2
// keeps 149, picture 0 gets 150, and picture 3 wraps to 0. Picture 1 is not selected and keeps 11.
TEST(TransitionAssignment, SerialFollowsTheSelectionOrder)
{
    Project project;
    project.replaceData(showOf(4, {10, 11, 149, 13}));
    assignTransitions(project, TransitionAssignment::Serial, {2, 0, 3});
    EXPECT_EQ(stylesOf(project), (QList<int>{150, 11, 149, 0}));
}

// Resetting the seed inside `run` makes both runs start from the same generator state. The second
// call, on pictures 4 and 9, draws after the first call's twelve draws.
TEST(TransitionAssignment, RandomDrawsTheSameStylesFromAFreshGenerator)
{
    const auto run = [] {
        transitions::setRandomSeed(0); // as the program starts
        Project project;
        project.replaceData(showOf(12));
        assignTransitions(project, TransitionAssignment::Random,
                          {5, 0, 11, 3, 7, 1, 2, 4, 6, 8, 9, 10});
        assignTransitions(project, TransitionAssignment::Random, {4, 9});
        return stylesOf(project);
    };
    const QList<int> first = run();
    EXPECT_EQ(run(), first);
    // Each drawn style lies in 0 to 149, so a random draw never yields style 150.
    for (const int style : first) {
        EXPECT_GE(style, 0);
        EXPECT_LT(style, 150);
    }
    // One draw per picture in selection order: picture 5 gets the first number drawn.
    transitions::setRandomSeed(0);
    // Pictures 4 and 9 were drawn over by the second call, so only pictures 5 and 0 are checked
    // against the fresh draws.
    EXPECT_EQ(first.at(5), transitions::random(150));
    EXPECT_EQ(first.at(0), transitions::random(150));
}

// The first block must leave both the styles and the modified flag untouched. This covers an empty
// selection in each mode, the indexes 3 and -1 that lie outside three pictures, and catalogue
// choice 151, which is refused with false.
TEST(TransitionAssignment, NothingSelectedOrAGroupNodeChangesNothing)
{
    Project project;
    project.replaceData(showOf(3, {5, 6, 7}));
    ASSERT_FALSE(project.projectModified());

    for (const TransitionAssignment assignment :
         {TransitionAssignment::None, TransitionAssignment::Random, TransitionAssignment::Serial})
        assignTransitions(project, assignment, {});
    assignTransitions(project, TransitionAssignment::None, {3, -1}); // out of range
    EXPECT_FALSE(assignCatalogueChoice(project, 151, {0, 1, 2}));
    EXPECT_EQ(stylesOf(project), (QList<int>{5, 6, 7}));
    EXPECT_FALSE(project.projectModified());

    // Choice 118 is written to pictures 2 and 0 in the order given. With choice 153, picture 1
    // keeps 6 and picture 2 gets 7, which matches a series that starts from picture 1's style.
    EXPECT_TRUE(assignCatalogueChoice(project, 118, {2, 0}));
    EXPECT_EQ(stylesOf(project), (QList<int>{118, 6, 118}));
    EXPECT_TRUE(assignCatalogueChoice(project, 153, {1, 2}));
    EXPECT_EQ(stylesOf(project), (QList<int>{118, 6, 7}));
}

// Pictures 0 and 2 start with an interval of 0. Setting every transition to 0 leaves them with no
// time at all, so their interval rises to 1. The call returns the indexes of the pictures raised,
// {0, 2}, while picture 1 keeps its interval of 3. The second step shows the same rule the other
// way round, on transition time.
TEST(PictureTimes, ZeroRuleRaisesTheOtherTimeOfPicturesLeftWithNone)
{
    Project project;
    project.replaceData(showOf(3, {}, 3, 3));
    project.setIntervalSeconds(0, 0);
    project.setIntervalSeconds(2, 0);

    EXPECT_EQ(setPictureTime(project, PictureTime::Transition, 0, {0, 1, 2}), (QList<int>{0, 2}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(project.picture(i).transitionSeconds, 0) << i;
    EXPECT_EQ(project.picture(0).intervalSeconds, 1);
    EXPECT_EQ(project.picture(1).intervalSeconds, 3);
    EXPECT_EQ(project.picture(2).intervalSeconds, 1);

    EXPECT_EQ(setPictureTime(project, PictureTime::Interval, 0, {1}), (QList<int>{1}));
    EXPECT_EQ(project.picture(1).transitionSeconds, 1);
    EXPECT_EQ(project.picture(1).intervalSeconds, 0);
}

// One spread of the soundtrack's total length over `pictures` pictures. The last picture has its
// own pair of times, because it takes what the even share leaves over.
struct SynchronizeCase
{
    int audioSeconds = 0;
    int pictures = 0;
    Synchronization result = Synchronization::Assigned;
    int transitionSeconds = 0; // of every picture but the last
    int intervalSeconds = 0;
    int lastTransitionSeconds = 0;
    int lastIntervalSeconds = 0;
};

class Synchronize : public ::testing::TestWithParam<SynchronizeCase>
{
};

TEST_P(Synchronize, SpreadsTheMusicOverThePictures)
{
    const SynchronizeCase& test = GetParam();
    Project project;
    // Every picture starts at 4 and 9 seconds, so the Unchanged case shows these values kept. The
    // two soundtrack rows split the length, for example 61 into 30 and 31.
    ProjectData data = showOf(test.pictures, {}, 4, 9);
    // Two files, so the total is what is spread, not one file's time.
    data.soundtrack = {
        SoundtrackRow{QStringLiteral("/music/a.mp3"), test.audioSeconds / 2},
        SoundtrackRow{QStringLiteral("/music/b.wav"), test.audioSeconds - test.audioSeconds / 2}};
    project.replaceData(data);

    EXPECT_EQ(synchronizeTimes(project), test.result);
    // The modified flag is expected in every case, Unchanged included.
    EXPECT_TRUE(project.projectModified());
    for (int i = 0; i < test.pictures; ++i) {
        const bool last = i == test.pictures - 1;
        EXPECT_EQ(project.picture(i).transitionSeconds,
                  last ? test.lastTransitionSeconds : test.transitionSeconds)
            << i;
        EXPECT_EQ(project.picture(i).intervalSeconds,
                  last ? test.lastIntervalSeconds : test.intervalSeconds)
            << i;
    }
    // Only an assigned spread must add up to the music's length exactly.
    if (test.result == Synchronization::Assigned) {
        EXPECT_EQ(project.totalVideoSeconds(), test.audioSeconds);
    }
}

// Worked sums: 100 over 8 pictures is 7 × (6 + 6) + 8 + 8. 23 over 3 is 2 × (4 + 3) + 5 + 4. 5
// over 8 leaves seven pictures at 0 and gives the last one 3 + 2. 7 over one picture is 4 + 3. For
// 61 over 2, the times stay 4 and 9.
INSTANTIATE_TEST_SUITE_P(
    MusicOverPictures, Synchronize,
    ::testing::Values(SynchronizeCase{100, 8, Synchronization::Assigned, 6, 6, 8, 8},
                      SynchronizeCase{61, 2, Synchronization::Unchanged, 4, 9, 4, 9},
                      SynchronizeCase{5, 8, Synchronization::Assigned, 0, 0, 3, 2},
                      SynchronizeCase{60, 2, Synchronization::Assigned, 15, 15, 15, 15},
                      SynchronizeCase{7, 1, Synchronization::Assigned, 0, 0, 4, 3},
                      SynchronizeCase{23, 3, Synchronization::Assigned, 4, 3, 5, 4}));

// With music but no pictures, nothing is spread and the modified flag stays false.
TEST(PictureTimes, SynchronizeWithoutPicturesLeavesTheProjectAlone)
{
    Project project;
    ProjectData data;
    data.soundtrack = {SoundtrackRow{QStringLiteral("/music/a.mp3"), 100}};
    project.replaceData(data);
    EXPECT_EQ(synchronizeTimes(project), Synchronization::NoPictures);
    EXPECT_FALSE(project.projectModified());
}

} // namespace
} // namespace lumetta
