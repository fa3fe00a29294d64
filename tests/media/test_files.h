#pragma once

// Small files the project and media tests make on the fly: pictures through Qt's writers and
// silent WAV files written byte by byte.

#include <cstdint>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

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
    QImage image(width, height, pixelFormat);
    if (pixelFormat == QImage::Format_Indexed8) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(200, 50, 50)});
        image.fill(1);
    } else {
        image.fill(QColor(width % 256, height % 256, 128));
    }
    const QString path = folder.filePath(name);
    return image.save(path, format) ? path : QString();
}

// A mono 16-bit PCM WAV file of silence lasting the given milliseconds at 8000 Hz.
inline QString writeSilentWav(const QDir& folder, const QString& name, int durationMs)
{
    constexpr std::uint32_t sampleRate = 8000;
    const std::uint32_t dataBytes = sampleRate * 2 * static_cast<std::uint32_t>(durationMs) / 1000;
    QByteArray bytes;
    const auto u32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((value >> shift) & 0xff));
    };
    const auto u16 = [&](std::uint16_t value) {
        bytes.append(static_cast<char>(value & 0xff));
        bytes.append(static_cast<char>(value >> 8));
    };
    bytes.append("RIFF");
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    bytes.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    const QString path = folder.filePath(name);
    return writeBytes(path, bytes) ? path : QString();
}

} // namespace lumetta::test
