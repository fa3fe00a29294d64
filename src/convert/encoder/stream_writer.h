#pragma once

#include <optional>

#include <QString>

#include "base/ffmpeg.h"
#include "base/result.h"
#include "base/safe_output.h"
#include "convert/encoder/encoder_job.h"

namespace lumetta::encoder {

// Whether the encoders must put their headers in the container rather than in the stream (MP4).
bool needsGlobalHeaders(const EncoderSettings& settings);

// The output files of one conversion: one multiplexed file (program stream or MP4), or a video and
// an audio elementary stream. Each is written under a temporary name beside its target and moved
// into place by place(); whatever was not placed goes with the writer.
class StreamWriter
{
public:
    // Opens the files and writes their headers, with streams described by the two encoders.
    static Result<std::unique_ptr<StreamWriter>> open(const EncoderSettings& settings,
                                                      const AVCodecContext& videoEncoder,
                                                      const AVCodecContext& audioEncoder);
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Write one packet whose times count in `from`; the error names the file.
    Result<void> writeVideo(AVPacket& packet, AVRational from);
    Result<void> writeAudio(AVPacket& packet, AVRational from);
    // Writes the trailers and closes the files.
    Result<void> finish();
    // Moves the finished files into place (see OutputPlacement); `stopped` when the user stopped
    // the conversion, `framesWritten` the video frames it holds.
    Result<OutputPlacement> place(bool stopped, std::int64_t framesWritten);

    double muxSeconds() const { return m_muxSeconds; }

private:
    struct File
    {
        QString path;
        // Written under a temporary name until the end; declared before the context, which
        // writes to its descriptor, so that the context goes first.
        std::optional<PendingFile> pending;
        OutputContextPtr context;
        AVStream* videoStream = nullptr;
        AVStream* audioStream = nullptr;
        bool headerWritten = false;
    };

    explicit StreamWriter(const EncoderSettings& settings) : m_settings(settings) {}
    Result<void> openFile(File& file, const QString& muxerName, const AVCodecContext* videoEncoder,
                          const AVCodecContext* audioEncoder);
    Result<void> write(File& file, AVStream* stream, AVPacket& packet, AVRational from);

    const EncoderSettings& m_settings;
    File m_video;
    File m_audio; // only its path for one multiplexed file
    bool m_singleFile = true;
    double m_muxSeconds = 0.0;
};

// "cannot write PATH: PROBLEM", the error of every output failure.
Error writeError(const QString& path, const QString& problem);

} // namespace lumetta::encoder
