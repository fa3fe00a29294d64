#include <QString>

#include <gtest/gtest.h>

#include "convert/encoder/audio_feed.h"
#include "test_paths.h"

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

} // namespace
} // namespace lumetta
