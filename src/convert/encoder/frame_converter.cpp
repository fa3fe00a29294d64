#include "convert/encoder/frame_converter.h"

#include <cstring>

#include "convert/encoder/conversion_statistics.h"

namespace lumetta::encoder {

namespace {

// Rows 64-byte aligned give the frame the line sizes of the MPEG encoders' own pictures (the
// width plus their borders, rounded up to 64 bytes, comes to the same for every disc size), so
// that the encoder takes a reference to the frame instead of copying it.
FramePtr makeVideoFrame(int width, int height)
{
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 64) < 0)
        return {};
    return frame;
}

} // namespace

FramePtr FrameConverter::blackFrame() const
{
    FramePtr frame = makeVideoFrame(m_width, m_height);
    if (!frame)
        return {};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : frame->height / 2;
        std::memset(frame->data[plane], plane == 0 ? 16 : 128,
                    static_cast<std::size_t>(frame->linesize[plane]) *
                        static_cast<std::size_t>(rows));
    }
    return frame;
}

FramePtr FrameConverter::convert(const QImage& image)
{
    const StageTimer timer(m_seconds);
    FramePtr frame = makeVideoFrame(m_width, m_height);
    if (!frame)
        return {};
    if (image.width() == m_width && image.height() == m_height) {
        convertBgrxToYuv420(image, *frame, m_matrix);
    } else {
        if (!m_scaler || m_scalerWidth != image.width() || m_scalerHeight != image.height()) {
            m_scaler.reset(sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGR0, m_width,
                                          m_height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                          nullptr, nullptr));
            m_scalerWidth = image.width();
            m_scalerHeight = image.height();
        }
        if (!m_scaler)
            return {};
        const std::uint8_t* source[] = {image.constBits(), nullptr, nullptr, nullptr};
        const int stride[] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_scaler.get(), source, stride, 0, image.height(), frame->data, frame->linesize);
    }
    return frame;
}

} // namespace lumetta::encoder
