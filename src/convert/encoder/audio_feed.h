#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include "base/ffmpeg.h"
#include "base/result.h"
#include "convert/encoder/blocking_queue.h"
#include "media/library_log.h"

namespace lumetta::encoder {

// One encoded audio packet, or the mark that the music files have all been used up.
struct AudioItem
{
    PacketPtr packet; // timestamps in 1 / sample rate
    std::int64_t startSample = 0;
    std::int64_t filesEndSample = -1; // >= 0 on the mark: the samples of music before silence
};

// Decodes the music files one after the other whatever their format, resamples them to the
// output rate and layout, encodes them on its own thread (MPEG-1 layer II unless another FFmpeg
// encoder is named) and queues the packets. After the last file it goes on with silence until it
// is stopped, so the consumer decides where the audio ends.
//
// Packet times count samples of the music from 0. An encoder with a delay (AAC) gives its first
// packets negative times: they carry its priming, which players skip.
class AudioFeed
{
public:
    AudioFeed(QStringList files, int sampleRateHz, int channels, std::int64_t bitRateKbps,
              QString codecName = {}, bool globalHeader = false);
    ~AudioFeed();
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    // Checks that a file holds audio that can be decoded. The error names the file.
    static Result<void> checkFile(const QString& path);

    // Opens the encoder; its parameters describe the output stream.
    Result<void> openEncoder();
    const AVCodecContext* encoder() const { return m_encoder.get(); }

    void start();
    // The next item in time order; nothing after stop() or a failure (see failure()).
    std::optional<AudioItem> next();
    void stop();

    std::optional<Error> failure() const;
    // "path: what was wrong" for each music file that decoded only in part.
    QStringList damagedFiles() const;
    double busySeconds() const { return m_busySeconds.load(); }

private:
    void run();
    Result<void> feedFile(const QString& path);
    Result<void> encodeFromFifo(bool flushPartialFrame);
    // One frame of silence through the encoder; the packets it gave back, timed.
    Result<std::vector<PacketPtr>> encodeSilentFrame();
    // The start of `packet` in samples, given the start of the frame just sent.
    std::int64_t packetStart(const AVPacket& packet, std::int64_t startSample) const;
    bool pushPacket(PacketPtr packet, std::int64_t startSample);
    bool pushItem(AudioItem item);
    void fail(Error error);

    QStringList m_files;
    int m_sampleRateHz = 0;
    int m_channels = 2;
    std::int64_t m_bitRateKbps = 0;
    QString m_codecName;
    bool m_globalHeader = false;
    AVSampleFormat m_sampleFormat = AV_SAMPLE_FMT_S16;
    bool m_encoderDelays = false; // packets lag behind the frames sent (AAC)
    CodecContextPtr m_encoder;
    AudioFifoPtr m_fifo;
    std::int64_t m_samplesEncoded = 0;
    // Far enough ahead (45 to 55 s of audio, 1.4 MB of MPEG audio) that the music of a long
    // hold is ready when the held frames, which cost almost nothing, race through it: with a
    // second of audio ahead the video thread waited for the music on every hold.
    BlockingQueue<AudioItem> m_queue{2048};
    std::thread m_thread;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<double> m_busySeconds = 0.0;
    std::chrono::steady_clock::time_point m_busySince;
    mutable std::mutex m_logMutex;
    std::vector<std::unique_ptr<LibraryLogSink>> m_fileLogs;
    mutable std::mutex m_failureMutex;
    std::optional<Error> m_failure;
};

} // namespace lumetta::encoder
