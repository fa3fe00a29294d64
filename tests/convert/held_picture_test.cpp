// A picture held for ten seconds: what the player shows and what it costs in the stream.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <tuple>

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/coded_picture_sizes.h"
#include "convert/encoder/yuv_conversion.h"
#include "convert/encoder_test_support.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"
#include "convert/system_target_decoder.h"

namespace lumetta {
namespace {

using encoder_testing::blend;
using encoder_testing::photoLike;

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

// The frames of a hold as they came out of a conversion.
struct HoldFrames
{
    QString file;
    std::vector<double> psnr; // of each held frame against the held picture
    std::vector<QByteArray> hashes;
    std::vector<encoder_testing::CodedPicture> pictures; // every coded picture of the file
};

// Converts `show` (which hands over its frames and says when all are) as `type` into `folder`,
// the video ending with the show's last frame, and measures output frames holdStart to holdEnd
// (not included) against `held`.
template <typename Show>
void convertHold(const OutputType& type, const QTemporaryDir& folder, Show& show,
                 const QImage& held, int holdStart, int holdEnd, HoldFrames& out)
{
    const QString music = folder.filePath(QStringLiteral("music.wav"));
    ASSERT_TRUE(encoder_testing::writeWav(music, type.audioSampleRateHz, 2, 16, 2.0));
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = folder.filePath(QStringLiteral("hold.mpg"));
    out.file = options.outputFileName;

    encoder::JobControl control;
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
    encoder::convertBgrxToYuv420(held, *reference);
    int index = 0;
    ASSERT_TRUE(encoder_testing::forEachDecodedPicture(out.file, [&](const AVFrame& frame) {
        if (index >= holdStart && index < holdEnd) {
            out.psnr.push_back(psnr(frame, *reference));
            out.hashes.push_back(pictureHash(frame));
        }
        ++index;
    }));
    ASSERT_EQ(static_cast<int>(out.psnr.size()), holdEnd - holdStart);
    out.pictures = encoder_testing::codedPictures(out.file);
}

// The player's decoder, modelled over `file`: every picture arrives in time, the buffer never
// overflows.
void expectDecoderKeepsUp(const OutputType& type, const QString& file)
{
    QFile input(file);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const encoder_testing::DecoderModelReport decoder = encoder_testing::modelVideoDecoder(
        input.readAll(), static_cast<double>(type.codec.vbvBufferBits) / 8);
    ASSERT_TRUE(decoder.error.isEmpty()) << decoder.error.toStdString();
    EXPECT_EQ(decoder.latePictures, 0);
    EXPECT_EQ(decoder.overflows, 0);
}

class HeldPictureTest : public ::testing::TestWithParam<int>
{
};

TEST_P(HeldPictureTest, TenSecondHold)
{
    const OutputType& type = *findOutputType(GetParam());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HoldShow show;
    show.frameRate = type.outputFrameRate;
    show.fadeFrames = type.framesPerSecond;
    show.first = photoLike(type.width, type.height, 7);
    show.second = photoLike(type.width, type.height, 8);
    const int holdStart = show.fadeFrames;
    const int holdEnd =
        holdStart + static_cast<int>(std::floor(show.holdSeconds * type.outputFrameRate));
    HoldFrames hold;
    ASSERT_NO_FATAL_FAILURE(convertHold(type, folder, show, show.first, holdStart, holdEnd, hold));
    const std::vector<double>& holdPsnr = hold.psnr;
    const std::vector<QByteArray>& holdHashes = hold.hashes;
    const std::vector<encoder_testing::CodedPicture>& pictures = hold.pictures;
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
                                         ? ConversionOptions().dvdMaxBitrate
                                         : type.videoMaxBitRateKbps;
    std::vector<std::int64_t> sizes;
    for (const encoder_testing::CodedPicture& picture : pictures)
        sizes.push_back(picture.bytes);
    EXPECT_EQ(authoringComplaints(type, hold.file), QString());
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

// A calm picture faded in from black and held for a second, then a cut to a grainy photograph
// held for four seconds, each picture starting a group. With crossfadeFrames, the first picture
// is grainy too and a crossfade leads into the second: the transition's frames drain the buffer
// just before the hold.
struct CutShow
{
    double frameRate = 25.0;
    int fadeFrames = 12;
    int crossfadeFrames = 0;
    double grainySeconds = 4.0;
    QImage calm;
    QImage grainy;
    int handedOver = 0;

    int total() const { return fadeFrames + 2 + crossfadeFrames; }
    bool allHandedOver() const { return handedOver == total(); }
    void next(encoder::VideoSource& source)
    {
        if (allHandedOver()) {
            source.finished();
            return;
        }
        const int crossfadeStart = fadeFrames + 1;
        if (handedOver < fadeFrames) {
            QImage black(calm.size(), QImage::Format_RGB32);
            black.fill(Qt::black);
            if (handedOver == 0)
                source.startGroup();
            source.setFrame(blend(black, calm, handedOver * 256 / fadeFrames));
        } else if (handedOver == fadeFrames) {
            source.setFrame(calm);
            source.setFrameRate(1.0);
        } else if (handedOver < crossfadeStart + crossfadeFrames) {
            const int at = handedOver - crossfadeStart;
            if (at == 0) {
                source.startGroup();
                source.setFrameRate(frameRate);
            }
            source.setFrame(blend(calm, grainy, (at + 1) * 256 / (crossfadeFrames + 1)));
        } else {
            if (crossfadeFrames == 0)
                source.startGroup();
            source.setFrame(grainy);
            source.setFrameRate(1.0 / grainySeconds);
        }
        ++handedOver;
    }
};

// A grainy photograph held on every type: the copies of one intra picture, as faithful as the
// type's buffer allows, from the hold's first frame to its last. Every frame of the hold is the
// same picture (no blockier frame where a group starts, no change partway), so every frame is
// within a decibel of the best; the player's decoder gets each copy in time.
class GrainyHoldTest : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P(GrainyHoldTest, EveryFrameWithinADecibelOfTheBest)
{
    const OutputType& type = *findOutputType(std::get<0>(GetParam()));
    const bool afterCrossfade = std::get<1>(GetParam());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CutShow show;
    show.frameRate = type.outputFrameRate;
    show.calm = afterCrossfade ? photoLike(type.width, type.height, 9, 20)
                               : photoLike(type.width, type.height, 8);
    show.grainy = photoLike(type.width, type.height, 7, 20);
    if (afterCrossfade)
        show.crossfadeFrames = static_cast<int>(std::lround(type.outputFrameRate));
    // The calm picture's second ends where an output frame starts, or within the next.
    const int holdStart = show.fadeFrames +
                          static_cast<int>(std::ceil(type.outputFrameRate - 1e-6)) +
                          show.crossfadeFrames;
    const int holdEnd =
        holdStart + static_cast<int>(std::floor(show.grainySeconds * type.outputFrameRate));
    HoldFrames hold;
    ASSERT_NO_FATAL_FAILURE(convertHold(type, folder, show, show.grainy, holdStart, holdEnd, hold));
    const std::vector<double>& holdPsnr = hold.psnr;
    const std::vector<QByteArray>& holdHashes = hold.hashes;
    const std::vector<encoder_testing::CodedPicture>& pictures = hold.pictures;
    ASSERT_GE(static_cast<int>(pictures.size()), holdEnd);

    const double best = *std::max_element(holdPsnr.begin(), holdPsnr.end());
    const double worst = *std::min_element(holdPsnr.begin(), holdPsnr.end());
    int groups = 0;
    std::int64_t intraBytes = 0;
    for (int i = holdStart; i < holdEnd; ++i) {
        const auto at = static_cast<std::size_t>(i - holdStart);
        EXPECT_GE(holdPsnr[at], best - 1.0) << "frame " << i;
        EXPECT_EQ(holdHashes[at], holdHashes.front()) << "frame " << i;
        if (pictures[static_cast<std::size_t>(i)].type == 'I') {
            ++groups;
            intraBytes = pictures[static_cast<std::size_t>(i)].bytes -
                         pictures[static_cast<std::size_t>(i)].stuffingBytes;
        }
    }
    EXPECT_GE(groups, 4);
    std::cout << type.shortName.toStdString() << ": grainy hold " << worst << " to " << best
              << " dB, intra picture " << intraBytes << " bytes, " << groups << " groups\n";

    EXPECT_EQ(authoringComplaints(type, hold.file), QString());
    expectDecoderKeepsUp(type, hold.file);
}

// A show that starts with a held grainy photograph, no transition before it: the hold is copied
// from the very first frame, as a hold after a transition is (the encoder codes the first frame
// only for the stream's headers). A SVCD's buffer starts only three fifths full, for the
// multiplexer's clean start: there a hold whose copy needs more starts with a group coded frame by
// frame.
class HoldFirstTest : public ::testing::TestWithParam<int>
{
};

TEST_P(HoldFirstTest, EveryFrameIsTheSamePictureFromTheFirst)
{
    const OutputType& type = *findOutputType(GetParam());
    if (type.mpeg2 && type.videoBitRateSource == VideoBitRateSource::Fixed)
        GTEST_SKIP() << "a SVCD's first buffer fill is too small for this photograph's copy";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct StartShow
    {
        QImage picture;
        bool handedOver = false;
        bool allHandedOver() const { return handedOver; }
        void next(encoder::VideoSource& source)
        {
            if (handedOver) {
                source.finished();
                return;
            }
            source.startGroup();
            source.setFrame(picture);
            source.setFrameRate(1.0 / 2.0);
            handedOver = true;
        }
    };
    StartShow show;
    show.picture = photoLike(type.width, type.height, 7, 20);
    const int holdEnd = static_cast<int>(std::floor(2.0 * type.outputFrameRate)) - 1;
    HoldFrames hold;
    ASSERT_NO_FATAL_FAILURE(convertHold(type, folder, show, show.picture, 0, holdEnd, hold));
    for (std::size_t i = 0; i < hold.hashes.size(); ++i)
        EXPECT_EQ(hold.hashes[i], hold.hashes.front()) << "frame " << i;
    expectDecoderKeepsUp(type, hold.file);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, HoldFirstTest, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& param) {
                             QString name = findOutputType(param.param)->shortName;
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(
    AllTypes, GrainyHoldTest, ::testing::Combine(::testing::Range(1, 7), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<int, bool>>& param) {
        QString name = findOutputType(std::get<0>(param.param))->shortName;
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (std::get<1>(param.param))
            name += QStringLiteral("_after_crossfade");
        return name.toStdString();
    });

} // namespace
} // namespace lumetta
