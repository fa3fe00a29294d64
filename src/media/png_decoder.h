#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace lumetta {

// What decodePng made of a file.
struct PngDecoding
{
    // Format_RGB32, transparent parts blended onto black; null when not even the header could
    // be read or the picture is larger than allowed.
    QImage image;
    QSize headerSize;     // the size the header names, when it could be read
    bool refused = false; // the caller refused the size the header names; nothing was decoded
    // libpng's complaint about a damaged file ("IDAT: CRC error"); empty when the file is whole.
    // With an image, the rows that could not be decoded are black.
    QString error;
};

// Whether a picture of the size the header names may be decoded.
using PngSizeCheck = std::function<bool(QSize size)>;

// Decodes a PNG file held in `bytes` with libpng. libpng's own error and warning lines, which
// would otherwise go to the terminal, end up in `error` or are dropped. The size is put to
// `acceptSize` before anything is allocated for the pixels.
PngDecoding decodePng(const QByteArray& bytes, const PngSizeCheck& acceptSize);

} // namespace lumetta
