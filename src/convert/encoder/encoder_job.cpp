#include "convert/encoder/encoder_job.h"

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

void JobControl::abort(AbortMode mode)
{
    if (mode == AbortMode::Immediately) {
        m_request = abortImmediately;
    } else {
        int expected = noAbort;
        m_request.compare_exchange_strong(expected, abortAfterHandedOverFrames);
    }
}

} // namespace lumetta::encoder
