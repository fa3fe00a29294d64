// A picture held for ten seconds: what the player shows and what it costs in the stream.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

#include <QCryptographicHash>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/coded_picture_sizes.h"
#include "convert/encoder/yuv_conversion.h"
#include "convert/encoder_test_support.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"

namespace lumetta {
namespace {

// Something like a photograph fitted to the frame: soft gradients, hard edges and fine grain
// of up to `grainLevel` either way.
QImage photoLike(int width, int height, std::uint32_t seed, int grainLevel = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(70, 120, 200));
    sky.setColorAt(0.6, QColor(220, 200, 160));
    sky.setColorAt(1.0, QColor(60, 90, 40));
    painter.fillRect(image.rect(), sky);
    std::mt19937 random(seed);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 14; ++i) {
        const int x = static_cast<int>(random() % static_cast<unsigned>(width));
        const int y = static_cast<int>(random() % static_cast<unsigned>(height));
        const int r = 10 + static_cast<int>(random() % static_cast<unsigned>(height / 4));
        QRadialGradient blob(x, y, r);
        blob.setColorAt(0.0, QColor::fromHsv(static_cast<int>(random() % 360), 160, 240));
        blob.setColorAt(1.0, QColor::fromHsv(static_cast<int>(random() % 360), 200, 90));
        painter.setBrush(blob);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(QPoint(x, y), r, r * 2 / 3);
    }
    painter.end();
    std::uniform_int_distribution<int> grain(-grainLevel, grainLevel);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int g = grain(random);
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + g, 0, 255), std::clamp(qGreen(p) + g, 0, 255),
                           std::clamp(qBlue(p) + g, 0, 255));
        }
    }
    return image;
}

QImage blend(const QImage& from, const QImage& to, int weight256)
{
    QImage frame(from.size(), QImage::Format_RGB32);
    for (int y = 0; y < from.height(); ++y) {
        const auto* a = from.constScanLine(y);
        const auto* b = to.constScanLine(y);
        auto* out = frame.scanLine(y);
        for (qsizetype i = 0; i < from.bytesPerLine(); ++i)
            out[i] = static_cast<std::uint8_t>((a[i] * (256 - weight256) + b[i] * weight256) >> 8);
    }
    return frame;
}

// A fade from black into a picture, the picture held for holdSeconds, then a fade into a second
// picture held for a second: frames handed over the way the frame source does, each segment
// starting a group.
struct HoldShow
{
    double frameRate = 25.0;
    int fadeFrames = 30;
    double holdSeconds = 10.0;
    QImage first;
    QImage second;
    int handedOver = 0;

    int total() const { return 2 * (fadeFrames + 1); }
    bool allHandedOver() const { return handedOver == total(); }

    void next(encoder::VideoSource& source)
    {
        if (allHandedOver()) {
            source.finished();
            return;
        }
        const int segment = handedOver / (fadeFrames + 1);
        const int inSegment = handedOver % (fadeFrames + 1);
        const QImage& to = segment == 0 ? first : second;
        if (inSegment == 0) {
            source.startGroup();
            source.setFrameRate(frameRate);
        }
        if (inSegment == fadeFrames) {
            source.setFrame(to);
            source.setFrameRate(segment == 0 ? 1.0 / holdSeconds : 1.0);
        } else {
            QImage from = segment == 0 ? QImage(to.size(), QImage::Format_RGB32) : first;
            if (segment == 0)
                from.fill(Qt::black);
            source.setFrame(blend(from, to, inSegment * 256 / fadeFrames));
        }
        ++handedOver;
    }
};

double psnr(const AVFrame& decoded, const AVFrame& reference)
{
    double squares = 0.0;
    std::int64_t samples = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? decoded.width : decoded.width / 2;
        const int height = plane == 0 ? decoded.height : decoded.height / 2;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* a = decoded.data[plane] + y * decoded.linesize[plane];
            const std::uint8_t* b = reference.data[plane] + y * reference.linesize[plane];
            for (int x = 0; x < width; ++x) {
                const double d = double(a[x]) - double(b[x]);
                squares += d * d;
            }
        }
        samples += std::int64_t{width} * height;
    }
    const double mse = squares / static_cast<double>(samples);
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

QByteArray pictureHash(const AVFrame& frame)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? frame.width : frame.width / 2;
        const int height = plane == 0 ? frame.height : frame.height / 2;
        for (int y = 0; y < height; ++y)
            hash.addData(QByteArrayView(frame.data[plane] + y * frame.linesize[plane], width));
    }
    return hash.result();
}

// What the disc authoring tools say about `file`: nothing but their banner when they take it.
QString authoringComplaints(const OutputType& type, const QString& file)
{
    QTemporaryDir disc;
    QString complaints;
    auto judge = [&complaints](const encoder_testing::ToolRun& run) {
        if (run.exitCode != 0)
            complaints += run.output;
        for (const char* bad : {"warn", "err", "underflow"}) {
            if (run.output.contains(QLatin1String(bad), Qt::CaseInsensitive))
                complaints += run.output;
        }
    };
    if (type.codec.muxerName == QLatin1String("dvd")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VIDEO_FORMAT"), type.framesPerSecond == 29
                                                               ? QStringLiteral("NTSC")
                                                               : QStringLiteral("PAL"));
        const QString out = disc.filePath(QStringLiteral("dvd"));
        judge(encoder_testing::runTool(QStringLiteral("dvdauthor"),
                                       {QStringLiteral("-o"), out, QStringLiteral("-t"), file}, {},
                                       environment));
        judge(encoder_testing::runTool(QStringLiteral("dvdauthor"),
                                       {QStringLiteral("-o"), out, QStringLiteral("-T")}, {},
                                       environment));
    } else {
        judge(encoder_testing::runTool(
            QStringLiteral("vcdimager"),
            {QStringLiteral("-t"), type.mpeg2 ? QStringLiteral("svcd") : QStringLiteral("vcd2"),
             QStringLiteral("-c"), QStringLiteral("show.cue"), QStringLiteral("-b"),
             QStringLiteral("show.bin"), file},
            disc.path()));
    }
    return complaints;
}

class HeldPictureTest : public ::testing::TestWithParam<int>
{
};

TEST_P(HeldPictureTest, TenSecondHold)
{
    const OutputType& type = *findOutputType(GetParam());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString music = folder.filePath(QStringLiteral("music.wav"));
    ASSERT_TRUE(encoder_testing::writeWav(music, type.audioSampleRateHz, 2, 16, 2.0));
    ConversionOptions options;
    options.outputType = static_cast<OutputTypeNumber>(type.number);
    options.outputFileName = folder.filePath(QStringLiteral("hold.mpg"));
    HoldShow show;
    show.frameRate = type.outputFrameRate;
    show.fadeFrames = type.framesPerSecond;
    show.first = photoLike(type.width, type.height, 7);
    show.second = photoLike(type.width, type.height, 8);

    EncoderJobControl control;
    EncoderJobCallbacks callbacks;
    callbacks.videoSource = [&show](encoder::VideoSource& source) {
        show.next(source);
    };
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        if (status == encoder::ProgressStatus::Encoding && show.allHandedOver())
            control.abort();
    };
    const Result<EncoderJobOutcome> outcome = runEncoderJob(options, {music}, callbacks, control);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();

    FramePtr reference = makeFrame();
    reference->format = AV_PIX_FMT_YUV420P;
    reference->width = type.width;
    reference->height = type.height;
    ASSERT_GE(av_frame_get_buffer(reference.get(), 0), 0);
    encoder::convertBgrxToYuv420(show.first, *reference);

    const int holdStart = show.fadeFrames;
    const int holdEnd =
        holdStart + static_cast<int>(std::floor(show.holdSeconds * type.outputFrameRate));
    int index = 0;
    std::vector<double> holdPsnr;
    std::vector<QByteArray> holdHashes;
    ASSERT_TRUE(
        encoder_testing::forEachDecodedPicture(options.outputFileName, [&](const AVFrame& frame) {
            if (index >= holdStart && index < holdEnd) {
                holdPsnr.push_back(psnr(frame, *reference));
                holdHashes.push_back(pictureHash(frame));
            }
            ++index;
        }));
    ASSERT_EQ(static_cast<int>(holdPsnr.size()), holdEnd - holdStart);
    const std::vector<encoder_testing::CodedPicture> pictures =
        encoder_testing::codedPictures(options.outputFileName);
    std::int64_t holdStuffing = 0;
    for (int i = holdStart; i < holdEnd; ++i)
        holdStuffing += pictures[static_cast<std::size_t>(i)].stuffingBytes;
    // The hold is copied from its first frame, or after less than a second coded as usual when
    // the decoder buffer needs time: from then on every frame shows the same picture (no pulse
    // where a group starts), at least as faithful as the frames coded before and as the same
    // picture coded frame by frame at the finest step.
    auto copiedFrom = static_cast<std::size_t>(holdHashes.size());
    while (copiedFrom > 1 && holdHashes[copiedFrom - 2] == holdHashes.back())
        --copiedFrom;
    --copiedFrom;
    ASSERT_LT(copiedFrom, static_cast<std::size_t>(type.outputFrameRate));
    const double settledPsnr =
        copiedFrom == 0 ? 0.0 : *std::max_element(holdPsnr.begin(), holdPsnr.begin() + copiedFrom);
    EXPECT_GE(holdPsnr.back(), settledPsnr - 0.2);
    // The copies cost one intra picture per group and a few hundred bytes per other frame,
    // stuffing aside.
    std::int64_t codedBytes = 0;
    std::int64_t copiedBytes = 0;
    std::int64_t largestUnchanged = 0;
    for (int i = holdStart; i < holdEnd; ++i) {
        const encoder_testing::CodedPicture& picture = pictures[static_cast<std::size_t>(i)];
        const std::int64_t bytes = picture.bytes - picture.stuffingBytes;
        if (i < holdStart + static_cast<int>(copiedFrom)) {
            codedBytes += bytes;
        } else {
            copiedBytes += bytes;
            if (picture.type != 'I')
                largestUnchanged = std::max(largestUnchanged, bytes);
        }
    }
    EXPECT_LE(largestUnchanged, 600);
    std::cout << type.shortName.toStdString() << ": " << copiedFrom << " frames coded ("
              << codedBytes << " bytes, up to " << settledPsnr << " dB), "
              << holdHashes.size() - copiedFrom << " copied (" << copiedBytes << " bytes, "
              << holdPsnr.back() << " dB); stuffing " << holdStuffing << " bytes\n";
    // Groups stay within the type's length, the buffer never runs dry.
    int sinceIntra = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        sinceIntra = pictures[i].type == 'I' ? 1 : sinceIntra + 1;
        ASSERT_LE(sinceIntra, type.codec.gopSize) << "picture " << i;
    }
    const std::int64_t maxRateKbps = type.videoConstantRate ? type.videoBitRateKbps
                                     : type.videoBitRateSource == VideoBitRateSource::DvdChoices
                                         ? options.dvdMaxBitrate
                                         : type.videoMaxBitRateKbps;
    std::vector<std::int64_t> sizes;
    for (const encoder_testing::CodedPicture& picture : pictures)
        sizes.push_back(picture.bytes);
    EXPECT_EQ(authoringComplaints(type, options.outputFileName), QString());
    EXPECT_EQ(encoder_testing::bufferUnderflows(
                  sizes, static_cast<double>(type.codec.vbvBufferBits),
                  static_cast<double>(maxRateKbps) * 1000.0, type.outputFrameRate),
              0);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, HeldPictureTest, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& param) {
                             QString name = findOutputType(param.param)->shortName;
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

// A detailed picture on a DVD: an intra picture as faithful as the settled frames is too large
// for the decoder buffer, so each group of the hold starts with a coarser intra picture and a P
// picture that refines it. Every frame but the groups' first shows the same picture, as faithful
// as the settled frames; each group's first is the same coarser picture; the stream stays legal.
TEST(HeldPictureRefinedTest, DetailedPictureOnDvd)
{
    const OutputType& type = *findOutputType(static_cast<int>(OutputTypeNumber::NtscDvd));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString music = folder.filePath(QStringLiteral("music.wav"));
    ASSERT_TRUE(encoder_testing::writeWav(music, type.audioSampleRateHz, 2, 16, 2.0));
    ConversionOptions options;
    options.outputType = static_cast<OutputTypeNumber>(type.number);
    options.outputFileName = folder.filePath(QStringLiteral("hold.mpg"));
    HoldShow show;
    show.frameRate = type.outputFrameRate;
    show.fadeFrames = type.framesPerSecond;
    show.holdSeconds = 4.0;
    show.first = photoLike(type.width, type.height, 7, 14);
    show.second = photoLike(type.width, type.height, 8);

    EncoderJobControl control;
    EncoderJobCallbacks callbacks;
    callbacks.videoSource = [&show](encoder::VideoSource& source) {
        show.next(source);
    };
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        if (status == encoder::ProgressStatus::Encoding && show.allHandedOver())
            control.abort();
    };
    const Result<EncoderJobOutcome> outcome = runEncoderJob(options, {music}, callbacks, control);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();

    FramePtr reference = makeFrame();
    reference->format = AV_PIX_FMT_YUV420P;
    reference->width = type.width;
    reference->height = type.height;
    ASSERT_GE(av_frame_get_buffer(reference.get(), 0), 0);
    encoder::convertBgrxToYuv420(show.first, *reference);
    const int holdStart = show.fadeFrames;
    const int holdEnd =
        holdStart + static_cast<int>(std::floor(show.holdSeconds * type.outputFrameRate));
    int index = 0;
    std::vector<double> holdPsnr;
    std::vector<QByteArray> holdHashes;
    ASSERT_TRUE(
        encoder_testing::forEachDecodedPicture(options.outputFileName, [&](const AVFrame& frame) {
            if (index >= holdStart && index < holdEnd) {
                holdPsnr.push_back(psnr(frame, *reference));
                holdHashes.push_back(pictureHash(frame));
            }
            ++index;
        }));
    ASSERT_EQ(static_cast<int>(holdPsnr.size()), holdEnd - holdStart);
    const std::vector<encoder_testing::CodedPicture> pictures =
        encoder_testing::codedPictures(options.outputFileName);
    ASSERT_GE(static_cast<int>(pictures.size()), holdEnd);

    // Copies start at the group start whose next frame already shows what the hold ends with.
    const auto hold = static_cast<std::size_t>(holdStart);
    const auto end = static_cast<std::size_t>(holdEnd);
    const auto bytes = [&](std::size_t i) {
        return pictures[i].bytes - pictures[i].stuffingBytes;
    };
    std::size_t copiedFrom = hold;
    while (copiedFrom + 2 < end && (pictures[copiedFrom].type != 'I' ||
                                    holdHashes[copiedFrom + 1 - hold] != holdHashes.back()))
        ++copiedFrom;
    ASSERT_LT(copiedFrom + 2, end) << "the hold is never copied";
    EXPECT_GT(bytes(copiedFrom + 1), 600) << "no refinement: the fixture does not need one";
    const double settledPsnr =
        copiedFrom == hold
            ? 0.0
            : *std::max_element(holdPsnr.begin(), holdPsnr.begin() + (copiedFrom - hold));
    const QByteArray& groupStart = holdHashes[copiedFrom - hold];
    const QByteArray& refined = holdHashes[copiedFrom + 1 - hold];
    int groups = 0;
    for (std::size_t i = copiedFrom; i < static_cast<std::size_t>(holdEnd); ++i) {
        const bool first = pictures[i].type == 'I';
        const bool second = !first && pictures[i - 1].type == 'I';
        groups += first ? 1 : 0;
        EXPECT_EQ(holdHashes[i - hold], first ? groupStart : refined) << "frame " << i;
        if (!first) {
            EXPECT_GE(holdPsnr[i - hold], settledPsnr - 0.2) << "frame " << i;
        }
        if (!first && !second) {
            EXPECT_LE(bytes(i), 600) << "frame " << i;
        }
    }
    EXPECT_GE(groups, 2);
    std::cout << "refined hold: settled " << settledPsnr << " dB, group start "
              << holdPsnr[copiedFrom - hold] << " dB (" << bytes(copiedFrom) << " bytes), refined "
              << holdPsnr[copiedFrom + 1 - hold] << " dB (" << bytes(copiedFrom + 1) << " bytes)\n";

    int sinceIntra = 0;
    std::vector<std::int64_t> sizes;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        sinceIntra = pictures[i].type == 'I' ? 1 : sinceIntra + 1;
        ASSERT_LE(sinceIntra, type.codec.gopSize) << "picture " << i;
        sizes.push_back(pictures[i].bytes);
    }
    EXPECT_EQ(authoringComplaints(type, options.outputFileName), QString());
    EXPECT_EQ(encoder_testing::bufferUnderflows(
                  sizes, static_cast<double>(type.codec.vbvBufferBits),
                  static_cast<double>(options.dvdMaxBitrate) * 1000.0, type.outputFrameRate),
              0);
}

} // namespace
} // namespace lumetta
