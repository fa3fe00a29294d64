// What a player gets out of the written stream: the sound after the music, and whether every
// picture reaches the decoder in time.

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/coded_picture_sizes.h"
#include "convert/encoder_test_support.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"

namespace lumetta {
namespace {

using encoder_testing::DecodedAudio;

// Runs a job on a frame source; when the music is to stop with the pictures, the job is aborted
// once the last frame is handed over, as the conversion does.
template <typename Show>
Result<EncoderJobOutcome> runShow(const ConversionOptions& options, const QStringList& soundtrack,
                                  Show& show)
{
    // The abort goes through this control object. The progress callback captures it by reference
    // and runEncoderJob receives it too, so it must outlive the whole job.
    encoder::JobControl control;
    EncoderJobCallbacks callbacks;
    // Each time the job asks for video, it calls next on the show. next either hands over one
    // frame, possibly with a new frame rate, or signals that the show is finished.
    callbacks.videoSource = [&show](encoder::VideoSource& source) {
        show.next(source);
    };
    // The two counts are ignored. The abort fires only while encoding, only when stopMusicAtEnd is
    // set, and only once the show has handed over its last frame; otherwise the job runs to its
    // own end.
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        if (status == encoder::ProgressStatus::Encoding && options.stopMusicAtEnd &&
            show.allHandedOver())
            control.abort();
    };
    return runEncoderJob(options, soundtrack, callbacks, control);
}

// Reports the end once pictures × (movingFrames + 1) frames are out, e.g. 2 × (4 + 1) = 10 in the
// padding test.
struct PlainShow : encoder_testing::SyntheticShow
{
    bool allHandedOver() const { return handedOver == pictures * (movingFrames + 1); }
};

// Pictures of coloured noise, each fading into the next over one second and then held for a
// second: the hardest material for the rate control, which has filled its buffer during the
// hold when the next transition starts.
struct NoiseShow
{
    // Frame size in pixels; it stays zero until the test copies the output type's size, and both
    // values must be set before next is called.
    int width = 0;
    int height = 0;
    // Blend steps per transition; each picture takes framesPerSecond + 1 calls to next, the extra
    // call being the held frame.
    int framesPerSecond = 25;
    int transitions = 8;
    double holdSeconds = 1.0;
    // Frames handed over so far; it alone decides which picture and which blend step come next.
    int handedOver = 0;

    // With the defaults at 25 fps this is 8 × 26 = 208 frames; after that next signals finished.
    bool allHandedOver() const { return handedOver == transitions * (framesPerSecond + 1); }

    // The same seed always gives the same picture, so transition p ends on noise(p + 1) and
    // transition p + 1 starts from that same image. Each pixel gets 32 random bits with the top
    // byte forced to 0xff.
    QImage noise(int seed) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random() | 0xff000000U;
        }
        return image;
    }

    void next(encoder::VideoSource& source)
    {
        if (allHandedOver()) {
            source.finished();
            return;
        }
        // Example at 25 fps: handedOver 53 gives picture 2 and inPicture 1, the second blend step
        // from noise(2) towards noise(3).
        const int perPicture = framesPerSecond + 1;
        const int picture = handedOver / perPicture;
        const int inPicture = handedOver % perPicture;
        if (inPicture == 0) {
            m_from = noise(picture);
            m_to = noise(picture + 1);
            // The rate is reset at each transition start because the held frame before it left the
            // rate at 1 / holdSeconds.
            source.setFrameRate(framesPerSecond);
        }
        if (inPicture == framesPerSecond) {
            // The picture holds for its interval.
            source.setFrame(m_to);
            source.setFrameRate(1.0 / holdSeconds);
            ++handedOver;
            return;
        }
        // The weight runs from 0 at inPicture 0 (pure m_from) to 24 × 256 / 25 = 245 at 25 fps;
        // the full m_to appears only as the held frame.
        const int weight = inPicture * 256 / framesPerSecond;
        QImage frame(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const auto* a = reinterpret_cast<const std::uint8_t*>(m_from.constScanLine(y));
            const auto* b = reinterpret_cast<const std::uint8_t*>(m_to.constScanLine(y));
            auto* out = frame.scanLine(y);
            // Every byte of the 4-byte pixels is blended, the alpha byte included; it stays 0xff
            // because both inputs have 0xff there.
            for (int i = 0; i < width * 4; ++i)
                out[i] = static_cast<std::uint8_t>((a[i] * (256 - weight) + b[i] * weight) >> 8);
        }
        source.setFrame(frame);
        ++handedOver;
    }

private:
    // The two ends of the current transition, replaced whenever inPicture returns to 0.
    QImage m_from;
    QImage m_to;
};

class EncoderStreamTest : public ::testing::Test
{
protected:
    // Each test writes its music and its output here, so a folder that could not be created stops
    // the test before anything is written.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString path(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    QTemporaryDir m_folder;
};

// The codec's filter banks carry a sound on by a few hundred samples; after that the padding
// must be exact zeros.
constexpr std::int64_t filterTailSamples = 1152;

struct PaddingCase
{
    // Looked up with findOutputType, whose result the test dereferences without a check.
    int outputType;
    // Music length in samples per channel.
    std::int64_t musicFrames;
};

// Lets gtest show a failing case in words rather than as raw bytes.
void PrintTo(const PaddingCase& wanted, std::ostream* out)
{
    *out << "type " << wanted.outputType << ", " << wanted.musicFrames << " samples of music";
}

class PaddingTest : public EncoderStreamTest, public ::testing::WithParamInterface<PaddingCase>
{
};

TEST_P(PaddingTest, PaddingAfterTheMusicIsSilence)
{
    const PaddingCase& wanted = GetParam();
    const OutputType& type = *findOutputType(wanted.outputType);
    ASSERT_TRUE(encoder_testing::writeWavFrames(path("music.wav"), type.audioSampleRateHz, 2, 16,
                                                wanted.musicFrames));
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = path("show.mpg");
    PlainShow show;
    show.width = type.width;
    show.height = type.height;
    show.framesPerSecond = type.framesPerSecond;
    // Two pictures, each four moving frames and a one-second hold, give a show of 2 × (4 / fps +
    // 1) seconds. The audio after the music, up to that length, is the padding under test.
    show.movingFrames = 4;
    show.holdSeconds = 1.0;
    show.pictures = 2;
    const Result<EncoderJobOutcome> outcome = runShow(options, {path("music.wav")}, show);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();

    const DecodedAudio audio = encoder_testing::decodeAudio(options.outputFileName);
    ASSERT_TRUE(audio.ok);
    ASSERT_EQ(audio.channels, 2);
    // At least four 1152-sample audio frames must follow the music, so the silence check below has
    // something to examine.
    ASSERT_GT(audio.frames(), wanted.musicFrames + 4 * 1152);
    // The audio length must match the show's length within one 1152-sample frame plus one frame at
    // 25 fps.
    EXPECT_NEAR(static_cast<double>(audio.frames()) / type.audioSampleRateHz,
                show.expectedSeconds(), 1152.0 / type.audioSampleRateHz + 1.0 / 25);
    std::int64_t loud = 0;
    std::int64_t firstLoud = -1;
    // Samples are stereo-interleaved, so sample frame n starts at index 2n. The scan skips the
    // music and its filter tail, then counts every nonzero value after them.
    for (std::int64_t i = (wanted.musicFrames + filterTailSamples) * 2;
         i < static_cast<std::int64_t>(audio.samples.size()); ++i) {
        if (audio.samples[static_cast<std::size_t>(i)] != 0) {
            if (firstLoud < 0)
                firstLoud = i / 2;
            ++loud;
        }
    }
    EXPECT_EQ(loud, 0) << "first sound at sample " << firstLoud << " of " << audio.frames();
}

// Music lengths fall on, just short of and past an audio frame boundary for type 4: exactly 1152 ×
// 50, then 1, 300 or 500 samples short, then 600 over. Type 6 gets one exact case and one short
// case.
INSTANTIATE_TEST_SUITE_P(MusicLengths, PaddingTest,
                         ::testing::Values(PaddingCase{4, 1152 * 50}, PaddingCase{4, 1152 * 50 - 1},
                                           PaddingCase{4, 1152 * 50 - 300},
                                           PaddingCase{4, 1152 * 50 - 500},
                                           PaddingCase{4, 1152 * 50 + 600},
                                           PaddingCase{6, 1152 * 40},
                                           PaddingCase{6, 1152 * 40 - 200}));

TEST_F(EncoderStreamTest, KeptMusicPlaysToItsEnd)
{
    const OutputType& type = *findOutputType(4);
    // 96700 samples is not a multiple of 1152, so the music ends inside an audio frame.
    const std::int64_t musicFrames = 96000 + 700;
    ASSERT_TRUE(encoder_testing::writeWavFrames(path("music.wav"), type.audioSampleRateHz, 2, 16,
                                                musicFrames));
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = path("show.mpg");
    options.stopMusicAtEnd = false;
    PlainShow show;
    show.width = type.width;
    show.height = type.height;
    show.framesPerSecond = type.framesPerSecond;
    show.movingFrames = 3;
    show.holdSeconds = 0.5;
    show.pictures = 1;
    const Result<EncoderJobOutcome> outcome = runShow(options, {path("music.wav")}, show);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();
    const DecodedAudio audio = encoder_testing::decodeAudio(options.outputFileName);
    ASSERT_TRUE(audio.ok);
    EXPECT_GE(audio.frames(), musicFrames);
    // Upper bound: the music plus one audio frame plus one 25 fps frame's worth of samples.
    EXPECT_LT(audio.frames(), musicFrames + 1152 + type.audioSampleRateHz / 25);
    // The music's last 48 ms are heard, not cut or replaced.
    int loudest = 0;
    // Finds the peak over both channels of the last 2304 sample frames of the music.
    for (std::int64_t i = (musicFrames - 2304) * 2; i < musicFrames * 2; ++i)
        loudest = std::max(loudest, std::abs(int{audio.samples[static_cast<std::size_t>(i)]}));
    // A tail that was cut or zeroed would leave the peak near zero.
    EXPECT_GT(loudest, 8000);
    const std::vector<std::int64_t> pictures =
        encoder_testing::codedPictureBytes(options.outputFileName);
    // The video must last as long as the music: the count of coded pictures, at 25 per second,
    // matches the music's duration within one frame.
    EXPECT_NEAR(static_cast<double>(pictures.size()) / 25.0,
                static_cast<double>(musicFrames) / type.audioSampleRateHz, 1.0 / 25);
}

class BufferTest : public EncoderStreamTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(BufferTest, QuickTransitionsBetweenNoisyPicturesNeverUnderflow)
{
    const OutputType& type = *findOutputType(GetParam());
    // One second of music is enough here; only the video buffer is judged.
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 1.0));
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = path("show.mpg");
    NoiseShow show;
    show.width = type.width;
    show.height = type.height;
    show.framesPerSecond = type.framesPerSecond;
    const Result<EncoderJobOutcome> outcome = runShow(options, {path("music.wav")}, show);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();

    const std::vector<std::int64_t> pictures =
        encoder_testing::codedPictureBytes(options.outputFileName);
    // Requires at least one coded picture per blend step, transitions × fps, before the buffer is
    // judged.
    ASSERT_GE(pictures.size(), static_cast<std::size_t>(show.transitions * show.framesPerSecond));
    // This rate refills the decoder's buffer. Constant-rate types use their fixed bitrate, types
    // that take the rate from DVD choices use options.dvdMaxBitrate, and all other types use their
    // own maximum.
    const std::int64_t maxRateKbps = type.videoConstantRate ? type.videoBitRateKbps
                                     : type.videoBitRateSource == VideoBitRateSource::DvdChoices
                                         ? options.dvdMaxBitrate
                                         : type.videoMaxBitRateKbps;
    // Coded picture sizes go in with the codec's buffer size in bits, the rate converted from
    // kbit/s to bit/s, and the output frame rate.
    const int underflows = encoder_testing::bufferUnderflows(
        pictures, static_cast<double>(type.codec.vbvBufferBits),
        static_cast<double>(maxRateKbps) * 1000.0, type.outputFrameRate);
    // The largest coded picture goes into the failure message to help judge a failure.
    std::int64_t largest = 0;
    for (const std::int64_t bytes : pictures)
        largest = std::max(largest, bytes);
    EXPECT_EQ(underflows, 0) << "of " << pictures.size() << " pictures; the largest has " << largest
                             << " bytes";
}

// Output types 1 to 6; the end of the range is exclusive.
INSTANTIATE_TEST_SUITE_P(AllTypes, BufferTest, ::testing::Range(1, 7));

} // namespace
} // namespace lumetta
