/*
 * Supplies the encoder tests with input and a way to judge the output: tone WAV and MP3 files,
 * synthetic pictures, a frame source and a reading of the written file through ffprobe. The WAV
 * writers wrap shared test helpers and always pass 0.4 as the fourth format value. makeMp3 and
 * probe run ffmpeg and ffprobe through runTool and treat a nonzero exit code as failure. photoLike
 * and blend make stills and the cross-fades between them. SyntheticShow feeds a job one frame per
 * call to next and switches the frame rate around each held picture.
 */
#pragma once

// Helpers of the encoder tests: generated music files, synthetic frame sources and the outside
// tools (ffprobe, dvdauthor, vcdimager) that judge the output.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRadialGradient>
#include <QString>
#include <QStringList>

#include "convert/encoder/encoder_job.h"
#include "test_support.h"

namespace lumetta::encoder_testing {

// A PCM WAV file with a sine tone of `frames` samples per channel: 8 bits (unsigned) or 16
// bits, mono or stereo.
inline bool writeWavFrames(const QString& path, int sampleRateHz, int channels, int bitsPerSample,
                           std::int64_t frames)
{
    return testing::writeWavFrames(path, {sampleRateHz, channels, bitsPerSample, 0.4}, frames);
}

inline bool writeWav(const QString& path, int sampleRateHz, int channels, int bitsPerSample,
                     double seconds)
{
    // Success is a non-empty result from the shared writer.
    return !testing::writeWav(path, seconds, {sampleRateHz, channels, bitsPerSample, 0.4})
                .isEmpty();
}

using testing::runTool;
using testing::ToolRun;

inline bool makeMp3(const QString& path, double seconds, int sampleRateHz, int channels)
{
    // Generates a 330 Hz sine with ffmpeg's lavfi source at the given rate and duration, sets the
    // channel count, and encodes with LAME at 128 kbit/s. -y overwrites an existing file.
    const ToolRun run = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=330:sample_rate=%1:duration=%2")
             .arg(sampleRateHz)
             .arg(seconds),
         QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-c:a"),
         QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), path});
    // Only the exit code decides success; the tool's output is dropped.
    return run.exitCode == 0;
}

// ffprobe's view of a file: its streams and format as JSON.
struct ProbeResult
{
    // The last stream of each kind in the file; empty when the file has none.
    QJsonObject video;
    QJsonObject audio;
    QJsonObject format;
    double videoSeconds = 0.0; // from the counted frames
    double audioSeconds = 0.0; // from the last packet's end
    // Holds ffprobe's output when it exits with an error; empty otherwise.
    QString error;
};

inline ProbeResult probe(const QString& path)
{
    ProbeResult result;
    const ToolRun run =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    // On failure every other field keeps its default, so both durations read 0.
    if (run.exitCode != 0) {
        result.error = run.output;
        return result;
    }
    // Parsing starts at the first '{', which skips any text the tool printed before the JSON.
    const qsizetype jsonStart = run.output.indexOf(QLatin1Char('{'));
    const QJsonObject root = QJsonDocument::fromJson(run.output.mid(jsonStart).toUtf8()).object();
    // Each video or audio stream replaces the previous one of its kind, so a file with two audio
    // streams reports the second.
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            result.video = stream;
        else if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
            result.audio = stream;
    }
    result.format = root.value(QStringLiteral("format")).toObject();
    if (!result.video.isEmpty()) {
        const QStringList rate =
            result.video.value(QStringLiteral("r_frame_rate")).toString().split(QLatin1Char('/'));
        // r_frame_rate is a fraction such as 25/1; anything else gives 0 and leaves videoSeconds
        // at 0. For example, 50 read frames at 25/1 give 2.0 seconds.
        const double fps = rate.size() == 2 ? rate[0].toDouble() / rate[1].toDouble() : 0.0;
        const double frames =
            result.video.value(QStringLiteral("nb_read_frames")).toString().toDouble();
        result.videoSeconds = fps > 0 ? frames / fps : 0.0;
    }
    if (!result.audio.isEmpty()) {
        const double rate = result.audio.value(QStringLiteral("sample_rate")).toString().toDouble();
        const double frames =
            result.audio.value(QStringLiteral("nb_read_frames")).toString().toDouble();
        // An MPEG audio frame holds 1152 samples, an AC-3 frame 1536.
        const double samplesPerFrame =
            result.audio.value(QStringLiteral("codec_name")).toString() == QLatin1String("ac3")
                ? 1536.0
                : 1152.0;
        // For example, 100 MPEG audio frames at 48000 Hz give 100 × 1152 / 48000 = 2.4 seconds.
        result.audioSeconds = rate > 0 ? frames * samplesPerFrame / rate : 0.0;
    }
    return result;
}

// Something like a photograph fitted to the frame: soft gradients, hard edges and fine grain
// of up to `grainLevel` either way.
inline QImage photoLike(int width, int height, std::uint32_t seed, int grainLevel = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(70, 120, 200));
    sky.setColorAt(0.6, QColor(220, 200, 160));
    sky.setColorAt(1.0, QColor(60, 90, 40));
    painter.fillRect(image.rect(), sky);
    // The generator drives both the blobs and the grain, so within one build a seed always gives
    // the same picture.
    std::mt19937 random(seed);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 14; ++i) {
        const int x = static_cast<int>(random() % static_cast<unsigned>(width));
        const int y = static_cast<int>(random() % static_cast<unsigned>(height));
        // height must be at least 4; otherwise height / 4 is zero and the modulo divides by it.
        const int r = 10 + static_cast<int>(random() % static_cast<unsigned>(height / 4));
        QRadialGradient blob(x, y, r);
        blob.setColorAt(0.0, QColor::fromHsv(static_cast<int>(random() % 360), 160, 240));
        blob.setColorAt(1.0, QColor::fromHsv(static_cast<int>(random() % 360), 200, 90));
        painter.setBrush(blob);
        painter.setPen(QPen(Qt::black, 2));
        // Each ellipse is two thirds as tall as it is wide and has a 2-pixel black outline for
        // hard edges.
        painter.drawEllipse(QPoint(x, y), r, r * 2 / 3);
    }
    painter.end();
    std::uniform_int_distribution<int> grain(-grainLevel, grainLevel);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // One offset per pixel is added to all three channels and clamped to 0..255, so the
            // grain changes brightness rather than hue.
            const int g = grain(random);
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + g, 0, 255), std::clamp(qGreen(p) + g, 0, 255),
                           std::clamp(qBlue(p) + g, 0, 255));
        }
    }
    return image;
}

// weight256 0 returns from and 256 returns to. Both images must be the same size with 4-byte
// pixels, because from's line length is used for both inputs and for the RGB32 result.
inline QImage blend(const QImage& from, const QImage& to, int weight256)
{
    QImage frame(from.size(), QImage::Format_RGB32);
    for (int y = 0; y < from.height(); ++y) {
        const auto* a = from.constScanLine(y);
        const auto* b = to.constScanLine(y);
        auto* out = frame.scanLine(y);
        for (qsizetype i = 0; i < from.bytesPerLine(); ++i)
            out[i] = static_cast<std::uint8_t>((a[i] * (256 - weight256) + b[i] * weight256) >> 8);
    }
    return frame;
}

// A frame source of synthetic pictures: `movingFrames` changing frames at the job's rate, then
// one frame held for holdSeconds (handed over at 1 / holdSeconds, the way a picture's interval
// is), repeated `pictures` times.
struct SyntheticShow
{
    int width = 720;
    int height = 480;
    double framesPerSecond = 29.0;
    int movingFrames = 10;
    double holdSeconds = 1.0;
    int pictures = 2;

    // Frames handed over so far. holdRateActive records whether the last rate set was the hold
    // rate.
    int handedOver = 0;
    bool holdRateActive = false;

    // Example: 2 pictures of 4 moving frames at 25 fps with 1 s holds last 2 × (0.16 + 1) = 2.32
    // seconds.
    double expectedSeconds() const
    {
        return pictures * (movingFrames / framesPerSecond + holdSeconds);
    }

    // The hue steps 7 degrees and the white bar moves 8 pixels per index, so every frame differs
    // from the one before it.
    QImage frame(int index) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((index * 7) % 360, 200, 220));
        QPainter painter(&image);
        painter.fillRect((index * 8) % width, height / 3, width / 8, height / 3, Qt::white);
        return image;
    }

    void next(encoder::VideoSource& source)
    {
        const int perPicture = movingFrames + 1;
        // Once pictures × (movingFrames + 1) frames are out, every further call reports finished.
        if (handedOver >= pictures * perPicture) {
            source.finished();
            return;
        }
        const int inPicture = handedOver % perPicture;
        source.setFrame(frame(handedOver));
        // The held frame goes out at 1 / holdSeconds, e.g. 2 frames per second for a half-second
        // hold.
        if (inPicture == movingFrames) {
            source.setFrameRate(1.0 / holdSeconds);
            holdRateActive = true;
        } else if (holdRateActive) {
            source.setFrameRate(framesPerSecond);
            holdRateActive = false;
        }
        ++handedOver;
    }
};

} // namespace lumetta::encoder_testing
