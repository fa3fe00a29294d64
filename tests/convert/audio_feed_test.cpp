#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/encoder/audio_feed.h"
#include "test_paths.h"
#include "test_support.h"

namespace lumetta {
namespace {

// Each sample of a file becomes output rate / file rate samples: a file that says it has one
// sample a second (a kept fuzz input, FLAC in Ogg) would have the feed make 44100 samples of
// each, with buffers to match. It is refused with a message that names the file and the rate.
TEST(AudioFeedTest, SampleRateOfNoMusicIsRefused)
{
    const QString kept = QStringLiteral(LUMETTA_SOURCE_DIR "/fuzz/regressions/audio_feed/"
                                        "flac-in-ogg-with-a-gap-of-three-billion-seconds");
    const Result<void> checked = encoder::AudioFeed::checkFile(kept);
    ASSERT_FALSE(checked.ok());
    EXPECT_TRUE(checked.errorMessage().startsWith(QStringLiteral("cannot read music file ") + kept))
        << checked.errorMessage().toStdString();
    EXPECT_TRUE(checked.errorMessage().contains(QStringLiteral("sample rate of 1 Hz")))
        << checked.errorMessage().toStdString();
}

// MPEG audio frames each carry their own rate and channels, and joined files change them on the
// way: stereo at 22,050 Hz, then mono at 44,100 Hz, then stereo again. Every part is converted at
// its own rate (a part taken at the wrong rate would change the music's length), and a frame
// with fewer channels than the one before is not read past its end.
TEST(AudioFeedTest, FollowsTheSoundFormatWithinAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Part
    {
        int rateHz;
        int channels;
    };
    const Part parts[] = {{22050, 2}, {44100, 1}, {32000, 2}};
    QByteArray joined;
    for (const Part& part : parts) {
        const QString wav =
            testing::writeWav(folder.filePath(QStringLiteral("part.wav")), 1.0,
                              testing::WavFormat{part.rateHz, part.channels, 16, 0.3});
        ASSERT_FALSE(wav.isEmpty());
        const QString coded = folder.filePath(QStringLiteral("part.mp2"));
        const testing::ToolRun run = testing::runTool(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("mp2"),
             QStringLiteral("-b:a"), QStringLiteral("128k"), coded});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        QFile file(coded);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        joined += file.readAll();
    }
    const QString music = folder.filePath(QStringLiteral("joined.mp2"));
    QFile out(music);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(joined);
    out.close();

    encoder::AudioFeed feed({music}, 44100, 2, 224);
    ASSERT_TRUE(feed.openEncoder().ok());
    feed.start();
    std::int64_t musicSamples = -1;
    while (std::optional<encoder::AudioItem> item = feed.next()) {
        if (item->filesEndSample >= 0) {
            musicSamples = item->filesEndSample;
            break;
        }
    }
    feed.stop();
    ASSERT_FALSE(feed.failure().has_value()) << feed.failure()->message.toStdString();
    // Three seconds, give or take the coded frames' padding (1,152 samples each).
    EXPECT_NEAR(static_cast<double>(musicSamples), 3 * 44100.0, 3 * 2 * 1152.0);
}

} // namespace
} // namespace lumetta
