#pragma once

#include <QImage>

#include "base/ffmpeg.h"
#include "convert/encoder/yuv_conversion.h"

namespace lumetta::encoder {

// Turns the frames the caller draws (32-bit BGRX images) into the encoder's YUV 4:2:0 frames of
// the output size. A frame of the output size goes through the fast conversion; any other size
// is scaled to the output size.
class FrameConverter
{
public:
    FrameConverter(int width, int height, YuvMatrix matrix)
        : m_width(width), m_height(height), m_matrix(matrix)
    {}

    // The frame in the encoder's format; null when out of memory.
    FramePtr convert(const QImage& image);
    // A black frame of the output size; null when out of memory.
    FramePtr blackFrame() const;
    // The time convert() took so far.
    double seconds() const { return m_seconds; }

private:
    int m_width = 0;
    int m_height = 0;
    YuvMatrix m_matrix = YuvMatrix::Bt601;
    ScalerPtr m_scaler;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    double m_seconds = 0.0;
};

} // namespace lumetta::encoder
