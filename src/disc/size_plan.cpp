#include "disc/size_plan.h"

#include <algorithm>
#include <cmath>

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

bool isDvd(const OutputType& type)
{
    return type.videoBitRateSource == VideoBitRateSource::DvdChoices;
}

std::int64_t videoRateKbps(const OutputType& type, const ConversionOptions& options)
{
    return isDvd(type) ? options.dvdBitrate : type.videoBitRateKbps;
}

} // namespace

double SizeEstimate::overSeconds() const
{
    if (fits() || lengthSeconds <= 0.0 || estimatedBytes <= 0)
        return 0.0;
    return double(overBytes()) * lengthSeconds / double(estimatedBytes);
}

double showLengthSeconds(const ProjectData& show, const OutputType& type,
                         const ConversionOptions& options)
{
    FrameSourceSettings settings;
    settings.framesPerSecond = type.framesPerSecond;
    settings.firstFrameFile = show.firstFrameFile;
    const double pictures = FrameSource::timeline(show.pictures, settings).endSeconds;
    if (options.stopMusicAtEnd)
        return pictures;
    return std::max(pictures, double(totalAudioSeconds(show)));
}

SizeEstimate estimateSize(const OutputType& type, double lengthSeconds,
                          const ConversionOptions& options)
{
    SizeEstimate estimate;
    estimate.type = &type;
    estimate.lengthSeconds = std::max(lengthSeconds, 0.0);
    const double packBytes = type.codec.packetSizeBytes;
    const double payloadShare = (packBytes - packHeaderBytes) / packBytes;
    const double streamBytesPerSecond =
        double(videoRateKbps(type, options) + type.audioBitRateKbps) * 1000.0 / 8.0;
    double bytes = 0.0;
    if (type.codec.muxRateBitsPerSecond == 2352 * cdSectorsPerSecond * 8)
        bytes = std::ceil(estimate.lengthSeconds * cdSectorsPerSecond) * cdMpegBytesPerSector;
    else
        bytes = std::ceil(estimate.lengthSeconds * streamBytesPerSecond / payloadShare);
    // Far beyond any disc; kept finite for the arithmetic that follows.
    estimate.estimatedBytes = static_cast<std::int64_t>(std::min(bytes, 1e18));
    if (isDvd(type)) {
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
