#include "convert/encoder/encoder_job.h"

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

EncoderJob::EncoderJob(EncoderSettings settings, EncoderCallbacks callbacks)
    : m_settings(std::move(settings)), m_callbacks(std::move(callbacks)),
      m_state(std::make_unique<State>())
{}

EncoderJob::~EncoderJob() = default;

} // namespace lumetta::encoder
