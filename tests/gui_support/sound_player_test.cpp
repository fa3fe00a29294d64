#include <sys/stat.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "gui_support/sound_player.h"
#include "test_paths.h"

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

// A named pipe would keep the media back end waiting for a writer, a device would be read
// without end: both are refused at once, with a message that names the file, and the track
// ends so that a soundtrack moves on.
TEST(QtSoundPlayer, RefusesWhatIsNotARegularFileAtOnce)
{
    testing::testApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        QString path;
        const char* problem;
    } files[] = {
        {fifo, "named pipe"},
        {QStringLiteral("/dev/zero"), "device"},
        {dir.path(), "folder"},
        {dir.filePath(QStringLiteral("missing.mp3")), "file not found"},
    };
    QtSoundPlayer player;
    for (const auto& file : files) {
        QStringList errors;
        int ends = 0;
        player.setErrorNotice([&errors](const QString& message) { errors.append(message); });
        player.setOnTrackEnded([&ends] { ++ends; });
        player.play(file.path);
        EXPECT_EQ(ends, 1) << file.path.toStdString();
        ASSERT_EQ(errors.size(), 1) << file.path.toStdString();
        EXPECT_TRUE(errors.front().startsWith(QStringLiteral("Cannot play ") + file.path))
            << errors.front().toStdString();
        EXPECT_TRUE(errors.front().contains(QLatin1String(file.problem)))
            << errors.front().toStdString();
    }
    player.setOnTrackEnded(nullptr);
    player.setErrorNotice(nullptr);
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
