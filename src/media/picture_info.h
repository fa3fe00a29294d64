#pragma once

#include <QIODevice>
#include <QString>

#include "base/result.h"

namespace lumetta {

enum class PictureFormat
{
    Jpeg,
    Png,
    Bmp,
    Gif,
    Tiff,
    Pcx,
};

// "JPEG", "PNG", "BMP", "GIF", "TIFF", "PCX".
QString pictureFormatName(PictureFormat format);

// What a picture file's header says about it.
struct PictureInfo
{
    PictureFormat format = PictureFormat::Jpeg;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // bits per sample times samples per pixel

    // "1024x768x24b", the info label of a picture entry.
    QString label() const;

    friend bool operator==(const PictureInfo&, const PictureInfo&) = default;
};

// Reads the type, size and bit depth of a JPEG, PNG, BMP, GIF, TIFF or PCX file from its header,
// without decoding the picture. The kind is taken from the file's content, not its name. A
// missing file, a file of another kind or a damaged header gives an error that names the file
// and the reason.
Result<PictureInfo> readPictureInfo(const QString& path);

// The same from a file already opened (see openInputFile); `path` names it in errors. The
// position in the file is left anywhere.
Result<PictureInfo> readPictureInfo(QIODevice& file, const QString& path);

} // namespace lumetta
