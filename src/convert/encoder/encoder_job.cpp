#include "convert/encoder/encoder_job.h"

#include "convert/encoder/encoder_settings.h"
#include "convert/encoder/encoder_state.h"

namespace lumetta::encoder {

void VideoSource::setFrame(const QImage& frame)
{
    // convertToFormat shares the pixels when the format already fits; the job detaches before
    // it writes, so the caller may reuse its image at once.
    m_frame = frame.format() == QImage::Format_RGB32 ? frame
                                                     : frame.convertToFormat(QImage::Format_RGB32);
}

void VideoSource::setFrameRate(double framesPerSecond)
{
    m_frameRate = framesPerSecond;
}

void VideoSource::finished()
{
    m_finished = true;
}

EncoderJob::EncoderJob()
    : m_settings(std::make_unique<Settings>()), m_state(std::make_unique<State>())
{}

EncoderJob::~EncoderJob() = default;

void EncoderJob::assignVideoSource(VideoSourceCallback callback)
{
    m_settings->videoSource = std::move(callback);
}
void EncoderJob::assignVideoFunction(VideoFunctionCallback callback)
{
    m_settings->videoFunction = std::move(callback);
}
void EncoderJob::assignAudioSource(AudioSourceCallback callback)
{
    m_settings->audioSource = std::move(callback);
}
void EncoderJob::assignAudioFunction(AudioFunctionCallback callback)
{
    m_settings->audioFunction = std::move(callback);
}
void EncoderJob::assignProgress(ProgressCallback callback)
{
    m_settings->progress = std::move(callback);
}
void EncoderJob::assignError(ErrorCallback callback)
{
    m_settings->error = std::move(callback);
}

void EncoderJob::setAspectRatio(int code)
{
    m_settings->aspectRatioCode = code;
}

void EncoderJob::setOutputFiles(const QString& videoFile, const QString& audioFile)
{
    m_settings->videoFile = videoFile;
    m_settings->audioFile = audioFile;
}

void EncoderJob::enableMpeg2()
{
    m_settings->mpeg2 = true;
}

void EncoderJob::setFrameRate(double framesPerSecond)
{
    m_settings->frameRate = framesPerSecond;
}

void EncoderJob::setKeepDuration(bool keep)
{
    m_settings->keepDuration = keep;
}

void EncoderJob::setResolution(int width, int height)
{
    m_settings->width = width;
    m_settings->height = height;
}

void EncoderJob::setCodec(Stream stream, const CodecPreset& preset)
{
    if (stream == Stream::Video) {
        m_settings->codec = preset;
        m_settings->codecSet = true;
    }
}

void EncoderJob::setQuality(Stream stream, int value)
{
    if (stream == Stream::Video)
        m_settings->videoQuality = value;
}

void EncoderJob::setBitRate(Stream stream, std::int64_t rateKbps, std::int64_t maximumKbps,
                            std::int64_t minimumKbps, bool constantRate)
{
    if (stream == Stream::Video) {
        m_settings->videoBitRateKbps = rateKbps;
        m_settings->videoMaxBitRateKbps = maximumKbps;
        m_settings->videoMinBitRateKbps = minimumKbps;
        m_settings->videoConstantRate = constantRate;
    } else {
        // Layer II runs at one fixed rate; the maximum and minimum have no meaning for it.
        m_settings->audioBitRateKbps = rateKbps;
    }
}

void EncoderJob::setAudioFormat(int sampleRateHz, int channels, int bitsPerSample)
{
    m_settings->audioSampleRateHz = sampleRateHz;
    m_settings->audioChannels = channels;
    m_settings->audioBitsPerSample = bitsPerSample;
}

void EncoderJob::forceCompatibility(bool force)
{
    m_settings->forceCompatibility = force;
}

} // namespace lumetta::encoder
