// The conversion's threads and queues. The calling thread runs the callbacks and hands the
// frames, converted for the encoder, to the video thread through a short queue; the video thread
// takes them from there and hands each picture to the picture coder, which decides how each
// output frame is coded and has the video stage code and write it, with the music's packets of
// its time written first; the audio feed decodes and encodes the music on a third thread. All
// timestamps come from frame and sample counts on one clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "base/ffmpeg.h"
#include "convert/encoder/audio_stage.h"
#include "convert/encoder/blocking_queue.h"
#include "convert/encoder/conversion_statistics.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/frame_converter.h"
#include "convert/encoder/look_ahead.h"
#include "convert/encoder/picture_coder.h"
#include "convert/encoder/stream_writer.h"
#include "convert/encoder/video_encoder.h"
#include "convert/encoder/video_stage.h"

namespace lumetta::encoder {

namespace {

class ConvertRun
{
public:
    ConvertRun(const EncoderSettings& settings, const EncoderCallbacks& callbacks,
               const JobControl& control)
        : m_settings(settings), m_callbacks(callbacks), m_control(control),
          m_converter(settings.width, settings.height,
                      settings.codec.bt709Colours ? YuvMatrix::Bt709 : YuvMatrix::Bt601)
    {}
    ~ConvertRun() { stopThreads(); }
    ConvertRun(const ConvertRun&) = delete;
    ConvertRun& operator=(const ConvertRun&) = delete;

    Result<void> run();
    EncoderStatistics statistics() const;
    // Moves the finished files into place (see OutputPlacement); `stopped` when the user stopped
    // the conversion.
    Result<OutputPlacement> placeOutputs(bool stopped)
    {
        if (!m_writer)
            return OutputPlacement::NothingWritten;
        return m_writer->place(stopped, m_videoStage->outputFrames());
    }

private:
    Result<void> checkSettings();
    Result<void> checkMusicFiles();
    void feedVideo();
    // The video thread.
    void videoThreadMain();
    bool stopNow() const;
    bool pumpAudio(std::int64_t untilSample);
    bool written(Result<void> result);
    bool finishFiles(std::int64_t videoFrames);
    void fail(Error error);
    bool failed() const { return m_failed.load(); }
    void stopThreads();

    const EncoderSettings& m_settings;
    const EncoderCallbacks& m_callbacks;
    const JobControl& m_control;

    AVRational m_outputRate{0, 1};
    std::unique_ptr<AudioStage> m_audio;
    std::unique_ptr<StreamWriter> m_writer;
    std::unique_ptr<VideoStage> m_videoStage;
    FrameConverter m_converter;

    // A few frames of slack let the encoder go on while the caller loads the next picture.
    BlockingQueue<VideoItem> m_videoQueue{8};
    std::thread m_videoThread;
    // The video thread's alone.
    LookAhead m_lookAhead{m_videoQueue};
    std::unique_ptr<PictureCoder> m_coder;

    std::atomic<bool> m_failed = false;
    std::mutex m_failureMutex;
    std::optional<Error> m_failure;

    std::int64_t m_sourceFrames = 0;

    std::mutex m_videoDoneMutex;
    std::condition_variable m_videoDoneCondition;
    bool m_videoDone = false;
};

void ConvertRun::fail(Error error)
{
    {
        const std::lock_guard lock(m_failureMutex);
        if (!m_failure)
            m_failure = std::move(error);
    }
    m_failed = true;
    m_videoQueue.clearAndClose();
}

Result<void> ConvertRun::checkSettings()
{
    if (!m_callbacks.videoSource)
        return Error{QStringLiteral("no video source was given")};
    if (Result<void> checked = checkEncoderSettings(m_settings); !checked)
        return checked;
    m_outputRate = outputRate(m_settings);
    return {};
}

// Every music file is checked before anything is written, so a bad one fails at once.
Result<void> ConvertRun::checkMusicFiles()
{
    const QStringList& files = m_settings.musicFiles;
    for (qsizetype index = 0; index < files.size(); ++index) {
        Result<void> check = AudioFeed::checkFile(files.at(index));
        if (!check)
            return check;
        if (m_callbacks.progress)
            m_callbacks.progress(ProgressStatus::AudioFileOpened, 0, index);
    }
    return {};
}

// The calling thread: ask for frames, let the video function draw on them, time them, queue
// them for the video thread.
void ConvertRun::feedVideo()
{
    const EncoderSettings& s = m_settings;
    const EncoderCallbacks& callbacks = m_callbacks;
    double sourceRate = s.frameRate;
    long double sourceSeconds = 0.0L;
    std::int64_t assignedFrames = 0;
    // A group start asked for on a frame too short to reach the output moves to the next one.
    bool groupPending = false;
    while (!failed() && !m_control.aborted()) {
        VideoSource source;
        callbacks.videoSource(source);
        if (source.frameRate()) {
            const double rate = *source.frameRate();
            if (!(rate > 0.0) || !std::isfinite(rate)) {
                fail(Error{
                    QStringLiteral("the video source set the frame rate %1; it must be above 0")
                        .arg(rate)});
                return;
            }
            sourceRate = rate;
        }
        if (!source.hasFrame())
            return;
        QImage image = source.frame();
        if (callbacks.videoFunction) {
            callbacks.videoFunction(image);
            if (image.isNull())
                image = source.frame();
            else if (image.depth() != 32)
                image = image.convertToFormat(QImage::Format_RGB32);
        }
        sourceSeconds += 1.0L / sourceRate;
        // Output frame n starts at n / rate and shows the source frame whose span covers it.
        const long double endFrame = sourceSeconds * m_outputRate.num / m_outputRate.den - 1e-6L;
        const auto lastFrame = static_cast<std::int64_t>(std::ceil(endFrame));
        const std::int64_t count = std::max<std::int64_t>(0, lastFrame - assignedFrames);
        ++m_sourceFrames;
        groupPending = groupPending || (source.startsGroup() && s.codec.keyFrameAtGroupStart);
        if (count > 0) {
            VideoItem item;
            item.frame = m_converter.convert(image);
            if (!item.frame) {
                fail(writeError(m_settings.videoFile,
                                QStringLiteral("out of memory while converting a frame")));
                return;
            }
            item.outputFrames = count;
            item.startsGroup = groupPending;
            item.still = source.isStill();
            item.blend = source.blend();
            groupPending = false;
            assignedFrames += count;
            if (!m_videoQueue.push(std::move(item)))
                return;
        }
        if (callbacks.progress)
            callbacks.progress(ProgressStatus::Encoding, m_sourceFrames, m_audio->samplesWritten());
        if (source.isFinished())
            return;
    }
}

// Whether a packet was written; a failure ends the conversion.
bool ConvertRun::written(Result<void> result)
{
    if (!result) {
        fail(result.error());
        return false;
    }
    return true;
}

// The audio of the time before untilSample goes in, so that both streams advance together.
bool ConvertRun::pumpAudio(std::int64_t untilSample)
{
    return !failed() && written(m_audio->writeUntil(untilSample, *m_writer));
}

bool ConvertRun::finishFiles(std::int64_t videoFrames)
{
    if (!written(m_videoStage->flush()))
        return false;
    // The audio ends with the video, within one audio frame.
    if (!pumpAudio(m_audio->samplesAt(videoFrames)))
        return false;
    m_audio->stop();
    return written(m_writer->finish());
}

bool ConvertRun::stopNow() const
{
    return failed() || m_control.stopsImmediately();
}

void ConvertRun::videoThreadMain()
{
    PictureCoder& coder = *m_coder;
    coder.startFrom(m_converter.blackFrame());
    bool sourceFinished = false;
    while (!stopNow()) {
        m_lookAhead.fill(1);
        if (m_lookAhead.empty()) {
            sourceFinished = true;
            break;
        }
        if (!coder.code(m_lookAhead.takeFront()))
            return;
    }
    if (stopNow())
        m_videoQueue.clearAndClose();
    if (sourceFinished && coder.hasPicture() && !coder.holdUntilMusicEnds())
        return;
    if (!failed())
        finishFiles(coder.framesCoded());
}

Result<void> ConvertRun::run()
{
    Result<void> result = checkSettings();
    if (result)
        result = checkMusicFiles();
    if (!result)
        return result;
    Result<std::unique_ptr<AudioStage>> audio = AudioStage::open(m_settings);
    if (!audio)
        return audio.error();
    m_audio = std::move(audio).value();
    Result<VideoEncoder> video = openVideoEncoder(m_settings);
    if (!video)
        return video.error();
    Result<std::unique_ptr<StreamWriter>> writer =
        StreamWriter::open(m_settings, *video->context, m_audio->encoder());
    if (!writer)
        return writer.error();
    m_writer = std::move(writer).value();
    m_videoStage = std::make_unique<VideoStage>(m_settings, std::move(video).value(), *m_writer);
    PictureCoder::Conversion conversion;
    conversion.writeAudioUntil = [this](std::int64_t untilSample) {
        return pumpAudio(untilSample);
    };
    conversion.fail = [this](Error error) {
        fail(std::move(error));
    };
    conversion.failed = [this] {
        return failed();
    };
    m_coder = std::make_unique<PictureCoder>(m_settings, *m_videoStage, *m_audio, m_lookAhead,
                                             m_control, std::move(conversion));
    if (m_callbacks.progress)
        m_callbacks.progress(ProgressStatus::Started, 0, 0);

    m_audio->start();
    m_videoThread = std::thread([this] {
        videoThreadMain();
        const std::lock_guard lock(m_videoDoneMutex);
        m_videoDone = true;
        m_videoDoneCondition.notify_all();
    });
    feedVideo();
    m_videoQueue.push(VideoItem{});
    m_videoQueue.close();
    // The rest can take long (the last picture stays until the music ends): keep reporting.
    std::unique_lock lock(m_videoDoneMutex);
    while (!m_videoDone) {
        lock.unlock();
        if (m_callbacks.progress && !failed())
            m_callbacks.progress(ProgressStatus::Finishing, m_videoStage->outputFrames(),
                                 m_audio->samplesWritten());
        lock.lock();
        m_videoDoneCondition.wait_for(lock, std::chrono::milliseconds(250),
                                      [this] { return m_videoDone; });
    }
    lock.unlock();
    m_videoThread.join();
    m_audio->stop();

    const std::lock_guard failureLock(m_failureMutex);
    if (m_failure)
        return *m_failure;
    return {};
}

EncoderStatistics ConvertRun::statistics() const
{
    return gatherStatistics(m_converter, m_videoStage.get(), m_audio.get(), m_writer.get());
}

// The output contexts close their files when they go.
void ConvertRun::stopThreads()
{
    m_videoQueue.clearAndClose();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audio)
        m_audio->stop();
}

} // namespace

Result<EncoderOutcome> convert(const EncoderSettings& settings, const EncoderCallbacks& callbacks,
                               JobControl& control)
{
    ConvertRun run(settings, callbacks, control);
    if (Result<void> converted = run.run(); !converted)
        return converted.error(); // its temporaries go with the run
    const bool aborted = control.aborted();
    Result<OutputPlacement> placed = run.placeOutputs(control.stopsImmediately());
    if (!placed)
        return placed.error();
    EncoderOutcome outcome;
    outcome.statistics = run.statistics();
    outcome.endReason = aborted ? EndReason::Aborted : EndReason::Completed;
    outcome.placement = *placed;
    return outcome;
}

} // namespace lumetta::encoder
