#include "convert/run_encoder_job.h"

#include "convert/output_types.h"

namespace lumetta {

using encoder::AbortMode;
using encoder::EncoderJob;
using encoder::Stream;

void EncoderJobControl::abort(AbortMode mode)
{
    const std::lock_guard lock(m_mutex);
    if (m_job != nullptr)
        m_job->abort(mode);
    else if (!m_pendingAbort || mode == AbortMode::Immediately)
        m_pendingAbort = mode;
}

// Makes the job reachable through the control for the time of one conversion.
class EncoderJobAttachment
{
public:
    EncoderJobAttachment(EncoderJobControl& control, EncoderJob& job) : m_control(control)
    {
        const std::lock_guard lock(m_control.m_mutex);
        m_control.m_job = &job;
        if (m_control.m_pendingAbort)
            job.abort(*m_control.m_pendingAbort);
        m_control.m_pendingAbort.reset();
    }
    ~EncoderJobAttachment()
    {
        const std::lock_guard lock(m_control.m_mutex);
        m_control.m_job = nullptr;
    }
    EncoderJobAttachment(const EncoderJobAttachment&) = delete;
    EncoderJobAttachment& operator=(const EncoderJobAttachment&) = delete;

private:
    EncoderJobControl& m_control;
};

QString replaceExtension(const QString& fileName, const QString& newSuffix)
{
    const qsizetype nameStart =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\'))) +
        1;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= nameStart ? fileName.left(dot) : fileName;
    return stem + newSuffix;
}

Result<EncoderJobOutcome> runEncoderJob(const ConversionOptions& options,
                                        const QStringList& soundtrackPaths,
                                        const EncoderJobCallbacks& callbacks,
                                        EncoderJobControl& control)
{
    const OutputType* type = findOutputType(options.outputType);
    if (type == nullptr) {
        return Error{QStringLiteral("output type %1 is not one of 1 to 6")
                         .arg(static_cast<int>(options.outputType))};
    }

    // 1. Output names.
    EncoderJobOutcome outcome;
    if (options.separateStreams) {
        outcome.videoFile = replaceExtension(options.outputFileName, QStringLiteral(".m2v"));
        outcome.audioFile = replaceExtension(options.outputFileName, QStringLiteral(".mp2"));
    } else {
        outcome.videoFile = options.outputFileName;
        outcome.audioFile = options.outputFileName;
    }

    // 2. The job and its callbacks. The audio function has nothing to do.
    EncoderJob job;
    const EncoderJobAttachment attachment(control, job);
    job.assignVideoSource(callbacks.videoSource);
    job.assignVideoFunction(callbacks.videoFunction);
    if (callbacks.audioSource) {
        job.assignAudioSource(callbacks.audioSource);
    } else {
        // 4.-6. The audio list: the soundtrack's files in play order.
        job.assignAudioSource([soundtrackPaths](encoder::AudioSource& source, int index) {
            if (index >= 0 && index < soundtrackPaths.size())
                source.setFile(soundtrackPaths.at(index));
            else
                source.finished();
        });
    }
    job.assignAudioFunction([] {});
    job.assignProgress(callbacks.progress);
    job.assignError(callbacks.error);

    // 3. The same aspect code for every type.
    job.setAspectRatio(static_cast<int>(options.aspectRatio));

    // 7. Output files.
    job.setOutputFiles(outcome.videoFile, outcome.audioFile);

    // 8. The preset of the type.
    if (type->mpeg2)
        job.enableMpeg2();
    job.setFrameRate(type->outputFrameRate);
    job.setKeepDuration(true);
    job.setResolution(type->width, type->height);
    job.setCodec(Stream::Video, type->codec);
    if (type->videoBitRateSource == VideoBitRateSource::DvdChoices) {
        job.setBitRate(Stream::Video, options.dvdBitrate, options.dvdMaxBitrate,
                       options.dvdMinBitrate, type->videoConstantRate);
    } else {
        job.setBitRate(Stream::Video, type->videoBitRateKbps, type->videoMaxBitRateKbps,
                       type->videoMinBitRateKbps, type->videoConstantRate);
    }
    job.setQuality(Stream::Video, type->videoQuality);
    job.setBitRate(Stream::Audio, type->audioBitRateKbps, audioBitRateLimitValue,
                   audioBitRateLimitValue, true);
    job.setAudioFormat(type->audioSampleRateHz, type->audioChannels, type->audioBitsPerSample);

    // 9.
    job.forceCompatibility(true);

    // 10.
    Result<void> result = job.convert();
    if (!result)
        return result.error();
    outcome.endReason = job.endReason();
    outcome.statistics = job.statistics();
    return outcome;
}

} // namespace lumetta
