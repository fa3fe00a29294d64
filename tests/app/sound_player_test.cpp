#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "app/sound_player.h"

namespace lumetta {
namespace {

// Plays `path` and runs the event loop until the player reports the end of the track or
// `limitMs` passed. Returns how many ends were reported.
int playToTheEnd(QtSoundPlayer& player, const QString& path, int limitMs)
{
    int ends = 0;
    QEventLoop loop;
    player.setOnTrackEnded([&] {
        ++ends;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    player.play(path);
    if (ends == 0)
        loop.exec();
    // A second report of the same end would arrive here.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    player.setOnTrackEnded(nullptr);
    return ends;
}

TEST(QtSoundPlayer, ReportsTheEndOfWavMp3AndUnplayableTracksOnce)
{
    testing::testApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtSoundPlayer player;
    const struct
    {
        QString path;
        int limitMs;
    } tracks[] = {
        {testing::writeWav(dir, QStringLiteral("one second.wav"), 1), 15000},
        {QStringLiteral(LUMETTA_SOURCE_DIR "/data/nosound.mp3"), 30000},
        {dir.filePath(QStringLiteral("missing.mp3")), 15000},
    };
    for (const auto& track : tracks)
        EXPECT_EQ(playToTheEnd(player, track.path, track.limitMs), 1) << track.path.toStdString();
}

TEST(QtSoundPlayer, StopReportsNothing)
{
    testing::testApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtSoundPlayer player;
    int ends = 0;
    player.setOnTrackEnded([&] { ++ends; });
    player.play(testing::writeWav(dir, QStringLiteral("one second.wav"), 1));
    player.stop();
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ends, 0);
}

} // namespace
} // namespace lumetta
