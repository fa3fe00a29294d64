/*
 * Test helpers that write small media files and run outside programs. A WAV file is built fully in
 * memory: a sine tone sampled into a PCM buffer, then a 44-byte RIFF header written in front of it
 * with the little-endian helpers. Pictures are a single flat colour saved through QImage. Programs
 * run under QProcess with fixed time limits, and their exit code and output are gathered into a
 * ToolRun.
 */
#include "test_support.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <QFile>
#include <QProcess>

namespace lumetta::testing {

namespace {

// Appends the four bytes least significant first, as RIFF header fields require.
void put32(QByteArray& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

void put16(QByteArray& out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

} // namespace

// Samples are interleaved: each frame holds the same tone value once for every channel.
bool writeWavFrames(const QString& path, const WavFormat& format, std::int64_t frames)
{
    const int bytesPerSample = format.bitsPerSample / 8;
    QByteArray data;
    // Reserves the exact size of the sample data: for example 8000 frames of mono 16-bit sound
    // take 16000 bytes.
    data.reserve(static_cast<qsizetype>(frames * format.channels * bytesPerSample));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double value =
            format.toneLevel *
            std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / format.sampleRateHz);
        for (int c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 8) {
                // 8-bit PCM is unsigned, so silence sits at 128 and a full-scale tone spans 1 to
                // 255.
                data.append(static_cast<char>(static_cast<std::uint8_t>(128 + value * 127)));
            } else {
                // 16-bit samples are signed and go out low byte first.
                const auto sample = static_cast<std::int16_t>(value * 32767);
                data.append(static_cast<char>(sample & 0xff));
                data.append(static_cast<char>((sample >> 8) & 0xff));
            }
        }
    }
    QByteArray file("RIFF");
    // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk
    // and 8 for the data chunk header, which gives the 36 plus the data.
    put32(file, static_cast<std::uint32_t>(36 + data.size()));
    file.append("WAVEfmt ");
    put32(file, 16);
    put16(file, 1);
    put16(file, static_cast<std::uint16_t>(format.channels));
    put32(file, static_cast<std::uint32_t>(format.sampleRateHz));
    // Byte rate: 8000 Hz mono 16-bit gives 8000 * 1 * 2 = 16000 bytes per second.
    put32(file, static_cast<std::uint32_t>(format.sampleRateHz * format.channels * bytesPerSample));
    // Block align, the bytes in one frame across all channels.
    put16(file, static_cast<std::uint16_t>(format.channels * bytesPerSample));
    put16(file, static_cast<std::uint16_t>(format.bitsPerSample));
    file.append("data");
    put32(file, static_cast<std::uint32_t>(data.size()));
    file.append(data);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

QString writeWav(const QString& path, double seconds, const WavFormat& format)
{
    const auto frames = static_cast<std::int64_t>(seconds * format.sampleRateHz);
    return writeWavFrames(path, format, frames) ? path : QString();
}

QString writePicture(const QString& path, QSize size, QColor colour, const char* format,
                     QImage::Format pixelFormat)
{
    QImage image(size, pixelFormat);
    if (pixelFormat == QImage::Format_Indexed8) {
        image.setColorTable({qRgb(0, 0, 0), colour.rgb()});
        image.fill(1);
    } else {
        image.fill(colour);
    }
    return image.save(path, format) ? path : QString();
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QString& workingFolder,
                const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    ToolRun run;
    // The program gets ten seconds to start; otherwise exitCode stays -1 and output names the
    // program.
    if (!process.waitForStarted(10000)) {
        run.output = program + QStringLiteral(" did not start");
        return run;
    }
    process.waitForFinished(300000);
    // A crash reports -1 rather than whatever exit code Qt holds.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    run.output = QString::fromLocal8Bit(run.standardOutput + process.readAllStandardError());
    return run;
}

bool runTool(const QString& program, const QStringList& arguments, QByteArray* standardOutput)
{
    // Runs with no working folder and the system environment.
    ToolRun run = runTool(program, arguments);
    if (standardOutput != nullptr)
        *standardOutput = std::move(run.standardOutput);
    return run.exitCode == 0;
}

} // namespace lumetta::testing
