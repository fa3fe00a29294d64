/*
 * Turns the user's conversion options and the chosen output type's table data into encoder
 * settings, then runs the encoder with them and reports how it ended and which files it wrote.
 * makeEncoderSettings finds the type and chooses between one multiplexed file and separate video
 * and audio streams. It fills in the frame rate, aspect and codec, derives the key frame spacing,
 * and takes the video rates from the DVD options or from the table. runEncoderJob builds these
 * settings first and passes on any error from them or from the encoder.
 */
#include "convert/run_encoder_job.h"

#include <algorithm>

#include "base/file_names.h"
#include "convert/output_types.h"

namespace lumetta {

QString replaceExtension(const QString& fileName, const QString& newSuffix)
{
    // A name without a dot keeps all its text and simply gains the suffix: "clip" becomes
    // "clip.m2v".
    const qsizetype dot = extensionDot(fileName);
    return (dot >= 0 ? fileName.left(dot) : fileName) + newSuffix;
}

Result<encoder::EncoderSettings> makeEncoderSettings(const ConversionOptions& options,
                                                     const QStringList& soundtrackPaths)
{
    const OutputType* type = findOutputType(options.outputType);
    if (type == nullptr) {
        return Error{QStringLiteral("output type %1 is not one of 1 to %2")
                         .arg(static_cast<int>(options.outputType))
                         .arg(outputTypes().size())};
    }
    encoder::EncoderSettings settings;
    // Both the user's choice and the type are needed; otherwise both names are the one output
    // file.
    if (options.separateStreams && type->allowsSeparateStreams) {
        settings.videoFile = replaceExtension(options.outputFileName, QStringLiteral(".m2v"));
        settings.audioFile = replaceExtension(options.outputFileName,
                                              QLatin1Char('.') + type->codec.audioStreamFormat);
    } else {
        settings.videoFile = options.outputFileName;
        settings.audioFile = options.outputFileName;
    }
    settings.musicFiles = soundtrackPaths;
    settings.width = type->width;
    settings.height = type->height;
    settings.frameRate = outputFrameRateFor(*type, options);
    settings.mpeg2 = type->mpeg2;
    settings.displayAspect = displayAspect(*type, options.aspectRatio);
    settings.codec = type->codec;
    if (settings.codec.keyFrameIntervalSeconds > 0.0) {
        // Key frame spacing in frames: 0.5 s at 29.97 fps gives 14.985, truncated to 14; the 1e-9
        // keeps an exact product such as 0.5 × 30 from falling to 14 through rounding, and max
        // keeps at least 1.
        settings.codec.gopSize = std::max(
            1,
            static_cast<int>(settings.codec.keyFrameIntervalSeconds * settings.frameRate + 1e-9));
    }
    // Only DVD types take the user's rates; Fixed and Quality types use the table's.
    if (type->videoBitRateSource == VideoBitRateSource::DvdChoices) {
        settings.videoBitRateKbps = options.dvdBitrate;
        settings.videoMaxBitRateKbps = options.dvdMaxBitrate;
        settings.videoMinBitRateKbps = options.dvdMinBitrate;
    } else {
        settings.videoBitRateKbps = type->videoBitRateKbps;
        settings.videoMaxBitRateKbps = type->videoMaxBitRateKbps;
        settings.videoMinBitRateKbps = type->videoMinBitRateKbps;
    }
    settings.videoConstantRate = type->videoConstantRate;
    settings.audioBitRateKbps = type->audioBitRateKbps;
    settings.audioSampleRateHz = type->audioSampleRateHz;
    settings.audioChannels = type->audioChannels;
    return settings;
}

Result<EncoderJobOutcome> runEncoderJob(const ConversionOptions& options,
                                        const QStringList& soundtrackPaths,
                                        const EncoderJobCallbacks& callbacks,
                                        encoder::JobControl& control)
{
    Result<encoder::EncoderSettings> settings = makeEncoderSettings(options, soundtrackPaths);
    if (!settings)
        return settings.error();
    Result<encoder::EncoderOutcome> converted = encoder::convert(*settings, callbacks, control);
    if (!converted)
        return converted.error();
    EncoderJobOutcome outcome;
    outcome.endReason = converted->endReason;
    outcome.statistics = converted->statistics;
    outcome.placement = converted->placement;
    // With separate streams these names differ from options.outputFileName.
    outcome.videoFile = settings->videoFile;
    outcome.audioFile = settings->audioFile;
    return outcome;
}

} // namespace lumetta
