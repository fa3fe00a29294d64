#pragma once

// Small real shows for the end-to-end tests: tiny pictures (one of them portrait), a caption,
// a WAV and an MP3 file, and ffprobe to look at what was written.

#include <cmath>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include "convert/conversion.h"
#include "project/project_data.h"
#include "test_support.h"

namespace lumetta::testing {

// Converts on the conversion's worker and waits for it.
inline ConversionResult convertNow(Conversion& conversion)
{
    conversion.start();
    conversion.wait();
    return conversion.result();
}

inline ConversionResult convertNow(const ProjectData& show, const ConversionOptions& options)
{
    Conversion conversion(show, options);
    return convertNow(conversion);
}

inline bool haveFfmpegTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// A 16-bit mono WAV of a sine tone.
inline bool writeWav(const QString& path, double seconds, int sampleRate)
{
    return !testing::writeWav(path, seconds,
                              {.sampleRateHz = sampleRate, .toneLevel = 8000.0 / 32767})
                .isEmpty();
}

inline bool writeMp3(const QString& path, double seconds)
{
    return runTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=f=660:d=%1").arg(seconds), QStringLiteral("-ac"),
                    QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("44100"), path})
               .exitCode == 0;
}

inline QString writePicture(const QDir& dir, const QString& name, QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // A bright band so frames are not flat.
    for (int y = size.height() / 3; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(250, 250, 250));
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
}

// Three pictures (landscape JPEG, portrait PNG, wide BMP) of `transitionSeconds` +
// `intervalSeconds` each, the first with a caption, and a soundtrack of a WAV and an MP3.
inline ProjectData makeShow(const QDir& dir, int transitionSeconds = 1, int intervalSeconds = 1,
                            double wavSeconds = 2.0, double mp3Seconds = 1.0)
{
    ProjectData show;
    const QString pictures[] = {
        writePicture(dir, QStringLiteral("landscape.jpg"), QSize(320, 240), qRgb(200, 40, 40)),
        writePicture(dir, QStringLiteral("portrait.png"), QSize(240, 320), qRgb(40, 200, 40)),
        writePicture(dir, QStringLiteral("wide.bmp"), QSize(400, 225), qRgb(40, 40, 200)),
    };
    for (const QString& path : pictures) {
        PictureEntry picture;
        picture.path = path;
        picture.style = 1 + static_cast<int>(show.pictures.size()) * 20;
        picture.transitionSeconds = transitionSeconds;
        picture.intervalSeconds = intervalSeconds;
        show.pictures.append(picture);
    }
    show.pictures[0].captionRecord =
        QStringLiteral("0|0|24|16777215|0|0|2|2|0|1|Caption|0|0|Arial||");
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    writeWav(wav, wavSeconds, 22050);
    writeMp3(mp3, mp3Seconds);
    show.soundtrack = {SoundtrackRow{wav, 2}, SoundtrackRow{mp3, 1}};
    return show;
}

// What ffprobe says about a file: the streams and the format, as JSON objects.
struct Probe
{
    QJsonObject video;
    QJsonObject audio;
    QJsonObject format;
    int videoPackets = 0;
    int audioPackets = 0;

    // Each packet is one frame: 1152 samples of MPEG audio, 1536 of AC-3.
    double audioSeconds() const
    {
        const int rate = audio.value(QStringLiteral("sample_rate")).toString().toInt();
        const double samplesPerFrame =
            audio.value(QStringLiteral("codec_name")).toString() == QLatin1String("ac3") ? 1536.0
                                                                                         : 1152.0;
        return rate > 0 ? audioPackets * samplesPerFrame / rate : 0.0;
    }
};

inline Probe probe(const QString& path)
{
    Probe result;
    const ToolRun probe =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    if (probe.exitCode != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(probe.standardOutput).object();
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString kind = stream.value(QStringLiteral("codec_type")).toString();
        if (kind == QLatin1String("video") && result.video.isEmpty()) {
            result.video = stream;
            result.videoPackets =
                stream.value(QStringLiteral("nb_read_packets")).toString().toInt();
        } else if (kind == QLatin1String("audio") && result.audio.isEmpty()) {
            result.audio = stream;
            result.audioPackets =
                stream.value(QStringLiteral("nb_read_packets")).toString().toInt();
        }
    }
    result.format = root.value(QStringLiteral("format")).toObject();
    return result;
}

inline QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString::number(value.toInt());
}

} // namespace lumetta::testing
