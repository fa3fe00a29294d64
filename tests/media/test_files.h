#pragma once

// Small files the project and media tests make on the fly: pictures and silent WAV files.

#include <cstdint>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include "test_support.h"

namespace lumetta::test {

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A width x height picture in the given Qt format ("PNG", "JPEG", "BMP", "TIFF"), filled with a
// colour so files of different sizes differ.
inline QString writePicture(const QDir& folder, const QString& name, int width, int height,
                            const char* format = "PNG",
                            QImage::Format pixelFormat = QImage::Format_RGB32)
{
    const QColor colour = pixelFormat == QImage::Format_Indexed8
                              ? QColor(200, 50, 50)
                              : QColor(width % 256, height % 256, 128);
    return testing::writePicture(folder.filePath(name), QSize(width, height), colour, format,
                                 pixelFormat);
}

// A mono 16-bit PCM WAV file of silence lasting the given milliseconds at 8000 Hz.
inline QString writeSilentWav(const QDir& folder, const QString& name, int durationMs)
{
    const QString path = folder.filePath(name);
    return testing::writeWavFrames(path, {}, std::int64_t{durationMs} * 8) ? path : QString();
}

} // namespace lumetta::test
