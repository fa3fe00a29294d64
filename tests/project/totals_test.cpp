/*
 * Tests how totalsBars turns the video and audio totals into two bar percentages. It also tests
 * how Project::addMusicFiles replaces a silent soundtrack with real music.
 */
#include <limits>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/test_files.h"
#include "project/project.h"
#include "project/totals.h"

namespace lumetta {
namespace {

TEST(TotalsBars, TheLongerIsFullAndTheShorterShowsItsShare)
{
    constexpr int huge = std::numeric_limits<int>::max();
    struct Case
    {
        int videoSeconds;
        int audioSeconds;
        TotalsBars expected;
    };
    // The longer total gets 100 and the shorter its share, truncated: 10 of 30 gives 33, huge - 1
    // of huge gives 99, and 1 of huge gives 0. With both totals zero, both bars are 0.
    const Case cases[] = {
        {0, 0, {0, 0}},    {10, 30, {33, 100}},  {60, 30, {100, 50}},         {10, 0, {100, 0}},
        {0, 10, {0, 100}}, {30, 30, {100, 100}}, {huge - 1, huge, {99, 100}}, {huge, 1, {100, 0}},
    };
    for (const Case& c : cases) {
        const TotalsBars bars = totalsBars(c.videoSeconds, c.audioSeconds);
        EXPECT_EQ(bars.videoPercent, c.expected.videoPercent)
            << c.videoSeconds << "/" << c.audioSeconds;
        EXPECT_EQ(bars.audioPercent, c.expected.audioPercent)
            << c.videoSeconds << "/" << c.audioSeconds;
    }
}

TEST(AddMusicFiles, RealMusicReplacesOnlyTheSilentFileOnItsOwn)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString silent = test::writeSilentWav(folder, QStringLiteral("nosound.mp3"), 1000);
    const QString song = test::writeSilentWav(folder, QStringLiteral("song.wav"), 2000);
    const QString other = test::writeSilentWav(folder, QStringLiteral("other.wav"), 1000);
    // Lists the paths of the soundtrack rows in order.
    const auto paths = [](const Project& project) {
        QStringList list;
        for (int row = 0; row < project.soundtrackCount(); ++row)
            list.append(project.soundtrackRow(row).path);
        return list;
    };

    Project project;
    project.setSilentSoundtrack(silent);
    // An empty list means every file was added. Here the song replaced the lone silent row.
    EXPECT_TRUE(project.addMusicFiles({song}, silent).isEmpty());
    EXPECT_EQ(paths(project), QStringList{song});

    // With other rows the silent file stays; so does a silent file named in other letter case.
    project.setSilentSoundtrack(silent);
    project.appendSoundtrack(song);
    (void)project.addMusicFiles({other}, silent);
    // With another row present, the silent row stays and the new file is appended.
    EXPECT_EQ(paths(project), (QStringList{silent, song, other}));
    project.setSilentSoundtrack(silent);
    (void)project.addMusicFiles({other}, silent.toUpper());
    EXPECT_EQ(paths(project), (QStringList{silent, other}));

    // A file whose play time cannot be read is added and named.
    const QString missing = folder.filePath(QStringLiteral("missing.mp3"));
    // The missing file is still added and is returned, since its play time cannot be read. That
    // gives four rows: silent, other, missing and song.
    EXPECT_EQ(project.addMusicFiles({missing, song}, silent), QStringList{missing});
    EXPECT_EQ(project.soundtrackCount(), 4);
}

} // namespace
} // namespace lumetta
