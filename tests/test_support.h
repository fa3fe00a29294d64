#pragma once

// Helpers every test suite may use: generated WAV files and pictures, and outside programs run
// to judge what was written.

#include <cstdint>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

namespace lumetta::testing {

// The sound of a generated WAV file: PCM of 8 (unsigned) or 16 bits, and a 440 Hz sine tone at
// `toneLevel` of full scale (0 for silence).
struct WavFormat
{
    int sampleRateHz = 8000;
    int channels = 1;
    int bitsPerSample = 16;
    double toneLevel = 0.0;
};

// A WAV file of exactly `frames` samples per channel; false when it could not be written.
bool writeWavFrames(const QString& path, const WavFormat& format, std::int64_t frames);
// A WAV file lasting `seconds`; its path, or "" when it could not be written.
QString writeWav(const QString& path, double seconds, const WavFormat& format = {});

// A picture of `size` filled with `colour`, saved in `format` ("PNG", "JPEG", "BMP"; by the
// extension when none is given); its path, or "" when it could not be saved.
QString writePicture(const QString& path, QSize size, QColor colour = QColor(200, 80, 40),
                     const char* format = nullptr,
                     QImage::Format pixelFormat = QImage::Format_RGB32);

struct ToolRun
{
    int exitCode = -1;         // -1 when the program did not start or did not end normally
    QString output;            // standard output, then standard error
    QByteArray standardOutput; // standard output alone (JSON from ffprobe, for example)
};

// Runs a program to its end (at most five minutes).
ToolRun runTool(const QString& program, const QStringList& arguments,
                const QString& workingFolder = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// The same when only success (exit code 0) and the standard output count.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* standardOutput);

} // namespace lumetta::testing
