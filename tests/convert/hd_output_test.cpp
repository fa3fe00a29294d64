// The HD files for sharing: what ffprobe finds in them, the timing against the show, captions
// at the frame's scale, and what a held picture costs.

#include <cmath>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/caption_overlay.h"
#include "convert/conversion.h"
#include "convert/conversion_show.h"
#include "convert/output_types.h"
#include "convert/test_application.h"
#include "project/picture_motion.h"
#include "transitions/effects.h"

namespace lumetta {
namespace {

class HdOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testing::haveFfmpegTools())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        testing::ensureApplication();
        ASSERT_TRUE(m_dir.isValid());
    }

    ConversionOptions options(OutputTypeNumber type, int framesPerSecond, const QString& name)
    {
        ConversionOptions chosen;
        chosen.outputType = type;
        chosen.framesPerSecond = framesPerSecond;
        chosen.outputFileName = m_dir.filePath(name);
        return chosen;
    }

    // A picture with detail everywhere, like a photograph: rings over a colour ramp.
    QString writeDetailedPicture(const QString& name, int seed)
    {
        QImage image(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const double r = std::hypot(x - 320.0 + seed * 40, y - 240.0);
                const int ring = static_cast<int>(127 + 120 * std::sin(r / (6.0 + seed)));
                image.setPixel(x, y, qRgb(ring, (x * 255 / 640 + seed * 60) % 256, y * 255 / 480));
            }
        }
        const QString path = m_dir.filePath(name);
        return image.save(path) ? path : QString();
    }

    static PictureEntry picture(const QString& path, int transitionSeconds, int intervalSeconds,
                                int style)
    {
        PictureEntry entry;
        entry.path = path;
        entry.style = style;
        entry.transitionSeconds = transitionSeconds;
        entry.intervalSeconds = intervalSeconds;
        return entry;
    }

    QTemporaryDir m_dir;
};

// The times of the video's key frames (packets flagged K).
QList<double> keyFrameSeconds(const QString& path)
{
    QByteArray csv;
    testing::runTool(QStringLiteral("ffprobe"),
                     {QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-select_streams"), QStringLiteral("v"),
                      QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,flags"),
                      QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                     &csv);
    QList<double> times;
    for (const QByteArray& line : csv.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() >= 2 && fields[1].startsWith('K'))
            times.append(fields[0].toDouble());
    }
    std::sort(times.begin(), times.end());
    return times;
}

// The bytes of the video stream's packets.
qint64 videoBytes(const QString& path)
{
    QByteArray csv;
    testing::runTool(QStringLiteral("ffprobe"),
                     {QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-select_streams"), QStringLiteral("v"),
                      QStringLiteral("-show_entries"), QStringLiteral("packet=size"),
                      QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                     &csv);
    qint64 bytes = 0;
    for (const QByteArray& line : csv.split('\n'))
        bytes += line.trimmed().toLongLong();
    return bytes;
}

struct HdCase
{
    friend void PrintTo(const HdCase& c, std::ostream* out)
    {
        *out << "type " << static_cast<int>(c.type) << " at " << c.framesPerSecond;
    }

    OutputTypeNumber type;
    int framesPerSecond;
    int width;
    int height;
    bool keepMusic;      // music longer than the pictures plays on, the last picture held
    double musicSeconds; // otherwise shorter, padded with silence
};

class HdStreamTest : public HdOutputTest, public ::testing::WithParamInterface<HdCase>
{
};

// Two pictures: 1 s from black, a 5-second hold (key frames must still come every 2 seconds,
// the first a second into the hold), a 1-second transition and a 1-second hold: 8 s of pictures.
TEST_P(HdStreamTest, StreamsAreWhatPhonesAndWebPagesPlay)
{
    const HdCase c = GetParam();
    ProjectData show;
    show.pictures = {picture(writeDetailedPicture(QStringLiteral("a.png"), 0), 1, 5, 0),
                     picture(writeDetailedPicture(QStringLiteral("b.png"), 1), 1, 1, 19)};
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing::writeWav(wav, c.musicSeconds, 22050));
    show.soundtrack = {SoundtrackRow{wav, 1}};
    ConversionOptions chosen = options(c.type, c.framesPerSecond, QStringLiteral("show.mp4"));
    chosen.stopMusicAtEnd = !c.keepMusic;
    const ConversionResult result = testing::convertNow(show, chosen);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.errorMessage.toStdString();

    const testing::Probe probe = testing::probe(chosen.outputFileName);
    EXPECT_EQ(testing::text(probe.video, "codec_name"), QStringLiteral("h264"));
    EXPECT_EQ(testing::text(probe.video, "profile"), QStringLiteral("High"));
    EXPECT_EQ(testing::text(probe.video, "pix_fmt"), QStringLiteral("yuv420p"));
    EXPECT_EQ(probe.video.value(QStringLiteral("width")).toInt(), c.width);
    EXPECT_EQ(probe.video.value(QStringLiteral("height")).toInt(), c.height);
    EXPECT_EQ(testing::text(probe.video, "sample_aspect_ratio"), QStringLiteral("1:1"));
    EXPECT_EQ(testing::text(probe.video, "display_aspect_ratio"), QStringLiteral("16:9"));
    EXPECT_EQ(testing::text(probe.video, "r_frame_rate"),
              QStringLiteral("%1/1").arg(c.framesPerSecond));
    EXPECT_EQ(testing::text(probe.video, "avg_frame_rate"),
              QStringLiteral("%1/1").arg(c.framesPerSecond));
    EXPECT_EQ(testing::text(probe.audio, "codec_name"), QStringLiteral("aac"));
    EXPECT_EQ(testing::text(probe.audio, "sample_rate").toInt(), 48000);
    EXPECT_EQ(probe.audio.value(QStringLiteral("channels")).toInt(), 2);

    // Both streams last the show within one frame; the AAC priming is not counted.
    const double period = 1.0 / c.framesPerSecond;
    const double expectedSeconds = c.keepMusic ? c.musicSeconds : 8.0;
    const double videoSeconds = testing::text(probe.video, "duration").toDouble();
    const double audioSeconds = testing::text(probe.audio, "duration").toDouble();
    EXPECT_NEAR(videoSeconds, expectedSeconds, period + 1e-6);
    EXPECT_NEAR(audioSeconds, expectedSeconds, period + 1e-6);
    EXPECT_NEAR(testing::text(probe.audio, "start_time").toDouble(), 0.0, 1e-6);

    const QList<double> keys = keyFrameSeconds(chosen.outputFileName);
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.front(), 0.0);
    for (qsizetype i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 2.0 + 1e-6) << "after " << keys[i - 1] << " s";
    EXPECT_LE(videoSeconds - keys.back(), 2.0 + period);

    // The index (moov) comes before the media data (mdat).
    QFile file(chosen.outputFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(1 << 20);
    const qsizetype moov = head.indexOf("moov");
    const qsizetype mdat = head.indexOf("mdat");
    ASSERT_GE(moov, 0);
    ASSERT_GE(mdat, 0);
    EXPECT_LT(moov, mdat);
}

INSTANTIATE_TEST_SUITE_P(
    HdTypes, HdStreamTest,
    ::testing::Values(HdCase{OutputTypeNumber::Hd1080, 30, 1920, 1080, false, 3.0},
                      HdCase{OutputTypeNumber::Hd720, 25, 1280, 720, true, 9.5}),
    [](const ::testing::TestParamInfo<HdCase>& param) {
        return findOutputType(param.param.type)->shortName.toStdString() + "_" +
               std::to_string(param.param.framesPerSecond);
    });

// A caption takes the same share of the frame's height on an HD frame as on the DVD frame it is
// measured against, and keeps its place in proportion.
TEST_F(HdOutputTest, CaptionKeepsItsShareOfTheFrameHeight)
{
    const QString record = QStringLiteral("0|0|24|16777215|0|0|2|2|0|1|Hello HD|0|0|Arial||");
    const auto inkRows = [&record](const OutputType& type) {
        QImage frame(type.width, type.height, QImage::Format_RGB32);
        frame.fill(Qt::black);
        CaptionOverlay overlay({record}, type.captionScale);
        overlay.draw(frame, 0);
        int top = type.height;
        int bottom = -1;
        for (int y = 0; y < type.height; ++y) {
            for (int x = 0; x < type.width; ++x) {
                if (qRed(frame.pixel(x, y)) > 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    break;
                }
            }
        }
        return std::pair{double(top) / type.height, double(bottom - top + 1) / type.height};
    };
    const auto [dvdTop, dvdShare] = inkRows(*findOutputType(OutputTypeNumber::NtscDvd));
    ASSERT_GT(dvdShare, 0.0);
    for (const OutputTypeNumber number : {OutputTypeNumber::Hd1080, OutputTypeNumber::Hd720}) {
        const OutputType& type = *findOutputType(number);
        const auto [top, share] = inkRows(type);
        // Within two DVD lines: glyphs are drawn at whole pixel sizes.
        EXPECT_NEAR(share, dvdShare, 2.0 / 480) << type.shortName.toStdString();
        EXPECT_NEAR(top, dvdTop, 2.0 / 480) << type.shortName.toStdString();
    }
}

// The frames of each picture's per-frame fidelity against a lossless render of the same show.
std::vector<double> framePsnr(const QString& path, const QString& reference, const QString& stats)
{
    testing::runTool(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                      QStringLiteral("-i"), reference, QStringLiteral("-lavfi"),
                      QStringLiteral("psnr=stats_file=") + stats, QStringLiteral("-f"),
                      QStringLiteral("null"), QStringLiteral("-")});
    QFile file(stats);
    std::vector<double> values;
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype at = line.indexOf("psnr_avg:");
        if (at >= 0) {
            const QByteArray value = line.mid(at + 9).split(' ').front();
            values.push_back(value == "inf" ? 100.0 : value.toDouble());
        }
    }
    return values;
}

// The encoder codes only the frames that change; held frames and crossfade frames are written
// beside it, mixed from the frames it coded. Every frame must still show what a lossless render of
// the same show shows: after fades from black and between pictures, with captions, a wipe
// coded frame by frame around B pictures of the encoder, a cut, a fade into a moving picture, a
// picture without a hold and a hold long enough for a key frame of its own and copies of it.
TEST_F(HdOutputTest, FramesWrittenBesideTheEncoderShowTheShow)
{
    const QString a = writeDetailedPicture(QStringLiteral("a.png"), 0);
    const QString b = writeDetailedPicture(QStringLiteral("b.png"), 1);
    const QString c = writeDetailedPicture(QStringLiteral("c.png"), 2);
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing::writeWav(wav, 1.0, 22050));
    ProjectData show;
    show.pictures = {picture(a, 1, 1, transitions::kFadeStyle),
                     picture(b, 1, 0, transitions::kFadeStyle),
                     picture(c, 1, 1, 19),
                     picture(a, 0, 1, 0),
                     picture(b, 2, 1, transitions::kFadeStyle),
                     picture(c, 1, 5, transitions::kFadeStyle)};
    show.pictures[0].captionRecord =
        QStringLiteral("0|0|24|16777215|0|0|2|2|0|1|Hello HD|0|0|Arial||");
    show.pictures[4].captionRecord = QStringLiteral("0|0|24|255|0|0|2|2|0|1|Zoom|0|0|Arial||");
    show.pictures[4].motion = presetMotion(MotionPreset::ZoomIn, QSize(640, 480));
    show.soundtrack = {SoundtrackRow{wav, 1}};

    const ConversionOptions spliced =
        options(OutputTypeNumber::Hd720, 25, QStringLiteral("show.mp4"));
    ASSERT_EQ(testing::convertNow(show, spliced).outcome, ConversionOutcome::Completed);
    const ConversionOptions lossless =
        options(OutputTypeNumber::Hd720, 25, QStringLiteral("lossless.mp4"));
    qputenv("LUMETTA_LOSSLESS_H264", "1");
    const ConversionResult reference = testing::convertNow(show, lossless);
    qunsetenv("LUMETTA_LOSSLESS_H264");
    ASSERT_EQ(reference.outcome, ConversionOutcome::Completed);

    // The decoder finds nothing wrong.
    const testing::ToolRun decoded =
        testing::runTool(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                          spliced.outputFileName, QStringLiteral("-f"), QStringLiteral("null"),
                          QStringLiteral("-")});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_TRUE(decoded.output.trimmed().isEmpty()) << decoded.output.toStdString();
    const std::vector<double> psnr = framePsnr(spliced.outputFileName, lossless.outputFileName,
                                               m_dir.filePath(QStringLiteral("psnr.log")));
    ASSERT_EQ(psnr.size(), std::size_t{15 * 25});
    // A frame mixed from the wrong pictures, or shown out of order, is far below this.
    for (std::size_t i = 0; i < psnr.size(); ++i)
        EXPECT_GT(psnr[i], 33.0) << "frame " << i;
    // A held picture is mostly pictures of skipped macroblocks.
    EXPECT_LT(videoBytes(spliced.outputFileName), videoBytes(lossless.outputFileName) / 10);
}

// A long hold keeps its picture: its key frames (an IDR picture coded a second into the hold, then
// copies of it) are as faithful as the hold's first frame.
TEST_F(HdOutputTest, LongHoldKeepsItsPicture)
{
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing::writeWav(wav, 1.0, 22050));
    ProjectData show;
    // Grain, as a photograph has: the key frame costs what a photograph's does.
    QImage grainy(640, 480, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < grainy.height(); ++y) {
        for (int x = 0; x < grainy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            grainy.setPixel(x, y, qRgb(std::clamp(100 + x / 8 + grain, 0, 255),
                                       std::clamp(120 + grain, 0, 255),
                                       std::clamp(90 + y / 8 + grain, 0, 255)));
        }
    }
    const QString path = m_dir.filePath(QStringLiteral("grainy.png"));
    ASSERT_TRUE(grainy.save(path));
    show.pictures = {picture(path, 2, 40, transitions::kFadeStyle)};
    show.soundtrack = {SoundtrackRow{wav, 1}};
    const ConversionOptions chosen = options(OutputTypeNumber::Hd720, 25, QStringLiteral("held.mp4"));
    ASSERT_EQ(testing::convertNow(show, chosen).outcome, ConversionOutcome::Completed);
    const auto frameAt = [&](const char* seconds, const QString& name) {
        const QString framePath = m_dir.filePath(name);
        testing::runTool(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-ss"),
                          QString::fromLatin1(seconds), QStringLiteral("-i"),
                          chosen.outputFileName, QStringLiteral("-frames:v"), QStringLiteral("1"),
                          framePath});
        return framePath;
    };
    const QString first = frameAt("2.5", QStringLiteral("first.png"));
    for (const char* later : {"5", "38"}) {
        const std::vector<double> psnr =
            framePsnr(frameAt(later, QStringLiteral("at%1.png").arg(QLatin1String(later))), first,
                      m_dir.filePath(QStringLiteral("psnr.log")));
        ASSERT_EQ(psnr.size(), std::size_t{1});
        EXPECT_GT(psnr[0], 45.0) << "at " << later << " s";
    }
}

// A held picture costs the encoder little: 10 seconds of hold take a small part of the bytes of
// 10 seconds of transitions between the same pictures.
TEST_F(HdOutputTest, HeldPictureCostsLittle)
{
    const QString first = writeDetailedPicture(QStringLiteral("a.png"), 0);
    const QString second = writeDetailedPicture(QStringLiteral("b.png"), 1);
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing::writeWav(wav, 1.0, 22050));

    // Held: one second from black, then ten seconds of the finished picture.
    ProjectData held;
    held.pictures = {picture(first, 1, 10, 0)};
    held.soundtrack = {SoundtrackRow{wav, 1}};
    // Moving: eleven one-second transitions between the two pictures, no holds.
    ProjectData moving;
    moving.soundtrack = held.soundtrack;
    for (int i = 0; i < 11; ++i)
        moving.pictures.append(picture(i % 2 == 0 ? first : second, 1, 0, 1 + 13 * i));

    const ConversionOptions heldOptions =
        options(OutputTypeNumber::Hd720, 30, QStringLiteral("held.mp4"));
    const ConversionOptions movingOptions =
        options(OutputTypeNumber::Hd720, 30, QStringLiteral("moving.mp4"));
    ASSERT_EQ(testing::convertNow(held, heldOptions).outcome, ConversionOutcome::Completed);
    ASSERT_EQ(testing::convertNow(moving, movingOptions).outcome, ConversionOutcome::Completed);
    const qint64 heldBytes = videoBytes(heldOptions.outputFileName);
    const qint64 movingBytes = videoBytes(movingOptions.outputFileName);
    ASSERT_GT(heldBytes, 0);
    RecordProperty("heldVideoBytes", std::to_string(heldBytes));
    RecordProperty("movingVideoBytes", std::to_string(movingBytes));
    EXPECT_LT(heldBytes * 4, movingBytes)
        << heldBytes << " bytes held, " << movingBytes << " bytes moving";
}

} // namespace
} // namespace lumetta
