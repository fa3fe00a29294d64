// Quick shows of detailed pictures judged by a model of the player's decoder that follows the
// multiplex clock (system_target_decoder.h): every picture arrives whole by its decoding time
// and the video buffer never overflows, on every disc type.

#include <iostream>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/encoder_test_support.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"
#include "convert/system_target_decoder.h"

namespace lumetta {
namespace {

using encoder_testing::modelVideoDecoder;

// The model itself, on a stream written by hand: two packs of 2048 bytes at 10.08 Mbit/s, the
// second picture's data arriving after its decoding time.
QByteArray handMadeStream(std::int64_t secondPackScr90k)
{
    QByteArray stream;
    auto pack = [&stream](std::int64_t scr90k) {
        const std::int64_t muxRate = 10080000 / 400;
        const unsigned char header[14] = {
            0x00,
            0x00,
            0x01,
            0xba,
            static_cast<unsigned char>(0x44 | ((scr90k >> 27) & 0x38) | ((scr90k >> 28) & 0x03)),
            static_cast<unsigned char>(scr90k >> 20),
            static_cast<unsigned char>(((scr90k >> 12) & 0xf8) | 0x04 | ((scr90k >> 13) & 0x03)),
            static_cast<unsigned char>(scr90k >> 5),
            static_cast<unsigned char>(((scr90k << 3) & 0xf8) | 0x04),
            0x01,
            static_cast<unsigned char>(muxRate >> 14),
            static_cast<unsigned char>(muxRate >> 6),
            static_cast<unsigned char>(((muxRate << 2) & 0xfc) | 0x03),
            0xf8};
        stream.append(reinterpret_cast<const char*>(header), sizeof header);
    };
    auto timestamp = [](unsigned char prefix, std::int64_t t) {
        QByteArray bytes(5, 0);
        bytes[0] = static_cast<char>(prefix | ((t >> 29) & 0x0e) | 1);
        bytes[1] = static_cast<char>(t >> 22);
        bytes[2] = static_cast<char>(((t >> 14) & 0xfe) | 1);
        bytes[3] = static_cast<char>(t >> 7);
        bytes[4] = static_cast<char>(((t << 1) & 0xfe) | 1);
        return bytes;
    };
    auto video = [&](std::int64_t dts, const QByteArray& payload) {
        QByteArray packet("\x00\x00\x01\xe0", 4);
        const qsizetype length = 3 + 10 + payload.size();
        packet.append(static_cast<char>(length >> 8));
        packet.append(static_cast<char>(length & 0xff));
        packet.append("\x81\xc0\x0a", 3);
        packet.append(timestamp(0x30, dts + 3003));
        packet.append(timestamp(0x10, dts));
        packet.append(payload);
        stream.append(packet);
    };
    // A sequence header (29.97 frames per second) and a picture, then a second picture.
    QByteArray first("\x00\x00\x01\xb3\x2d\x01\xe0\x24\xff\xff\xe0\x00", 12);
    first.append(QByteArray("\x00\x00\x01\x00", 4));
    first.append(QByteArray(2000 - first.size(), '\x55'));
    QByteArray second("\x00\x00\x01\x00", 4);
    second.append(QByteArray(2000 - second.size(), '\x55'));
    pack(90000);
    video(90000 + 9000, first);
    pack(secondPackScr90k);
    video(90000 + 9000 + 3003, second);
    stream.append("\x00\x00\x01\xb9", 4);
    return stream;
}

TEST(DecoderModelTest, FindsLatePicturesAndOverflows)
{
    const auto onTime = modelVideoDecoder(handMadeStream(90000 + 500), 224 * 1024);
    ASSERT_TRUE(onTime.error.isEmpty()) << onTime.error.toStdString();
    EXPECT_EQ(onTime.packs, 2);
    EXPECT_EQ(onTime.pictures, 2);
    EXPECT_EQ(onTime.latePictures, 0);
    EXPECT_EQ(onTime.overflows, 0);
    EXPECT_NEAR(onTime.fullestBytes, 2 * 2000, 1);

    // The second pack comes 50 ms after the second picture's decoding time.
    const auto late = modelVideoDecoder(handMadeStream(90000 + 9000 + 3003 + 4500), 224 * 1024);
    ASSERT_TRUE(late.error.isEmpty());
    EXPECT_EQ(late.latePictures, 1);
    EXPECT_NEAR(late.latestSeconds, 0.05, 0.003);

    // A buffer of 3000 bytes cannot take both pictures before the first is decoded.
    const auto small = modelVideoDecoder(handMadeStream(90000 + 500), 3000);
    EXPECT_GE(small.overflows, 1);

    EXPECT_FALSE(modelVideoDecoder(QByteArray("\x00\x00\x01\xba\x44", 5), 1000).error.isEmpty());
}

// Detailed pictures in quick succession: cuts held half a second, and short crossfades, each
// picture starting a group. The intra pictures are as large as the rate control lets them be.
struct QuickShow
{
    double frameRate = 25.0;
    int pictures = 12;
    int fadeFrames = 4;
    double holdSeconds = 0.5;
    std::vector<QImage> images;
    int picture = 0;
    int inPicture = 0;

    void next(encoder::VideoSource& source)
    {
        if (picture == pictures) {
            source.finished();
            return;
        }
        const QImage& to = images[static_cast<std::size_t>(picture)];
        // Even pictures come by a cut, odd ones by a crossfade.
        const int fades = picture % 2 == 0 ? 0 : fadeFrames;
        if (inPicture == 0) {
            source.startGroup();
            source.setFrameRate(frameRate);
        }
        if (inPicture < fades) {
            const QImage& from = images[static_cast<std::size_t>(picture - 1)];
            source.setFrame(encoder_testing::blend(from, to, (inPicture + 1) * 256 / (fades + 1)));
            ++inPicture;
            return;
        }
        source.setFrame(to);
        source.setFrameRate(1.0 / holdSeconds);
        ++picture;
        inPicture = 0;
    }
};

class DecoderModelShowTest : public ::testing::TestWithParam<int>
{
};

TEST_P(DecoderModelShowTest, QuickShowOfDetailedPicturesArrivesInTime)
{
    const OutputType& type = *findOutputType(GetParam());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString music = folder.filePath(QStringLiteral("music.wav"));
    ASSERT_TRUE(encoder_testing::writeWav(music, type.audioSampleRateHz, 2, 16, 4.0));
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = folder.filePath(QStringLiteral("quick.mpg"));
    QuickShow show;
    show.frameRate = type.outputFrameRate;
    for (int i = 0; i < show.pictures; ++i)
        show.images.push_back(encoder_testing::photoLike(type.width, type.height,
                                                         static_cast<std::uint32_t>(40 + i), 12));
    encoder::JobControl control;
    EncoderJobCallbacks callbacks;
    callbacks.videoSource = [&show](encoder::VideoSource& source) {
        show.next(source);
    };
    const Result<EncoderJobOutcome> outcome = runEncoderJob(options, {music}, callbacks, control);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();

    const QString keep = qEnvironmentVariable("LUMETTA_TEST_KEEP_OUTPUT");
    if (!keep.isEmpty())
        QFile::copy(options.outputFileName,
                    QDir(keep).filePath(type.shortName + QStringLiteral("-quick.mpg")));
    QFile file(options.outputFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto report =
        modelVideoDecoder(file.readAll(), static_cast<double>(type.codec.vbvBufferBits) / 8);
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    std::cout << type.shortName.toStdString() << ": " << report.pictures << " pictures in "
              << report.packs << " packs, " << report.latePictures << " late (the first at "
              << report.firstLateSeconds << " s, up to " << report.latestSeconds * 1000
              << " ms), buffer up to " << report.fullestBytes / 1024 << " KiB\n";
    EXPECT_GE(report.pictures, show.pictures);
    EXPECT_EQ(report.latePictures, 0);
    EXPECT_EQ(report.overflows, 0);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, DecoderModelShowTest, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& param) {
                             QString name = findOutputType(param.param)->shortName;
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

} // namespace
} // namespace lumetta
