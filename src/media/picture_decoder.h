#pragma once

#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

#include "project/result.h"

namespace lumetta {

// Decodes a picture file (JPEG, PNG, BMP, GIF, TIFF, PCX) into a QImage of Format_RGB32, with
// the EXIF orientation applied. Transparent parts come out black.
//
// With a bounding size, the caller says it will only ever show the picture fitted into that
// box (keeping its proportions). A large JPEG is then decoded at 1/2, 1/4 or 1/8 of its size
// by libjpeg's DCT scaling: the smallest of those that still covers the fitted size, so the
// result is never smaller than what the fit needs and a 24-megapixel photo costs a fraction of
// a full decode. Other formats are always decoded at full size. The caller still resamples the
// result to the exact size it needs.
//
// `fullSize`, when given, receives the picture's upright size before any reduction, so a caller
// can compute its geometry exactly as for a full decode.
//
// A missing, unreadable or damaged file gives an error that names the file and the problem.
Result<QImage> decodePicture(const QString& path, std::optional<QSize> boundingSize = std::nullopt,
                             QSize* fullSize = nullptr);

// The 1, 2, 4 or 8 by which a picture of `pictureSize` can be reduced at decoding time and still
// cover its fit into `boundingSize`. Sizes are rounded up the way libjpeg does.
int pictureReductionFactor(QSize pictureSize, QSize boundingSize);

} // namespace lumetta
