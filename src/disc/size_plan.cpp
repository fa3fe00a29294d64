#include "disc/size_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/ffmpeg.h"
#include "convert/encoder/held_picture.h"
#include "convert/encoder/yuv_conversion.h"
#include "convert/frame_source.h"
#include "project/project.h"

namespace lumetta::disc {

namespace {

constexpr std::int64_t dvdBytes = 4'700'000'000;
constexpr std::int64_t dvdReservedBytes = 8 * 1024 * 1024;
constexpr std::int64_t cdSectorsPerSecond = 75;
constexpr std::int64_t cdMpegBytesPerSector = 2324;
constexpr std::int64_t cdReservedSectors = 1000;
constexpr std::int64_t cd80Sectors = 80 * 60 * cdSectorsPerSecond;
constexpr std::int64_t cd74Sectors = 74 * 60 * cdSectorsPerSecond;
// Pack header, PES header and the DVD's navigation packs take about this much of each pack.
constexpr double packHeaderBytes = 40.0;
// Without the pictures at hand: what the encoder may spend above its minimum rate on a held
// picture.
constexpr double heldMargin = 1.1;

SizeEstimate placeOnDisc(const OutputType& type, double lengthSeconds, double bytes);

} // namespace

double SizeEstimate::overSeconds() const
{
    if (fits() || lengthSeconds <= 0.0 || estimatedBytes <= 0)
        return 0.0;
    return double(overBytes()) * lengthSeconds / double(estimatedBytes);
}

ShowLength showLength(const ProjectData& show, const OutputType& type,
                      const ConversionOptions& options)
{
    FrameSourceSettings settings;
    settings.framesPerSecond = framesPerSecondFor(type, options);
    settings.firstFrameFile = show.firstFrameFile;
    const ShowTimeline timeline = FrameSource::timeline(show.pictures, settings);
    ShowLength length{timeline.endSeconds, timeline.transitionSeconds};
    if (!options.stopMusicAtEnd)
        length.seconds = std::max(length.seconds, double(totalAudioSeconds(show)));
    return length;
}

SizeEstimate estimateSize(const OutputType& type, ShowLength length,
                          const ConversionOptions& options)
{
    SizeEstimate estimate;
    estimate.type = &type;
    estimate.lengthSeconds = std::max(length.seconds, 0.0);
    const double moving = std::clamp(length.transitionSeconds, 0.0, estimate.lengthSeconds);
    double bytes = 0.0;
    if (type.videoBitRateSource == VideoBitRateSource::Quality) {
        // The typical rates of moving and of held pictures (key frames of the held picture every
        // few seconds), the audio, and about 1 % for the MP4 index.
        const double videoKbits =
            moving * double(type.videoBitRateKbps) +
            (estimate.lengthSeconds - moving) * double(type.videoMinBitRateKbps);
        const double audioKbits = estimate.lengthSeconds * double(type.audioBitRateKbps);
        bytes = std::ceil((videoKbits + audioKbits) * 1000.0 / 8.0 * 1.01);
    } else if (type.videoConstantRate) {
        bytes = std::ceil(estimate.lengthSeconds * cdSectorsPerSecond) * cdMpegBytesPerSector;
    } else {
        const double packBytes = type.codec.packetSizeBytes;
        const double payloadShare = (packBytes - packHeaderBytes) / packBytes;
        const double averageKbps =
            double(type.isDvd() ? options.dvdBitrate : type.videoBitRateKbps);
        const double minimumKbps =
            double(type.isDvd() ? options.dvdMinBitrate : type.videoMinBitRateKbps);
        const double heldKbps = std::max(minimumKbps, averageKbps / 4.0);
        const double videoKbits =
            moving * averageKbps + (estimate.lengthSeconds - moving) * heldKbps * heldMargin;
        const double audioKbits = estimate.lengthSeconds * double(type.audioBitRateKbps);
        bytes = std::ceil((videoKbits + audioKbits) * 1000.0 / 8.0 / payloadShare);
    }
    return placeOnDisc(type, estimate.lengthSeconds, bytes);
}

namespace {

// The steps the encoder codes with: a hold's intra picture at quantiser 2 with a flat matrix of
// 20 (the non-linear scale's start step; 3 and 16 on the linear scale), the frames of a
// transition no finer than quantiser 6 with the usual matrices.
constexpr int heldQuantiserNonLinear = 2;
constexpr int heldMatrixNonLinear = 20;
constexpr int heldQuantiserLinear = 3;
constexpr int heldMatrixLinear = 16;
constexpr int movingQuantiser = 6;
// The sequence and group headers (with their matrices) in front of each copy of a hold's intra
// picture, and the size of a picture that repeats its reference: a few bytes for each row of
// macroblocks (a slice that skips all but its first and last) and the picture's headers.
constexpr double copyHeaderBytes = 180.0;
// The encoder's ways with the pictures, as shares of the measured intra sizes (see videoBytes).
constexpr double movingGroupStart = 0.8;
constexpr double movingSecondFrame = 0.3;
constexpr double movingLaterFrame = 0.14;
constexpr double minimumFloorShare = 1.0;
constexpr double plainerShare = 0.15;
constexpr double movingMargin = 1.04;
// What the shares above leave out on shows of photographs (measured: up to half a per cent
// below the real file), so that the plan errs above.
constexpr double videoMargin = 1.01;
constexpr double averageMargin = 1.08;
constexpr double codedGroupStart = 1.65;
constexpr double shortHoldGroupStart = 1.3;
constexpr double codedSettlingFrames = 8.0;
constexpr double largestCopyShare = 0.9;
constexpr double copyInflowRatio = 1.5;
constexpr double repeatBytesPerRow = 9.0;
constexpr double repeatHeaderBytes = 40.0;

// What one picture costs in one type, in bytes of video.
struct PictureCost
{
    double heldIntraBytes = 0.0;   // one copy of a hold's intra picture
    double movingFrameBytes = 0.0; // one frame of the picture coded alone at the finest moving step
};

// Codes frames of one type as intra pictures at a fixed step.
class IntraCoder
{
public:
    IntraCoder(const OutputType& type, int quantiser, int flatMatrixValue) : m_quantiser(quantiser)
    {
        const AVCodec* codec =
            avcodec_find_encoder(type.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
        if (codec == nullptr)
            return;
        CodecContextPtr context(avcodec_alloc_context3(codec));
        AVCodecContext* c = context.get();
        if (c == nullptr)
            return;
        c->width = type.width;
        c->height = type.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, 25};
        c->framerate = AVRational{25, 1};
        c->gop_size = 0;
        c->max_b_frames = 0;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->qmin = 1;
        c->qmax = type.codec.nonLinearQuantiser ? 28 : 31;
        c->thread_count = 1;
        // Each picture's packet as soon as it is sent.
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (!type.mpeg2)
            c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (!encoder::setUpIntraCoding(*c, type.codec, type.mpeg2, flatMatrixValue))
            return;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return;
        m_context = std::move(context);
    }

    // The bytes of `frame` coded; 0 when the encoder fails.
    double bytes(const AVFrame& frame)
    {
        if (!m_context)
            return 0.0;
        FramePtr copy(av_frame_clone(&frame));
        if (!copy)
            return 0.0;
        copy->pict_type = AV_PICTURE_TYPE_I;
        copy->quality = m_quantiser * FF_QP2LAMBDA;
        copy->pts = m_pts++;
        if (avcodec_send_frame(m_context.get(), copy.get()) < 0)
            return 0.0;
        const PacketPtr packet = makePacket();
        if (avcodec_receive_packet(m_context.get(), packet.get()) < 0)
            return 0.0;
        return double(packet->size);
    }

private:
    CodecContextPtr m_context;
    int m_quantiser = 0;
    std::int64_t m_pts = 0;
};

// The variable-rate MPEG types measure their pictures; the others need only the lengths.
bool measuresPictures(const OutputType& type)
{
    return type.videoBitRateSource != VideoBitRateSource::Quality && !type.videoConstantRate;
}

struct TypeMeasurer
{
    const OutputType* type = nullptr;
    double pixelAspect = 1.0;
    std::unique_ptr<IntraCoder> held;
    std::unique_ptr<IntraCoder> moving;
    FramePtr yuv;
};

// Every picture of the show fitted to each type's frame as the conversion fits it, and coded.
std::map<const OutputType*, QList<PictureCost>>
measurePictures(const ProjectData& show, const QList<const OutputType*>& types,
                const ConversionOptions& options)
{
    std::map<const OutputType*, QList<PictureCost>> costs;
    std::vector<TypeMeasurer> measurers;
    for (const OutputType* type : types) {
        if (!measuresPictures(*type))
            continue;
        TypeMeasurer measurer;
        measurer.type = type;
        measurer.pixelAspect = pixelAspect(*type, options.aspectRatio);
        const bool nonLinear = type->codec.nonLinearQuantiser;
        measurer.held = std::make_unique<IntraCoder>(
            *type, nonLinear ? heldQuantiserNonLinear : heldQuantiserLinear,
            nonLinear ? heldMatrixNonLinear : heldMatrixLinear);
        measurer.moving = std::make_unique<IntraCoder>(*type, movingQuantiser, 0);
        measurer.yuv = makeFrame();
        measurer.yuv->format = AV_PIX_FMT_YUV420P;
        measurer.yuv->width = type->width;
        measurer.yuv->height = type->height;
        if (av_frame_get_buffer(measurer.yuv.get(), 64) < 0)
            continue;
        measurers.push_back(std::move(measurer));
    }
    if (measurers.empty())
        return costs;
    std::map<QString, std::vector<PictureCost>> byPath;
    for (const PictureEntry& picture : show.pictures) {
        std::vector<PictureCost>& measured = byPath[picture.path];
        if (measured.empty()) {
            // Composed as the conversion composes it for each type: decoded at the size that
            // type needs (a JPEG file is decoded at a reduced scale where that is enough),
            // fitted with the chosen filter.
            for (TypeMeasurer& measurer : measurers) {
                const ComposedPicture composed = composePicture(
                    picture.path, QSize(measurer.type->width, measurer.type->height),
                    options.resampleFilter, measurer.pixelAspect);
                const transitions::Bitmap& canvas = composed.canvas;
                const QImage frame(reinterpret_cast<const uchar*>(canvas.row(0)), canvas.width(),
                                   canvas.height(), qsizetype{canvas.stride()} * 4,
                                   QImage::Format_RGB32);
                encoder::convertBgrxToYuv420(frame, *measurer.yuv);
                measured.push_back(
                    {measurer.held->bytes(*measurer.yuv), measurer.moving->bytes(*measurer.yuv)});
            }
        }
        for (std::size_t i = 0; i < measurers.size(); ++i)
            costs[measurers[i].type].append(measured[i]);
    }
    return costs;
}

// The video bytes of a variable-rate MPEG show in `type` from its pictures' costs, following
// what the encoder does (measured on shows of detailed photographs):
// - A transition's frames: each group starts with an intra picture of about 0.8 of the
//   pictures' intra size at the finest moving step (the more detailed picture's), the frame
//   after it about 0.3, and every further frame about 0.14, or a frame at the minimum rate when
//   that is more (a crossfade between photographs sits at the minimum rate, the encoder
//   stuffing its frames up to it); in all not much above the average rate.
// - A hold: one copy of the hold's intra picture per group and a repeat for every other frame.
//   When that intra picture is too large for nine tenths of the decoder buffer, a coarser one
//   that fits is copied instead. Holds too short to settle are coded frame by frame: each group
//   about 1.65 times the moving intra size and then frames at the minimum rate. A hold the show
//   starts with is copied from its first frame too when the buffer's first fill takes its
//   picture; otherwise its first group may be coded frame by frame.
// - Nothing is ever more than the maximum rate brings in.
double videoBytes(const ProjectData& show, const OutputType& type, const ConversionOptions& options,
                  const QList<PictureCost>& costs, double lengthSeconds)
{
    const bool dvd = type.isDvd();
    const double rate = type.outputFrameRate;
    const int framesPerSecond = framesPerSecondFor(type, options);
    const double averageBytesPerSecond =
        double(dvd ? options.dvdBitrate : type.videoBitRateKbps) * 1000.0 / 8.0;
    const double minimumFrameBytes =
        double(dvd ? options.dvdMinBitrate : type.videoMinBitRateKbps) * 1000.0 / 8.0 / rate;
    const double maximumBytesPerSecond =
        double(dvd ? options.dvdMaxBitrate : type.videoMaxBitRateKbps) * 1000.0 / 8.0;
    const double bufferBytes = double(type.codec.vbvBufferBits) / 8.0;
    const double inflowPerGroup =
        maximumBytesPerSecond * double(std::max(type.codec.gopSize, 1)) / rate;
    const double groupFrames = std::max(type.codec.gopSize, 1);
    const double repeatBytes =
        repeatHeaderBytes + repeatBytesPerRow * double((type.height + 15) / 16);
    // Holds shorter than this are coded frame by frame, as the frames of a transition.
    const double shortestHoldFrames = std::ceil(0.4 * rate);

    const auto movingBytes = [&](double seconds, const PictureCost& from, const PictureCost& to) {
        const double frames = std::round(seconds * rate);
        if (frames <= 0.0)
            return 0.0;
        // The more detailed picture sets the cost; a little less when the other is plainer.
        const double intra = std::max(from.movingFrameBytes, to.movingFrameBytes) -
                             plainerShare * std::abs(from.movingFrameBytes - to.movingFrameBytes);
        const double groups = std::ceil(frames / groupFrames);
        const double bytes =
            groups * intra * (movingGroupStart + movingSecondFrame) +
            std::max(frames - 2.0 * groups, 0.0) *
                std::max(movingLaterFrame * intra, minimumFloorShare * minimumFrameBytes);
        return std::min(bytes * movingMargin, averageBytesPerSecond * seconds * averageMargin);
    };
    // `frames` of a still picture coded one by one, in groups of at most groupFrames: an intra
    // picture and the frames that refine it, then frames at the minimum rate.
    const auto codedHold = [&](double frames, const PictureCost& cost,
                               double groupStart = codedGroupStart) {
        double bytes = 0.0;
        for (double left = frames; left > 0.0; left -= groupFrames) {
            const double inGroup = std::min(left, groupFrames);
            bytes += groupStart * cost.movingFrameBytes +
                     std::max(inGroup - codedSettlingFrames, 0.0) * minimumFrameBytes;
        }
        return bytes;
    };
    // Whether the encoder has coded a frame yet: a hold needs one to start its copies from.
    bool encoderStarted = !show.firstFrameFile.isEmpty();
    const auto heldBytes = [&](double seconds, const PictureCost& cost) {
        const double frames = std::max(1.0, std::round(seconds * rate));
        if (frames < shortestHoldFrames)
            return codedHold(frames, cost);
        const double groups = std::ceil(frames / groupFrames);
        const double faithful = cost.heldIntraBytes + copyHeaderBytes;
        double bytes = 0.0;
        const double firstFill = largestCopyShare * type.codec.vbvInitialFill * bufferBytes;
        if (!encoderStarted && faithful <= firstFill) {
            // The show starts with the hold: copied from its first frame.
            bytes = groups * faithful + (frames - groups) * repeatBytes;
        } else if (!encoderStarted) {
            // The buffer's first fill cannot take the faithful picture: a slightly coarser one
            // is copied from the first frame, or the first group is coded frame by frame and
            // the faithful one copied after it; the second costs more.
            bytes = codedHold(std::min(frames, groupFrames), cost) +
                    (groups - 1.0) * std::min(faithful, largestCopyShare * bufferBytes) +
                    std::max(frames - groupFrames - (groups - 1.0), 0.0) * repeatBytes;
        } else if (const double copy = std::min(faithful, largestCopyShare * bufferBytes);
                   groups >= 3.0 || inflowPerGroup >= copyInflowRatio * copy) {
            // The same intra picture at every group start: the faithful one, or the finest that
            // the buffer holds.
            bytes = groups * copy + (frames - groups) * repeatBytes;
        } else {
            // A short hold whose copies the rate cannot bring in is coded frame by frame, its
            // group starts a little coarser than those of a hold the show starts with.
            bytes = codedHold(frames, cost, shortHoldGroupStart);
        }
        // The buffer takes no more than the maximum rate brings in.
        return std::min(bytes, maximumBytesPerSecond * seconds + bufferBytes);
    };

    double bytes = 0.0;
    double seconds = show.firstFrameFile.isEmpty() ? 0.0 : 1.0 / framesPerSecond;
    PictureCost previous;
    for (qsizetype i = 0; i < show.pictures.size() && i < costs.size(); ++i) {
        const PictureEntry& picture = show.pictures.at(i);
        const PictureCost& cost = costs.at(i);
        const double transition =
            double(std::int64_t{std::max(picture.transitionSeconds, 0)} * framesPerSecond) /
            framesPerSecond;
        const int interval = std::max(picture.intervalSeconds, 0);
        double hold = interval;
        if (interval == 0 && transition == 0.0)
            hold = 1.0 / framesPerSecond;
        // The last picture stays while the music plays on.
        if (i + 1 == show.pictures.size())
            hold = std::max(hold, lengthSeconds - seconds - transition);
        // The first transition comes from black (or the first frame).
        bytes += movingBytes(transition, previous, cost);
        encoderStarted = encoderStarted || transition > 0.0;
        // A moving picture is coded frame by frame all the time it is on the screen.
        if (hold > 0.0)
            bytes += picture.motion ? movingBytes(hold, cost, cost) : heldBytes(hold, cost);
        encoderStarted = true;
        seconds += transition + hold;
        previous = cost;
    }
    return bytes;
}

// The program stream's share of the file: pack and packet headers in every pack, and for a DVD
// a navigation pack at every group of pictures.
double multiplexedBytes(const OutputType& type, double elementaryBytes, double seconds)
{
    const double packBytes = type.codec.packetSizeBytes;
    double bytes = elementaryBytes * packBytes / (packBytes - packHeaderBytes);
    if (type.isDvd())
        bytes += packBytes * seconds * type.outputFrameRate / std::max(type.codec.gopSize, 1);
    return bytes;
}

SizeEstimate placeOnDisc(const OutputType& type, double lengthSeconds, double bytes)
{
    SizeEstimate estimate;
    estimate.type = &type;
    estimate.lengthSeconds = std::max(lengthSeconds, 0.0);
    // Far beyond any disc; kept finite for the arithmetic that follows.
    estimate.estimatedBytes = static_cast<std::int64_t>(std::min(std::ceil(bytes), 1e18));
    if (!type.onDisc()) {
        estimate.discName = QStringLiteral("none (a file)");
        estimate.discBytes = std::numeric_limits<std::int64_t>::max();
    } else if (type.isDvd()) {
        estimate.discName = QStringLiteral("DVD (4.7 GB)");
        estimate.discBytes = dvdBytes - dvdReservedBytes;
    } else {
        estimate.discName = QStringLiteral("CD (80 min)");
        estimate.discBytes = (cd80Sectors - cdReservedSectors) * cdMpegBytesPerSector;
        estimate.fitsSmallCd =
            estimate.estimatedBytes <= (cd74Sectors - cdReservedSectors) * cdMpegBytesPerSector;
    }
    return estimate;
}

} // namespace

QList<SizeEstimate> estimateShowSizes(const ProjectData& show,
                                      const QList<const OutputType*>& types,
                                      const ConversionOptions& options)
{
    const std::map<const OutputType*, QList<PictureCost>> costs =
        measurePictures(show, types, options);
    QList<SizeEstimate> estimates;
    for (const OutputType* type : types) {
        const ShowLength length = showLength(show, *type, options);
        const auto measured = costs.find(type);
        if (measured == costs.end()) {
            estimates.append(estimateSize(*type, length, options));
            continue;
        }
        const double video = videoBytes(show, *type, options, measured->second, length.seconds) *
                             videoMargin;
        const double audio = length.seconds * double(type->audioBitRateKbps) * 1000.0 / 8.0;
        estimates.append(placeOnDisc(*type, length.seconds,
                                     multiplexedBytes(*type, video + audio, length.seconds)));
    }
    return estimates;
}

SizeEstimate estimateShowSize(const ProjectData& show, const OutputType& type,
                              const ConversionOptions& options)
{
    return estimateShowSizes(show, {&type}, options).constFirst();
}

SizeEstimate estimateShowFit(const ProjectData& show, const OutputType& type,
                             const ConversionOptions& options)
{
    const SizeEstimate rough = estimateSize(type, showLength(show, type, options), options);
    if (rough.estimatedBytes / 2 * 3 <= rough.discBytes)
        return rough;
    return estimateShowSize(show, type, options);
}

SizeEstimate fileOnDisc(const OutputType& type, double lengthSeconds, std::int64_t bytes)
{
    return placeOnDisc(type, lengthSeconds, double(bytes));
}

QString formatBytes(std::int64_t bytes)
{
    if (bytes >= 1'000'000'000)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 2);
    if (bytes >= 1'000'000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg((bytes + 999) / 1000);
}

QString describeOverflow(const SizeEstimate& estimate)
{
    const auto seconds = static_cast<std::int64_t>(std::ceil(estimate.overSeconds()));
    const QString tooLong =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("The show needs about %1 as %2; a %3 holds %4: %5 too much, about %6 "
                          "of the show.")
        .arg(formatBytes(estimate.estimatedBytes), estimate.type->dialogChoice, estimate.discName,
             formatBytes(estimate.discBytes), formatBytes(estimate.overBytes()), tooLong);
}

} // namespace lumetta::disc
