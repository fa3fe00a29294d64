#include "disc/size_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// What the encoder spends above its minimum rate on a held picture.
constexpr double heldMargin = 1.1;

bool isDvd(const OutputType& type)
{
    return type.videoBitRateSource == VideoBitRateSource::DvdChoices;
}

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
        const double averageKbps = double(isDvd(type) ? options.dvdBitrate : type.videoBitRateKbps);
        const double minimumKbps =
            double(isDvd(type) ? options.dvdMinBitrate : type.videoMinBitRateKbps);
        const double heldKbps = std::max(minimumKbps, averageKbps / 4.0);
        const double videoKbits =
            moving * averageKbps + (estimate.lengthSeconds - moving) * heldKbps * heldMargin;
        const double audioKbits = estimate.lengthSeconds * double(type.audioBitRateKbps);
        bytes = std::ceil((videoKbits + audioKbits) * 1000.0 / 8.0 / payloadShare);
    }
    // Far beyond any disc; kept finite for the arithmetic that follows.
    estimate.estimatedBytes = static_cast<std::int64_t>(std::min(bytes, 1e18));
    if (!type.onDisc) {
        estimate.discName = QStringLiteral("none (a file)");
        estimate.discBytes = std::numeric_limits<std::int64_t>::max();
    } else if (isDvd(type)) {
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
