#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <QStringList>

#include "base/ffmpeg.h"
#include "base/result.h"
#include "convert/encoder/audio_feed.h"
#include "convert/encoder/encoder_job.h"

namespace lumetta::encoder {

class StreamWriter;

// The music of one conversion: the audio feed decodes and encodes the music files on its own
// thread, and the video thread writes its packets between the video frames, so that both streams
// advance together. Audio and video count on one clock: output frames at the output rate and
// samples at the audio sample rate.
class AudioStage
{
public:
    // Opens the audio encoder the settings ask for; the error says why it could not be.
    static Result<std::unique_ptr<AudioStage>> open(const EncoderSettings& settings);
    AudioStage(const AudioStage&) = delete;
    AudioStage& operator=(const AudioStage&) = delete;

    // Its parameters describe the output's audio stream.
    const AVCodecContext& encoder() const { return *m_feed.encoder(); }
    void start() { m_feed.start(); }
    void stop() { m_feed.stop(); }

    // Writes the packets that start before `untilSample`. A music file that cannot be read
    // names itself; any other failure names the audio output.
    Result<void> writeUntil(std::int64_t untilSample, StreamWriter& writer);
    // The samples of music before the silence after the last file, -1 until the packets
    // written have come to that point.
    std::int64_t musicEndSample() const { return m_musicEndSample; }
    // The first sample after the packets written; read from any thread.
    std::int64_t samplesWritten() const { return m_samplesWritten.load(); }

    // The first sample at or after output frame `frame`, and the first frame at or after
    // `samples`.
    std::int64_t samplesAt(std::int64_t frame) const;
    std::int64_t framesAt(std::int64_t samples) const;

    double busySeconds() const { return m_feed.busySeconds(); }
    QStringList damagedFiles() const { return m_feed.damagedFiles(); }

private:
    explicit AudioStage(const EncoderSettings& settings);

    const EncoderSettings& m_settings;
    AVRational m_outputRate{0, 1};
    AudioFeed m_feed;
    std::optional<AudioItem> m_pending;
    std::int64_t m_musicEndSample = -1;
    std::atomic<std::int64_t> m_samplesWritten = 0;
};

} // namespace lumetta::encoder
