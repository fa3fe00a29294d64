#pragma once

#include <cstdint>
#include <functional>

#include <QImage>
#include <QSize>
#include <QString>

#include "base/result.h"

namespace lumetta {

// A decoded picture, upright, in Format_RGB32.
struct DecodedPicture
{
    QImage image;
    // The picture's upright size before any reduction at decoding time, so a caller can compute
    // its geometry exactly as for a full decode.
    QSize fullSize;
    // Empty, or a message naming the file when the file is damaged and only part of the picture
    // could be decoded. What could not be decoded is black.
    QString damage;
};

// The size the caller will resample a picture of the given upright size to.
using DecodeTarget = std::function<QSize(QSize uprightSize)>;

// The most memory one decoded picture may take. Anything larger is refused with a message that
// says so, before it is read.
inline constexpr std::int64_t pictureMemoryLimitBytes = std::int64_t{1024} * 1024 * 1024;

// Decodes a picture file (JPEG, PNG, BMP, GIF, TIFF, PCX) with the EXIF orientation applied.
// Transparent parts come out black.
//
// With a target, the caller says it will only ever show the picture resampled to that size. A
// large JPEG is then decoded at 1/2, 1/4 or 1/8 of its size by libjpeg's DCT scaling: the
// smallest of those that still covers the target, so a 24-megapixel photo costs a fraction of a
// full decode. Other formats are decoded at full size, up to pictureMemoryLimitBytes.
//
// The image readers' own remarks never reach the terminal: those that tell of damage end up in
// `damage` (or in the error), the others are dropped.
//
// A missing, unreadable, damaged beyond use or too large file gives an error that names the
// file and the problem.
Result<DecodedPicture> decodePicture(const QString& path, const DecodeTarget& target = {});

// The 1, 2, 4 or 8 by which a picture of `pictureSize` can be reduced at decoding time and still
// cover `targetSize`. Sizes are rounded up the way libjpeg does.
int pictureReductionFactor(QSize pictureSize, QSize targetSize);

} // namespace lumetta
