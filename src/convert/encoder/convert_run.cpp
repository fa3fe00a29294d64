// The conversion itself: the calling thread runs the callbacks and converts frames to YUV, a
// video thread encodes and multiplexes, and the audio feed decodes and encodes the music on a
// third thread. All timestamps come from frame and sample counts on one clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QFile>

#include "base/ffmpeg.h"
#include "convert/encoder/audio_feed.h"
#include "convert/encoder/blocking_queue.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/group_planner.h"
#include "convert/encoder/held_picture.h"
#include "convert/encoder/stream_writer.h"
#include "convert/encoder/video_encoder.h"
#include "convert/encoder/yuv_conversion.h"

namespace lumetta::encoder {

namespace {

using Clock = std::chrono::steady_clock;

// A held picture is held from its first frame by copies of an intra picture as faithful as
// frames coded one by one settle to (see HeldPictureSplicer::begin). When the decoder buffer
// cannot take one yet, the picture is coded as usual for a group's length and tried again, a few
// times, with an intra picture no less faithful than that or than the best of the frames so far
// (within allowedPsnrLoss).
constexpr double allowedPsnrLoss = 0.1;
constexpr int holdTries = 4;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct VideoItem
{
    FramePtr frame;                // YUV; null marks the end of the video
    std::int64_t outputFrames = 0; // output frames that show it
    bool startsGroup = false;      // its first output frame is an intra frame
    bool still = false;            // nothing in it has moved since the frame before
    std::optional<double> blend;   // a crossfade's frame (see VideoSource::setBlend)
};

class ConvertRun
{
public:
    ConvertRun(const EncoderSettings& settings, const EncoderCallbacks& callbacks,
               const JobControl& control)
        : m_settings(settings), m_callbacks(callbacks), m_control(control)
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
        return m_writer->place(stopped, m_outputFrames.load());
    }

private:
    Result<void> checkSettings();
    Result<void> checkMusicFiles();
    void feedVideo();
    FramePtr toYuv(const QImage& image);
    // The video thread.
    struct TailHold
    {
        std::int64_t frames = 0;  // frames of the last picture after the pictures ended
        std::int64_t lastTry = 0; // when a hold by copies was last tried
        int tries = 0;
    };
    void videoThreadMain();
    void lookAhead(std::int64_t wantedFrames);
    std::int64_t framesToGroupStart(std::int64_t leftInItem);
    bool wantsIntra(const VideoItem& item, std::int64_t k, std::int64_t frame,
                    std::int64_t lastIntraFrame);
    bool stopNow() const;
    void endHold();
    bool encodeCurrent(bool intra, bool searchForMotion, bool measure);
    bool beginHold(const VideoItem& item, std::int64_t k, HeldPictureSplicer::AfterHold after);
    void steerTowardsHold(std::int64_t leftInItem);
    void forceQuantiser(double quantiser);
    PacketPtr codeFrameAside(AVFrame* frame);
    bool writeCodedAside(AVPacket& packet, std::int64_t index);
    bool encodePicture(const VideoItem& item);
    bool encodeSplicedPicture(const VideoItem& item);
    bool encodeSplicedKeyFrame();
    bool writeSplicedPackets(bool made, std::vector<PacketPtr>& packets);
    bool holdLastFrame(TailHold& tail);
    bool holdUntilMusicEnds();
    bool encodeVideoFrame(AVFrame* frame, std::int64_t index);
    void searchMotion(bool search);
    void measureFidelity(bool measure);
    bool writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold);
    bool receiveVideoPackets();
    bool pumpAudio(std::int64_t untilSample);
    bool written(Result<void> result);
    bool finishFiles(std::int64_t videoFrames);
    FramePtr blackFrame() const;
    std::int64_t samplesAt(std::int64_t frameIndex) const;
    std::int64_t framesAt(std::int64_t samples) const;
    void fail(Error error);
    bool failed() const { return m_failed.load(); }
    void stopThreads();

    const EncoderSettings& m_settings;
    const EncoderCallbacks& m_callbacks;
    const JobControl& m_control;

    AVRational m_outputRate{0, 1};
    std::unique_ptr<AudioFeed> m_audio;
    VideoEncoder m_video;
    // Held pictures as copies of coded data; null when the output type codes every frame.
    HeldPictureSplicer* m_splicer = nullptr;
    std::unique_ptr<StreamWriter> m_writer;
    ScalerPtr m_scaler;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    // Whether the encoder's motion search is on (see searchMotion).
    bool m_searchingMotion = true;
    // Whether the encoder measures the fidelity of each picture, which only frames of a
    // picture that may yet be held need.
    bool m_measuringFidelity = false;
    // The encoder sees only the frames it codes, numbered without gaps; these are their output
    // frames, in the order their packets come.
    std::int64_t m_encoderFrames = 0;
    std::deque<std::int64_t> m_encoderOutputFrames;

    // The video thread's alone. The pictures queued beyond the one being coded, as far as the
    // group planner looks ahead.
    GroupPlanner m_planner{1, 0};
    std::deque<VideoItem> m_ahead;
    bool m_endReached = false;
    // A hold shorter than the planner's lead would put its intra frame where no group may start.
    std::int64_t m_shortestHold = 3;
    FramePtr m_current; // the picture being coded
    std::int64_t m_encoded = 0;
    std::int64_t m_lastIntra = 0;
    // After a hold the encoder's reference is not what the decoder shows: it starts afresh.
    bool m_intraAfterHold = false;
    // H.264 beside the splicer: the last frame coded is a reference picture a fade may start
    // from.
    bool m_fadeCanStart = false;
    // The last frame coded is an IDR picture of the held picture: further key frames of the hold
    // are copies of it.
    bool m_heldKeyFrame = false;
    // The most faithful frame coded one by one of the picture so far.
    double m_bestPsnr = 0.0;

    // A few frames of slack let the encoder go on while the caller loads the next picture.
    BlockingQueue<VideoItem> m_videoQueue{8};
    std::thread m_videoThread;
    std::optional<AudioItem> m_pendingAudio;
    std::int64_t m_musicEndSample = -1;
    std::atomic<std::int64_t> m_audioSamplesWritten = 0;

    std::atomic<bool> m_failed = false;
    std::mutex m_failureMutex;
    std::optional<Error> m_failure;

    double m_colourSeconds = 0.0;
    double m_encodeSeconds = 0.0;
    std::int64_t m_sourceFrames = 0;
    std::atomic<std::int64_t> m_outputFrames = 0;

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
    // The lead of the group planner: 0.4 s.
    const std::int64_t leadFrames =
        av_rescale_rnd(2, m_outputRate.num, std::int64_t{5} * m_outputRate.den, AV_ROUND_UP);
    m_planner = GroupPlanner(m_settings.codec.gopSize, leadFrames);
    m_shortestHold = std::max<std::int64_t>(leadFrames, 3);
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

std::int64_t ConvertRun::samplesAt(std::int64_t frameIndex) const
{
    return av_rescale_rnd(frameIndex, std::int64_t{m_settings.audioSampleRateHz} * m_outputRate.den,
                          m_outputRate.num, AV_ROUND_UP);
}

std::int64_t ConvertRun::framesAt(std::int64_t samples) const
{
    return av_rescale_rnd(samples, m_outputRate.num,
                          std::int64_t{m_settings.audioSampleRateHz} * m_outputRate.den,
                          AV_ROUND_UP);
}

// Rows 64-byte aligned give the frame the line sizes of the MPEG encoders' own pictures (the
// width plus their borders, rounded up to 64 bytes, comes to the same for every disc size), so
// that the encoder takes a reference to the frame instead of copying it.
FramePtr makeVideoFrame(int width, int height)
{
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 64) < 0)
        return {};
    return frame;
}

FramePtr ConvertRun::blackFrame() const
{
    FramePtr frame = makeVideoFrame(m_settings.width, m_settings.height);
    if (!frame)
        return {};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : frame->height / 2;
        std::memset(frame->data[plane], plane == 0 ? 16 : 128,
                    static_cast<std::size_t>(frame->linesize[plane]) *
                        static_cast<std::size_t>(rows));
    }
    return frame;
}

FramePtr ConvertRun::toYuv(const QImage& image)
{
    const Clock::time_point started = Clock::now();
    FramePtr frame = makeVideoFrame(m_settings.width, m_settings.height);
    if (!frame)
        return {};
    if (image.width() == m_settings.width && image.height() == m_settings.height) {
        convertBgrxToYuv420(image, *frame,
                            m_settings.codec.bt709Colours ? YuvMatrix::Bt709 : YuvMatrix::Bt601);
    } else {
        // Frames of another size are scaled to the output size.
        if (!m_scaler || m_scalerWidth != image.width() || m_scalerHeight != image.height()) {
            m_scaler.reset(sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGR0,
                                          m_settings.width, m_settings.height, AV_PIX_FMT_YUV420P,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
            m_scalerWidth = image.width();
            m_scalerHeight = image.height();
        }
        if (!m_scaler)
            return {};
        const std::uint8_t* source[] = {image.constBits(), nullptr, nullptr, nullptr};
        const int stride[] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(m_scaler.get(), source, stride, 0, image.height(), frame->data, frame->linesize);
    }
    m_colourSeconds += secondsSince(started);
    return frame;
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
            item.frame = toYuv(image);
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
            callbacks.progress(ProgressStatus::Encoding, m_sourceFrames,
                               m_audioSamplesWritten.load());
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

// Writes the audio packets that start before untilSample.
bool ConvertRun::pumpAudio(std::int64_t untilSample)
{
    const AVRational audioTimeBase = m_audio->encoder()->time_base;
    for (;;) {
        if (failed())
            return false;
        if (!m_pendingAudio) {
            m_pendingAudio = m_audio->next();
            if (!m_pendingAudio) {
                // A music file that cannot be read names itself; an encoder failure names the
                // output it was meant for.
                Error error =
                    m_audio->failure().value_or(Error{QStringLiteral("the audio feed stopped")});
                if (error.code != ErrorCode::InputUnreadable)
                    error = writeError(m_settings.audioFile, error.message);
                fail(std::move(error));
                return false;
            }
        }
        if (m_pendingAudio->filesEndSample >= 0) {
            m_musicEndSample = m_pendingAudio->filesEndSample;
            m_pendingAudio.reset();
            continue;
        }
        if (m_pendingAudio->startSample >= untilSample)
            return true;
        const std::int64_t endSample = m_pendingAudio->startSample + m_audio->encoder()->frame_size;
        PacketPtr packet = std::move(m_pendingAudio->packet);
        m_pendingAudio.reset();
        if (!written(m_writer->writeAudio(*packet, audioTimeBase)))
            return false;
        m_audioSamplesWritten = endSample;
    }
}

bool ConvertRun::receiveVideoPackets()
{
    for (;;) {
        PacketPtr packet = makePacket();
        const Clock::time_point started = Clock::now();
        const int status = avcodec_receive_packet(m_video.context.get(), packet.get());
        m_encodeSeconds += secondsSince(started);
        if (status == errorAgain() || status == errorEndOfFile())
            return true;
        if (status < 0) {
            fail(writeError(m_settings.videoFile, QStringLiteral("the video encoder failed: ") +
                                                      ffmpegErrorText(status)));
            return false;
        }
        if (m_splicer && !m_encoderOutputFrames.empty()) {
            m_splicer->takeEncoderPacket(*packet, m_encoderOutputFrames.front());
            m_encoderOutputFrames.pop_front();
        }
        if (m_video.h264Splicer) {
            std::vector<PacketPtr> packets;
            if (!writeSplicedPackets(m_video.h264Splicer->take(*packet, packets), packets))
                return false;
            continue;
        }
        if (!written(m_writer->writeVideo(*packet, m_video.context->time_base)))
            return false;
    }
}

// The fidelity of the frames of a still picture tells how faithful its held copies must be
// when the hold starts only after some frames were coded one by one (see videoThreadMain). The
// MPEG encoders read the flag afresh for each picture; measuring costs a twentieth of the
// coding, so the frames of transitions go without.
void ConvertRun::measureFidelity(bool measure)
{
    if (!m_splicer || measure == m_measuringFidelity)
        return;
    if (measure)
        m_video.context->flags |= AV_CODEC_FLAG_PSNR;
    else
        m_video.context->flags &= ~AV_CODEC_FLAG_PSNR;
    m_measuringFidelity = measure;
}

// The MPEG encoders read their motion search method afresh for each picture: frames where
// nothing moved (a fade, a held picture) are predicted in place, which costs a fraction of the
// search and finds the same prediction.
void ConvertRun::searchMotion(bool search)
{
    if (!m_video.motionSearchSwitchable || search == m_searchingMotion)
        return;
    if (av_opt_set(m_video.context->priv_data, "motion_est", search ? "epzs" : "zero", 0) >= 0)
        m_searchingMotion = search;
}

bool ConvertRun::encodeVideoFrame(AVFrame* frame, std::int64_t index)
{
    // The audio of this frame's time goes in first, so both streams advance together.
    if (!pumpAudio(samplesAt(index + 1)))
        return false;
    // A held frame is sent again and again; the encoder takes its own reference each time.
    frame->pts = m_splicer ? m_encoderFrames : index;
    ++m_encoderFrames;
    if (m_splicer)
        m_encoderOutputFrames.push_back(index);
    const Clock::time_point started = Clock::now();
    const int status = avcodec_send_frame(m_video.context.get(), frame);
    m_encodeSeconds += secondsSince(started);
    if (status < 0) {
        fail(writeError(m_settings.videoFile,
                        QStringLiteral("the video encoder failed: ") + ffmpegErrorText(status)));
        return false;
    }
    ++m_outputFrames;
    return receiveVideoPackets();
}

bool ConvertRun::writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold)
{
    if (!pumpAudio(samplesAt(index + 1)))
        return false;
    const Clock::time_point started = Clock::now();
    PacketPtr packet = m_splicer->picture(index, intra, lastOfHold);
    m_encodeSeconds += secondsSince(started);
    if (!packet) {
        fail(writeError(m_settings.videoFile,
                        QStringLiteral("out of memory while writing a frame")));
        return false;
    }
    ++m_outputFrames;
    return written(m_writer->writeVideo(*packet, m_video.context->time_base));
}

bool ConvertRun::finishFiles(std::int64_t videoFrames)
{
    const Clock::time_point started = Clock::now();
    avcodec_send_frame(m_video.context.get(), nullptr);
    m_encodeSeconds += secondsSince(started);
    if (!receiveVideoPackets())
        return false;
    if (m_video.h264Splicer) {
        std::vector<PacketPtr> packets;
        if (!writeSplicedPackets(m_video.h264Splicer->finish(packets), packets))
            return false;
    }
    // The audio ends with the video, within one audio frame.
    if (!pumpAudio(samplesAt(videoFrames)))
        return false;
    m_audio->stop();
    return written(m_writer->finish());
}

// Fills the look-ahead with pictures until it holds wantedFrames output frames or the pictures
// end.
void ConvertRun::lookAhead(std::int64_t wantedFrames)
{
    std::int64_t frames = 0;
    for (const VideoItem& item : m_ahead)
        frames += item.outputFrames;
    while (!m_endReached && frames < wantedFrames) {
        std::optional<VideoItem> item = m_videoQueue.pop();
        if (!item || !item->frame) {
            m_endReached = true;
            break;
        }
        frames += item->outputFrames;
        m_ahead.push_back(std::move(*item));
    }
}

// Frames from the one about to be encoded to the next group start, when that is at most the
// planner's lead away; -1 otherwise.
std::int64_t ConvertRun::framesToGroupStart(std::int64_t leftInItem)
{
    lookAhead(m_planner.leadFrames());
    std::int64_t distance = leftInItem;
    for (const VideoItem& item : m_ahead) {
        if (distance > m_planner.leadFrames())
            break;
        if (item.startsGroup)
            return distance;
        distance += item.outputFrames;
    }
    return -1;
}

// Whether output frame k of `item`, number `frame` of the video, is an intra frame.
bool ConvertRun::wantsIntra(const VideoItem& item, std::int64_t k, std::int64_t frame,
                            std::int64_t lastIntraFrame)
{
    return m_planner.isIntra(frame, k == 0 && item.startsGroup, frame - lastIntraFrame,
                             [&] { return framesToGroupStart(item.outputFrames - k); });
}

bool ConvertRun::stopNow() const
{
    return failed() || m_control.stopsImmediately();
}

void ConvertRun::endHold()
{
    if (m_splicer && m_splicer->holding()) {
        m_splicer->end();
        m_intraAfterHold = true;
    }
}

// Codes the current picture's frame as a moving frame; false when the conversion failed.
bool ConvertRun::encodeCurrent(bool intra, bool searchForMotion, bool measure)
{
    m_current->pict_type = intra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (intra)
        m_lastIntra = m_encoded;
    searchMotion(searchForMotion);
    measureFidelity(measure);
    if (!encodeVideoFrame(m_current.get(), m_encoded++))
        return false;
    if (m_splicer)
        m_bestPsnr = std::max(m_bestPsnr, m_splicer->encoderPsnr());
    return true;
}

// Tries to hold the picture from frame k of `item` on by copies (see HeldPictureSplicer::begin),
// with the intra frames the planner places over the rest of the picture.
bool ConvertRun::beginHold(const VideoItem& item, std::int64_t k,
                           HeldPictureSplicer::AfterHold after)
{
    const std::int64_t frames = item.outputFrames;
    std::vector<bool> plan(static_cast<std::size_t>(frames - k));
    std::int64_t planIntra = m_lastIntra;
    for (std::int64_t j = k; j < frames; ++j) {
        const bool intra = j == k || wantsIntra(item, j, m_encoded + j - k, planIntra);
        plan[static_cast<std::size_t>(j - k)] = intra;
        if (intra)
            planIntra = m_encoded + j - k;
    }
    // Nothing coded of this picture yet: the start step's fidelity; later no less than that
    // either.
    const double wanted =
        k == 0 ? 0.0 : std::max(m_bestPsnr - allowedPsnrLoss, m_splicer->settledPsnr());
    return m_splicer->begin(*m_current, plan, wanted, after);
}

// The frames before a hold, over at most a second, leave the decoder buffer room for the hold's
// first intra picture (see HeldPictureSplicer::quantiserBeforeHold), so that the hold is copied
// from its first frame even after a transition that drained the buffer. `leftInItem`: the
// frames of the present picture from the one about to be coded.
void ConvertRun::steerTowardsHold(std::int64_t leftInItem)
{
    if (!m_splicer)
        return;
    const std::int64_t steeringFrames =
        av_rescale_rnd(1, m_outputRate.num, m_outputRate.den, AV_ROUND_UP);
    double quantiser = 0.0;
    if (leftInItem <= steeringFrames) {
        lookAhead(steeringFrames);
        std::int64_t distance = leftInItem;
        for (const VideoItem& next : m_ahead) {
            if (distance > steeringFrames)
                break;
            if (next.outputFrames >= m_shortestHold) {
                quantiser = m_splicer->quantiserBeforeHold(*next.frame, distance);
                break;
            }
            distance += next.outputFrames;
        }
    }
    forceQuantiser(quantiser);
}

// The MPEG encoders' rate control reads its overrides afresh for each picture: a step forced
// here holds for the next pictures until it is lifted (0).
void ConvertRun::forceQuantiser(double quantiser)
{
    AVCodecContext* c = m_video.context.get();
    if (c->rc_override == nullptr)
        return;
    if (quantiser <= 0) {
        c->rc_override_count = 0;
        return;
    }
    RcOverride& step = c->rc_override[0];
    step.start_frame = 0;
    step.end_frame = std::numeric_limits<int>::max();
    // Read there on the scale of the rate control's lambda, not of the quantiser.
    step.qscale = static_cast<int>(std::lround(quantiser * FF_QP2LAMBDA));
    step.quality_factor = 1.0F;
    c->rc_override_count = 1;
}

// Codes `frame` as an intra picture whose packet is not written yet (see encodePicture); null
// when the encoder fails.
PacketPtr ConvertRun::codeFrameAside(AVFrame* frame)
{
    frame->pict_type = AV_PICTURE_TYPE_I;
    frame->pts = m_encoderFrames++;
    PacketPtr packet = makePacket();
    const Clock::time_point started = Clock::now();
    int status = avcodec_send_frame(m_video.context.get(), frame);
    if (status >= 0)
        status = avcodec_receive_packet(m_video.context.get(), packet.get());
    m_encodeSeconds += secondsSince(started);
    if (status < 0) {
        fail(writeError(m_settings.videoFile,
                        QStringLiteral("the video encoder failed: ") + ffmpegErrorText(status)));
        return nullptr;
    }
    m_splicer->takeHeaders(*packet);
    return packet;
}

// Writes a packet coded aside as output frame `index`.
bool ConvertRun::writeCodedAside(AVPacket& packet, std::int64_t index)
{
    if (!pumpAudio(samplesAt(index + 1)))
        return false;
    m_splicer->takeEncoderPacket(packet, index);
    ++m_outputFrames;
    return written(m_writer->writeVideo(packet, m_video.context->time_base));
}

// Writes the packets the H.264 splicer gives back; `made` false when it could not make them.
bool ConvertRun::writeSplicedPackets(bool made, std::vector<PacketPtr>& packets)
{
    if (!made) {
        fail(writeError(m_settings.videoFile,
                        QStringLiteral("out of memory while writing a frame, or the video "
                                       "encoder wrote a picture it had not announced")));
        return false;
    }
    for (PacketPtr& packet : packets) {
        if (!written(m_writer->writeVideo(*packet, m_video.context->time_base)))
            return false;
    }
    return true;
}

// H.264 beside the splicer: the encoder codes the first frame of a picture, its further frames
// are held pictures; a crossfade's frames are mixed from the frames before and after it, which
// the encoder codes as reference pictures. False when the conversion failed.
bool ConvertRun::encodeSplicedPicture(const VideoItem& item)
{
    H264Splicer& splicer = *m_video.h264Splicer;
    const std::int64_t secondFrames =
        av_rescale_rnd(1, m_outputRate.num, m_outputRate.den, AV_ROUND_UP);
    const auto splice = [&](auto&& write) {
        for (std::int64_t k = 0; k < item.outputFrames; ++k) {
            if (k == 0 && !item.blend)
                continue;
            if (stopNow())
                return true;
            // Not right after the picture's first frame: the encoder gives a picture the fewer
            // bits the shorter it stays on screen (up to a second).
            if (!item.blend && k >= secondFrames && m_encoded - m_lastIntra >= m_planner.gopSize()) {
                if (!encodeSplicedKeyFrame())
                    return false;
                continue;
            }
            if (!pumpAudio(samplesAt(m_encoded + 1)))
                return false;
            write(m_encoded++);
            ++m_outputFrames;
        }
        return true;
    };
    // The frame before the fade was coded as a reference picture (it saw this one coming).
    if (item.blend && m_fadeCanStart &&
        splicer.waitingFrames() + item.outputFrames <= splicer.maxWaitingFrames())
        return splice([&](std::int64_t frame) { splicer.blend(frame, *item.blend); });

    lookAhead(1);
    const bool fadeNext = !m_ahead.empty() && m_ahead.front().blend.has_value();
    // Ends the fade frames waiting (or, along a long fade, lets the next ones start from it).
    const bool endsFade = splicer.waitingFrames() > 0;
    const bool reference = item.outputFrames > 1 || fadeNext || endsFade || item.blend;
    // An IDR picture between a fade's ends would take the earlier one from the decoder.
    const bool intra = !endsFade && (m_encoded == 0 || m_encoded - m_lastIntra >= m_planner.gopSize());
    m_current->pict_type = intra ? AV_PICTURE_TYPE_I
                                 : (reference ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_NONE);
    if (intra)
        m_lastIntra = m_encoded;
    splicer.coded(m_encoded, item.blend.value_or(1.0));
    m_fadeCanStart = reference;
    m_heldKeyFrame = false;
    if (!encodeVideoFrame(m_current.get(), m_encoded++))
        return false;
    return splice([&](std::int64_t frame) { splicer.hold(frame); });
}

// A key frame within a held picture, so that players can start or seek within a long hold: the
// picture coded again as an IDR picture, or a copy of that when it is the last frame coded; its
// further frames repeat it.
bool ConvertRun::encodeSplicedKeyFrame()
{
    if (m_heldKeyFrame) {
        if (!pumpAudio(samplesAt(m_encoded + 1)))
            return false;
        m_lastIntra = m_encoded;
        m_video.h264Splicer->keyFrameCopy(m_encoded++);
        ++m_outputFrames;
        return true;
    }
    m_heldKeyFrame = true;
    m_current->pict_type = AV_PICTURE_TYPE_I;
    m_lastIntra = m_encoded;
    m_video.h264Splicer->coded(m_encoded);
    m_fadeCanStart = true;
    return encodeVideoFrame(m_current.get(), m_encoded++);
}

// Codes the output frames of one picture; false when the conversion failed.
bool ConvertRun::encodePicture(const VideoItem& item)
{
    if (m_video.h264Splicer)
        return encodeSplicedPicture(item);
    const std::int64_t frames = item.outputFrames;
    const bool mayHold = m_splicer && frames >= m_shortestHold;
    // When the pictures end here, the last one stays: the hold goes on.
    bool holdGoesOn = false;
    if (mayHold) {
        lookAhead(1);
        holdGoesOn = m_ahead.empty();
    }
    std::int64_t holdStart = -1;
    std::int64_t lastTry = 0;
    int tries = 0;
    m_bestPsnr = 0.0;
    for (std::int64_t k = 0; k < frames && !stopNow(); ++k) {
        if (mayHold && !m_splicer->holding() && frames - k >= m_shortestHold &&
            (k == 0 || k - lastTry >= m_planner.gopSize()) && tries < holdTries) {
            lastTry = k;
            ++tries;
            // The last picture stays until the music ends: the video ends with its hold.
            const auto after = holdGoesOn ? HeldPictureSplicer::AfterHold::videoEnds
                                          : HeldPictureSplicer::AfterHold::encoderGoesOn;
            // A show that starts with a held picture: the copies start their groups with the
            // encoder's sequence header, which comes with its first picture. The encoder codes
            // the first frame aside; the hold takes its place, or when the hold cannot start
            // yet the frame is written as coded.
            PacketPtr aside;
            if (m_encoded == 0 && m_splicer->needsSequenceHeader()) {
                aside = codeFrameAside(m_current.get());
                if (!aside)
                    return false;
            }
            if (beginHold(item, k, after))
                holdStart = k;
            if (aside && holdStart == k) {
                m_splicer->dropEncoderPacket(*aside);
            } else if (aside) {
                m_lastIntra = m_encoded;
                if (!writeCodedAside(*aside, m_encoded++))
                    return false;
                continue;
            }
        }
        if (m_splicer && m_splicer->holding()) {
            const bool intra = k == holdStart || wantsIntra(item, k, m_encoded, m_lastIntra);
            if (intra)
                m_lastIntra = m_encoded;
            const bool last = k + 1 == frames && !holdGoesOn;
            if (!writeHeldFrame(m_encoded++, intra, last))
                return false;
            continue;
        }
        const bool intra = wantsIntra(item, k, m_encoded, m_lastIntra) || m_intraAfterHold;
        m_intraAfterHold = false;
        steerTowardsHold(frames - k);
        if (!encodeCurrent(intra, k == 0 && !item.still, mayHold))
            return false;
    }
    return true;
}

// The next output frame of the last picture, which stays until the music ends; false when the
// conversion failed.
bool ConvertRun::holdLastFrame(TailHold& tail)
{
    if (m_video.h264Splicer) {
        // Held pictures repeat a reference picture.
        if (m_encoded - m_lastIntra >= m_planner.gopSize())
            return encodeSplicedKeyFrame();
        if (!m_fadeCanStart) {
            m_current->pict_type = AV_PICTURE_TYPE_P;
            m_video.h264Splicer->coded(m_encoded);
            m_fadeCanStart = true;
            m_heldKeyFrame = false;
            return encodeVideoFrame(m_current.get(), m_encoded++);
        }
        if (!pumpAudio(samplesAt(m_encoded + 1)))
            return false;
        m_video.h264Splicer->hold(m_encoded++);
        ++m_outputFrames;
        return true;
    }
    const std::int64_t gopSize = m_planner.gopSize();
    if (m_splicer && !m_splicer->holding() && m_encoded > 0 &&
        tail.frames - tail.lastTry >= gopSize && tail.tries < holdTries) {
        tail.lastTry = tail.frames;
        ++tail.tries;
        // How long the music goes on is not known yet: the intra picture must fit a steady run
        // of groups.
        std::vector<bool> steadyPlan(static_cast<std::size_t>(gopSize * 4));
        for (std::size_t k = 0; k < steadyPlan.size(); k += static_cast<std::size_t>(gopSize))
            steadyPlan[k] = true;
        if (m_splicer->begin(*m_current, steadyPlan, m_bestPsnr - allowedPsnrLoss,
                             HeldPictureSplicer::AfterHold::videoEnds))
            m_lastIntra = m_encoded - gopSize;
    }
    ++tail.frames;
    const bool intra = m_encoded - m_lastIntra >= gopSize || m_intraAfterHold;
    m_intraAfterHold = false;
    if (m_splicer && m_splicer->holding()) {
        if (intra)
            m_lastIntra = m_encoded;
        return writeHeldFrame(m_encoded++, intra, false);
    }
    forceQuantiser(0.0);
    return encodeCurrent(intra, false, true);
}

// The pictures are over; the last one stays until the music ends, with a group started at
// least every gopSize frames. False when the conversion failed.
bool ConvertRun::holdUntilMusicEnds()
{
    TailHold tail;
    while (!failed() && !m_control.aborted()) {
        // Music that starts before the video's present end is written; if the mark of its end
        // has not come by then, the music goes on past the video.
        if (!pumpAudio(samplesAt(m_encoded)))
            return false;
        if (m_musicEndSample >= 0) {
            const std::int64_t end = framesAt(m_musicEndSample);
            while (m_encoded < end && !stopNow()) {
                if (!holdLastFrame(tail))
                    return false;
            }
            return true;
        }
        if (!holdLastFrame(tail))
            return false;
    }
    return true;
}

void ConvertRun::videoThreadMain()
{
    m_current = blackFrame();
    bool sourceFinished = false;
    while (!stopNow()) {
        lookAhead(1);
        if (m_ahead.empty()) {
            sourceFinished = true;
            break;
        }
        VideoItem item = std::move(m_ahead.front());
        m_ahead.pop_front();
        endHold();
        m_current = std::move(item.frame);
        if (!encodePicture(item))
            return;
    }
    if (stopNow())
        m_videoQueue.clearAndClose();
    if (sourceFinished && m_current && !holdUntilMusicEnds())
        return;
    if (!failed())
        finishFiles(m_encoded);
}

Result<void> ConvertRun::run()
{
    Result<void> result = checkSettings();
    if (result)
        result = checkMusicFiles();
    if (result) {
        m_audio = std::make_unique<AudioFeed>(m_settings.musicFiles, m_settings.audioSampleRateHz,
                                              m_settings.audioChannels, m_settings.audioBitRateKbps,
                                              m_settings.codec.audioCodecName,
                                              needsGlobalHeaders(m_settings));
        result = m_audio->openEncoder();
    }
    if (!result)
        return result;
    Result<VideoEncoder> video = openVideoEncoder(m_settings);
    if (!video)
        return video.error();
    m_video = std::move(video).value();
    m_splicer = m_video.splicer.get();
    Result<std::unique_ptr<StreamWriter>> writer =
        StreamWriter::open(m_settings, *m_video.context, *m_audio->encoder());
    if (!writer)
        return writer.error();
    m_writer = std::move(writer).value();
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
            m_callbacks.progress(ProgressStatus::Finishing, m_outputFrames.load(),
                                 m_audioSamplesWritten.load());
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
    EncoderStatistics statistics;
    statistics.colourConversionSeconds = m_colourSeconds;
    statistics.videoEncodeSeconds = m_encodeSeconds;
    statistics.audioSeconds = m_audio ? m_audio->busySeconds() : 0.0;
    statistics.muxSeconds = m_writer ? m_writer->muxSeconds() : 0.0;
    statistics.sourceFrames = m_sourceFrames;
    statistics.outputFrames = m_outputFrames.load();
    statistics.audioSamples = m_audioSamplesWritten.load();
    if (m_audio)
        statistics.damagedMusic = m_audio->damagedFiles();
    return statistics;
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
