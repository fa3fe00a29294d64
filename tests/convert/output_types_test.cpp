#include <bit>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "convert/output_types.h"

namespace lumetta {
namespace {

TEST(OutputTypesTest, SixTypesWithTheirSizesRatesAndStreams)
{
    struct Expected
    {
        int number;
        int width;
        int height;
        int framesPerSecond;
        bool mpeg2;
        int sampleRateHz;
        const char* muxer;
        int gopSize;
    };
    const Expected expected[] = {
        {1, 720, 480, 29, true, 48000, "dvd", 18},  {2, 480, 480, 29, true, 44100, "svcd", 18},
        {3, 352, 240, 29, false, 44100, "vcd", 18}, {4, 720, 576, 25, true, 48000, "dvd", 15},
        {5, 480, 576, 25, true, 44100, "svcd", 15}, {6, 352, 288, 25, false, 44100, "vcd", 15},
    };
    ASSERT_EQ(outputTypes().size(), std::size(expected) + 2); // and the two HD types
    for (const Expected& e : expected) {
        const OutputType* type = findOutputType(e.number);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->width, e.width);
        EXPECT_EQ(type->height, e.height);
        EXPECT_EQ(type->framesPerSecond, e.framesPerSecond);
        EXPECT_EQ(type->mpeg2, e.mpeg2);
        EXPECT_EQ(type->audioSampleRateHz, e.sampleRateHz);
        EXPECT_EQ(type->codec.muxerName, QLatin1String(e.muxer));
        EXPECT_EQ(type->codec.gopSize, e.gopSize);
        EXPECT_EQ(type->audioChannels, 2);
        EXPECT_EQ(type->audioBitRateKbps, 224);
        // The NTSC rate is the double nearest 30000/1001, PAL exactly 25.
        if (e.framesPerSecond == 29)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(type->outputFrameRate), 0x403DF853E2556B28u);
        else
            EXPECT_EQ(type->outputFrameRate, 25.0);
        EXPECT_EQ(findOutputType(type->shortName), type);
        EXPECT_TRUE(type->onDisc());
        EXPECT_EQ(type->isDvd(), std::string_view(e.muxer) == "dvd");
        EXPECT_TRUE(type->allowsSeparateStreams);
        EXPECT_TRUE(type->framesPerSecondChoices.isEmpty());
        EXPECT_EQ(type->fileExtension, QStringLiteral("mpg"));
    }
    EXPECT_EQ(findOutputType(0), nullptr);
    EXPECT_EQ(findOutputType(9), nullptr);
    EXPECT_EQ(findOutputType(QStringLiteral("PAL-VCD")), findOutputType(6));
    EXPECT_EQ(findOutputType(QStringLiteral("secam-dvd")), nullptr);
}

// The HD types follow the disc types: square pixels, a rate of the user's choice (30 unless 25
// is chosen, and never one the type does not offer), H.264 and AAC in MP4.
TEST(OutputTypesTest, HdTypesForSharing)
{
    struct Expected
    {
        OutputTypeNumber number;
        const char* name;
        const char* shortName;
        int width;
        int height;
    };
    const Expected expected[] = {
        {OutputTypeNumber::Hd1080, "HD 1080p", "hd1080", 1920, 1080},
        {OutputTypeNumber::Hd720, "HD 720p", "hd720", 1280, 720},
    };
    for (const Expected& e : expected) {
        const OutputType* type = findOutputType(e.number);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->number, e.number);
        EXPECT_EQ(type->dialogChoice, QLatin1String(e.name));
        EXPECT_EQ(findOutputType(QLatin1String(e.shortName)), type);
        EXPECT_EQ(type->width, e.width);
        EXPECT_EQ(type->height, e.height);
        EXPECT_FALSE(type->onDisc());
        EXPECT_FALSE(type->allowsSeparateStreams);
        EXPECT_EQ(type->fileExtension, QStringLiteral("mp4"));
        EXPECT_EQ(type->audioSampleRateHz, 48000);
        EXPECT_EQ(type->codec.videoCodecName, QStringLiteral("libx264"));
        EXPECT_EQ(type->codec.audioCodecName, QStringLiteral("aac"));
        EXPECT_EQ(type->codec.muxerName, QStringLiteral("mp4"));
        EXPECT_EQ(type->codec.constantRateFactor, hdX264Crf);
        EXPECT_EQ(type->codec.speedPreset, QLatin1String(hdX264Preset));
        EXPECT_EQ(type->captionScale, e.height / 480.0);
        for (const AspectRatio aspect : {AspectRatio::SquarePixels, AspectRatio::Standard4x3,
                                         AspectRatio::Wide16x9, AspectRatio::Cinema221x100})
            EXPECT_EQ(pixelAspect(*type, aspect), 1.0);

        ConversionOptions options;
        EXPECT_EQ(framesPerSecondFor(*type, options), 30);
        EXPECT_EQ(outputFrameRateFor(*type, options), 30.0);
        options.framesPerSecond = 25;
        EXPECT_EQ(framesPerSecondFor(*type, options), 25);
        EXPECT_EQ(outputFrameRateFor(*type, options), 25.0);
        options.framesPerSecond = 24;
        EXPECT_EQ(framesPerSecondFor(*type, options), 30);
        // A disc type keeps its own rate whatever is chosen.
        options.framesPerSecond = 25;
        EXPECT_EQ(framesPerSecondFor(*findOutputType(OutputTypeNumber::NtscDvd), options), 29);
    }
}

TEST(OutputTypesTest, BitRatesFitTheDiscStandards)
{
    for (const OutputType& type : outputTypes()) {
        if (!type.onDisc())
            continue;
        if (type.videoBitRateSource == VideoBitRateSource::DvdChoices) {
            EXPECT_EQ(type.codec.packetSizeBytes, 2048);
            EXPECT_EQ(type.codec.muxRateBitsPerSecond, 10080000);
            continue;
        }
        EXPECT_EQ(type.codec.packetSizeBytes, 2324);
        if (type.videoConstantRate) {
            // VCD: 1150 kbit/s constant, which with 224 kbit/s audio fills 75 sectors a second.
            EXPECT_EQ(type.videoBitRateKbps, 1150);
            EXPECT_EQ(type.codec.muxRateBitsPerSecond, 2352 * 75 * 8);
        } else {
            // SVCD: video and audio together stay under the 2778 kbit/s of a double-speed disc.
            EXPECT_EQ(type.videoBitRateKbps, 2375);
            EXPECT_LE(type.videoMaxBitRateKbps + type.audioBitRateKbps, 2778);
            EXPECT_TRUE(type.codec.scanOffset);
        }
    }
}

// The shape of a pixel on the screen for each type and aspect choice: MPEG-2 types carry the
// display aspect exactly; the VCD types carry the entry of the MPEG-1 list the encoder writes.
TEST(OutputTypesTest, PixelAspectOfEachTypeAndChoice)
{
    struct Case
    {
        int type;
        double fourByThree;
        double sixteenByNine;
    };
    const Case cases[] = {
        {1, 8.0 / 9, 32.0 / 27},   {2, 4.0 / 3, 16.0 / 9}, {3, 1 / 1.0950, 1 / 0.8437},
        {4, 16.0 / 15, 64.0 / 45}, {5, 1.6, 32.0 / 15},    {6, 1 / 0.9157, 1 / 0.6735},
    };
    for (const Case& c : cases) {
        const OutputType& type = *findOutputType(c.type);
        EXPECT_DOUBLE_EQ(pixelAspect(type, AspectRatio::Standard4x3), c.fourByThree) << c.type;
        // A value outside the list counts as 4:3.
        EXPECT_DOUBLE_EQ(pixelAspect(type, static_cast<AspectRatio>(0)), c.fourByThree) << c.type;
        EXPECT_DOUBLE_EQ(pixelAspect(type, AspectRatio::Wide16x9), c.sixteenByNine) << c.type;
        EXPECT_EQ(pixelAspect(type, AspectRatio::SquarePixels), 1.0) << c.type;
    }
}

} // namespace
} // namespace lumetta
