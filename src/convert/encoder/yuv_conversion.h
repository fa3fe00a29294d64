#pragma once

#include <QImage>

struct AVFrame;

namespace lumetta::encoder {

// The studio-range matrices: BT.601 for the disc types' MPEG video, BT.709 for HD video.
enum class YuvMatrix
{
    Bt601,
    Bt709,
};

// Converts a 32-bit BGRX image of the frame's size into the frame's YUV 4:2:0 planes with a
// studio-range matrix; each chroma sample is the mean of its 2 x 2 pixels. Three times faster
// than the general scaler for this one case.
void convertBgrxToYuv420(const QImage& image, AVFrame& frame, YuvMatrix matrix = YuvMatrix::Bt601);

} // namespace lumetta::encoder
