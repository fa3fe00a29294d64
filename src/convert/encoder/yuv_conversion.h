#pragma once

#include <QImage>

struct AVFrame;

namespace lumetta::encoder {

// Converts a 32-bit BGRX image of the frame's size into the frame's YUV 4:2:0 planes with the
// BT.601 studio-range matrix MPEG video uses; each chroma sample is the mean of its 2 x 2
// pixels (an odd last row or column counts twice). Several times faster than the general scaler
// for this one case.
void convertBgrxToYuv420(const QImage& image, AVFrame& frame);

} // namespace lumetta::encoder
