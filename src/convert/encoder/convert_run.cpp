// The conversion's threads and queues. The calling thread runs the callbacks and hands the
// frames, converted for the encoder, to the video thread through a short queue; the video thread
// decides how each output frame is coded (the group starts, the held pictures) and has the video
// stage code and write it, with the music's packets of its time written first; the audio feed
// decodes and encodes the music on a third thread. All timestamps come from frame and sample
// counts on one clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/ffmpeg.h"
#include "convert/encoder/audio_stage.h"
#include "convert/encoder/blocking_queue.h"
#include "convert/encoder/conversion_statistics.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/frame_converter.h"
#include "convert/encoder/group_planner.h"
#include "convert/encoder/held_picture.h"
#include "convert/encoder/stream_writer.h"
#include "convert/encoder/video_encoder.h"
#include "convert/encoder/video_stage.h"

namespace lumetta::encoder {

namespace {

// A held picture is held from its first frame by copies of an intra picture as faithful as
// frames coded one by one settle to (see HeldPictureSplicer::begin). When the decoder buffer
// cannot take one yet, the picture is coded as usual for a group's length and tried again, a few
// times, with an intra picture no less faithful than that or than the best of the frames so far
// (within allowedPsnrLoss).
constexpr double allowedPsnrLoss = 0.1;
constexpr int holdTries = 4;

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
    PacketPtr codeFrameAside(AVFrame* frame);
    bool writeCodedAside(AVPacket& packet, std::int64_t index);
    bool encodePicture(const VideoItem& item);
    bool encodeSplicedPicture(const VideoItem& item);
    bool encodeSplicedKeyFrame();
    bool writeSpliced(std::int64_t index, const std::function<void(H264Splicer&)>& write);
    bool holdLastFrame(TailHold& tail);
    bool holdUntilMusicEnds();
    bool encodeVideoFrame(AVFrame* frame, std::int64_t index);
    bool writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold);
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
    // Held pictures as copies of coded data; null when the output type codes every frame.
    HeldPictureSplicer* m_splicer = nullptr;
    std::unique_ptr<StreamWriter> m_writer;
    std::unique_ptr<VideoStage> m_videoStage;
    FrameConverter m_converter;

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
    // from, and whether it is an IDR picture of the held picture (further key frames of the
    // hold are copies of it).
    bool m_fadeCanStart = false;
    bool m_heldKeyFrame = false;
    // The most faithful frame coded one by one of the picture so far.
    double m_bestPsnr = 0.0;

    // A few frames of slack let the encoder go on while the caller loads the next picture.
    BlockingQueue<VideoItem> m_videoQueue{8};
    std::thread m_videoThread;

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

bool ConvertRun::encodeVideoFrame(AVFrame* frame, std::int64_t index)
{
    // The audio of this frame's time goes in first, so both streams advance together.
    return pumpAudio(m_audio->samplesAt(index + 1)) && written(m_videoStage->encode(*frame, index));
}

bool ConvertRun::writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold)
{
    return pumpAudio(m_audio->samplesAt(index + 1)) &&
           written(m_videoStage->writeHeld(index, intra, lastOfHold));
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
    m_videoStage->searchMotion(searchForMotion);
    m_videoStage->measureFidelity(measure);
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
    m_videoStage->forceQuantiser(quantiser);
}

// Codes `frame` as an intra picture whose packet is not written yet (see encodePicture); null
// when the encoder fails.
PacketPtr ConvertRun::codeFrameAside(AVFrame* frame)
{
    Result<PacketPtr> packet = m_videoStage->codeAside(*frame);
    if (!packet) {
        fail(packet.error());
        return nullptr;
    }
    return std::move(packet).value();
}

// Writes a packet coded aside as output frame `index`.
bool ConvertRun::writeCodedAside(AVPacket& packet, std::int64_t index)
{
    return pumpAudio(m_audio->samplesAt(index + 1)) &&
           written(m_videoStage->writeCodedAside(packet, index));
}

// Output frame `index` written by the H.264 splicer: the audio of its time first.
bool ConvertRun::writeSpliced(std::int64_t index, const std::function<void(H264Splicer&)>& write)
{
    if (!pumpAudio(m_audio->samplesAt(index + 1)))
        return false;
    write(*m_videoStage->h264Splicer());
    m_videoStage->countSpliced();
    return true;
}

// H.264 beside the splicer: the encoder codes the first frame of a picture, its further frames
// are held pictures; a crossfade's frames are mixed from the frames before and after it, which
// the encoder codes as reference pictures. False when the conversion failed.
bool ConvertRun::encodeSplicedPicture(const VideoItem& item)
{
    H264Splicer& splicer = *m_videoStage->h264Splicer();
    const std::int64_t secondFrames =
        av_rescale_rnd(1, m_outputRate.num, m_outputRate.den, AV_ROUND_UP);
    const auto splice = [&](const auto& write) {
        for (std::int64_t k = 0; k < item.outputFrames; ++k) {
            if (k == 0 && !item.blend)
                continue;
            if (stopNow())
                return true;
            // Not right after the picture's first frame: the encoder gives a picture the fewer
            // bits the shorter it stays on screen (up to a second).
            if (!item.blend && k >= secondFrames &&
                m_encoded - m_lastIntra >= m_planner.gopSize()) {
                if (!encodeSplicedKeyFrame())
                    return false;
                continue;
            }
            const std::int64_t index = m_encoded++;
            if (!writeSpliced(index, [&](H264Splicer& s) { write(s, index); }))
                return false;
        }
        return true;
    };
    // The frame before the fade was coded as a reference picture (it saw this one coming).
    if (item.blend && m_fadeCanStart &&
        splicer.waitingFrames() + item.outputFrames <= splicer.maxWaitingFrames())
        return splice([&](H264Splicer& s, std::int64_t index) { s.blend(index, *item.blend); });

    lookAhead(1);
    const bool fadeNext = !m_ahead.empty() && m_ahead.front().blend.has_value();
    // Ends the fade frames waiting (or, along a long fade, lets the next ones start from it).
    const bool endsFade = splicer.waitingFrames() > 0;
    const bool reference = item.outputFrames > 1 || fadeNext || endsFade || item.blend;
    // An IDR picture between a fade's ends would take the earlier one from the decoder.
    const bool intra =
        !endsFade && (m_encoded == 0 || m_encoded - m_lastIntra >= m_planner.gopSize());
    m_current->pict_type =
        intra ? AV_PICTURE_TYPE_I : (reference ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_NONE);
    if (intra)
        m_lastIntra = m_encoded;
    splicer.coded(m_encoded, item.blend.value_or(1.0));
    m_fadeCanStart = reference;
    m_heldKeyFrame = false;
    if (!encodeVideoFrame(m_current.get(), m_encoded++))
        return false;
    return splice([](H264Splicer& s, std::int64_t index) { s.hold(index); });
}

// A key frame within a held picture, so that players can start or seek within a long hold: the
// picture coded again as an IDR picture, or a copy of that when it is the last frame coded; its
// further frames repeat it.
bool ConvertRun::encodeSplicedKeyFrame()
{
    const std::int64_t index = m_encoded++;
    m_lastIntra = index;
    if (m_heldKeyFrame)
        return writeSpliced(index, [index](H264Splicer& s) { s.keyFrameCopy(index); });
    m_heldKeyFrame = true;
    m_fadeCanStart = true;
    m_current->pict_type = AV_PICTURE_TYPE_I;
    m_videoStage->h264Splicer()->coded(index);
    return encodeVideoFrame(m_current.get(), index);
}

// Codes the output frames of one picture; false when the conversion failed.
bool ConvertRun::encodePicture(const VideoItem& item)
{
    if (m_videoStage->h264Splicer())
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
    if (H264Splicer* splicer = m_videoStage->h264Splicer()) {
        if (m_encoded - m_lastIntra >= m_planner.gopSize())
            return encodeSplicedKeyFrame();
        // Held pictures repeat a reference picture.
        if (!m_fadeCanStart) {
            m_current->pict_type = AV_PICTURE_TYPE_P;
            splicer->coded(m_encoded);
            m_fadeCanStart = true;
            m_heldKeyFrame = false;
            return encodeVideoFrame(m_current.get(), m_encoded++);
        }
        const std::int64_t index = m_encoded++;
        return writeSpliced(index, [index](H264Splicer& s) { s.hold(index); });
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
    m_videoStage->forceQuantiser(0.0);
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
        if (!pumpAudio(m_audio->samplesAt(m_encoded)))
            return false;
        if (m_audio->musicEndSample() >= 0) {
            const std::int64_t end = m_audio->framesAt(m_audio->musicEndSample());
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
    m_current = m_converter.blackFrame();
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
    m_splicer = m_videoStage->splicer();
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
