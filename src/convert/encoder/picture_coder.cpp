// What the video thread does with each picture: it decides how each output frame is coded (the
// group starts, the pictures held by copies, the frames the H.264 splicer writes beside the
// encoder, the last picture until the music ends) and has the video stage code and write it,
// with the music's packets of its time written first.

#include "convert/encoder/picture_coder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "convert/encoder/audio_stage.h"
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

} // namespace

PictureCoder::PictureCoder(const EncoderSettings& settings, VideoStage& videoStage,
                           const AudioStage& audio, LookAhead& lookAhead, const JobControl& control,
                           Conversion conversion)
    : m_control(control), m_conversion(std::move(conversion)), m_videoStage(videoStage),
      m_audio(audio), m_splicer(videoStage.splicer()), m_lookAhead(lookAhead),
      m_outputRate(outputRate(settings)),
      m_secondFrames(av_rescale_rnd(1, m_outputRate.num, m_outputRate.den, AV_ROUND_UP))
{
    // The lead of the group planner: 0.4 s.
    const std::int64_t leadFrames =
        av_rescale_rnd(2, m_outputRate.num, std::int64_t{5} * m_outputRate.den, AV_ROUND_UP);
    m_planner = GroupPlanner(settings.codec.gopSize, leadFrames);
    m_shortestHold = std::max<std::int64_t>(leadFrames, 3);
}

bool PictureCoder::code(VideoItem item)
{
    endHold();
    m_current = std::move(item.frame);
    return encodePicture(item);
}

// Whether a packet was written; a failure ends the conversion.
bool PictureCoder::written(Result<void> result)
{
    if (!result) {
        m_conversion.fail(result.error());
        return false;
    }
    return true;
}

void PictureCoder::fail(Error error)
{
    m_conversion.fail(std::move(error));
}

bool PictureCoder::failed() const
{
    return m_conversion.failed();
}

// The audio of the time before untilSample goes in, so that both streams advance together.
bool PictureCoder::pumpAudio(std::int64_t untilSample)
{
    return m_conversion.writeAudioUntil(untilSample);
}

bool PictureCoder::encodeVideoFrame(AVFrame* frame, std::int64_t index)
{
    // The audio of this frame's time goes in first, so both streams advance together.
    return pumpAudio(m_audio.samplesAt(index + 1)) && written(m_videoStage.encode(*frame, index));
}

bool PictureCoder::writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold)
{
    return pumpAudio(m_audio.samplesAt(index + 1)) &&
           written(m_videoStage.writeHeld(index, intra, lastOfHold));
}

// Frames from the one about to be encoded to the next group start, when that is at most the
// planner's lead away; -1 otherwise.
std::int64_t PictureCoder::framesToGroupStart(std::int64_t leftInItem)
{
    m_lookAhead.fill(m_planner.leadFrames());
    std::int64_t distance = leftInItem;
    for (const VideoItem& item : m_lookAhead.items()) {
        if (distance > m_planner.leadFrames())
            break;
        if (item.startsGroup)
            return distance;
        distance += item.outputFrames;
    }
    return -1;
}

// Whether output frame k of `item`, number `frame` of the video, is an intra frame.
bool PictureCoder::wantsIntra(const VideoItem& item, std::int64_t k, std::int64_t frame,
                              std::int64_t lastIntraFrame)
{
    return m_planner.isIntra(frame, k == 0 && item.startsGroup, frame - lastIntraFrame,
                             [&] { return framesToGroupStart(item.outputFrames - k); });
}

bool PictureCoder::stopNow() const
{
    return failed() || m_control.stopsImmediately();
}

void PictureCoder::endHold()
{
    if (m_splicer && m_splicer->holding()) {
        m_splicer->end();
        m_intraAfterHold = true;
    }
}

// Codes the current picture's frame as a moving frame; false when the conversion failed.
bool PictureCoder::encodeCurrent(bool intra, bool searchForMotion, bool measure)
{
    m_current->pict_type = intra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (intra)
        m_lastIntra = m_encoded;
    m_videoStage.searchMotion(searchForMotion);
    m_videoStage.measureFidelity(measure);
    if (!encodeVideoFrame(m_current.get(), m_encoded++))
        return false;
    if (m_splicer)
        m_bestPsnr = std::max(m_bestPsnr, m_splicer->encoderPsnr());
    return true;
}

// Tries to hold the picture from frame k of `item` on by copies (see HeldPictureSplicer::begin),
// with the intra frames the planner places over the rest of the picture.
bool PictureCoder::beginHold(const VideoItem& item, std::int64_t k,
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
void PictureCoder::steerTowardsHold(std::int64_t leftInItem)
{
    if (!m_splicer)
        return;
    const std::int64_t steeringFrames = m_secondFrames;
    double quantiser = 0.0;
    if (leftInItem <= steeringFrames) {
        m_lookAhead.fill(steeringFrames);
        std::int64_t distance = leftInItem;
        for (const VideoItem& next : m_lookAhead.items()) {
            if (distance > steeringFrames)
                break;
            if (next.outputFrames >= m_shortestHold) {
                quantiser = m_splicer->quantiserBeforeHold(*next.frame, distance);
                break;
            }
            distance += next.outputFrames;
        }
    }
    m_videoStage.forceQuantiser(quantiser);
}

// Codes `frame` as an intra picture whose packet is not written yet (see encodePicture); null
// when the encoder fails.
PacketPtr PictureCoder::codeFrameAside(AVFrame* frame)
{
    Result<PacketPtr> packet = m_videoStage.codeAside(*frame);
    if (!packet) {
        fail(packet.error());
        return nullptr;
    }
    return std::move(packet).value();
}

// Writes a packet coded aside as output frame `index`.
bool PictureCoder::writeCodedAside(AVPacket& packet, std::int64_t index)
{
    return pumpAudio(m_audio.samplesAt(index + 1)) &&
           written(m_videoStage.writeCodedAside(packet, index));
}

// Output frame `index` written by the H.264 splicer: the audio of its time first.
bool PictureCoder::writeSpliced(std::int64_t index, const std::function<void(H264Splicer&)>& write)
{
    if (!pumpAudio(m_audio.samplesAt(index + 1)))
        return false;
    write(*m_videoStage.h264Splicer());
    m_videoStage.countSpliced();
    return true;
}

// H.264 beside the splicer: the encoder codes the first frame of a picture, its further frames
// are held pictures; a crossfade's frames are mixed from the frames before and after it, which
// the encoder codes as reference pictures. False when the conversion failed.
bool PictureCoder::encodeSplicedPicture(const VideoItem& item)
{
    H264Splicer& splicer = *m_videoStage.h264Splicer();
    const std::int64_t secondFrames = m_secondFrames;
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

    m_lookAhead.fill(1);
    const bool fadeNext = !m_lookAhead.empty() && m_lookAhead.front().blend.has_value();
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
bool PictureCoder::encodeSplicedKeyFrame()
{
    const std::int64_t index = m_encoded++;
    m_lastIntra = index;
    if (m_heldKeyFrame)
        return writeSpliced(index, [index](H264Splicer& s) { s.keyFrameCopy(index); });
    m_heldKeyFrame = true;
    m_fadeCanStart = true;
    m_current->pict_type = AV_PICTURE_TYPE_I;
    m_videoStage.h264Splicer()->coded(index);
    return encodeVideoFrame(m_current.get(), index);
}

// Codes the output frames of one picture; false when the conversion failed.
bool PictureCoder::encodePicture(const VideoItem& item)
{
    if (m_videoStage.h264Splicer())
        return encodeSplicedPicture(item);
    const std::int64_t frames = item.outputFrames;
    const bool mayHold = m_splicer && frames >= m_shortestHold;
    // When the pictures end here, the last one stays: the hold goes on.
    bool holdGoesOn = false;
    if (mayHold) {
        m_lookAhead.fill(1);
        holdGoesOn = m_lookAhead.empty();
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
bool PictureCoder::holdLastFrame(TailHold& tail)
{
    if (H264Splicer* splicer = m_videoStage.h264Splicer()) {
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
    m_videoStage.forceQuantiser(0.0);
    return encodeCurrent(intra, false, true);
}

// The pictures are over; the last one stays until the music ends, with a group started at
// least every gopSize frames. False when the conversion failed.
bool PictureCoder::holdUntilMusicEnds()
{
    TailHold tail;
    while (!failed() && !m_control.aborted()) {
        // Music that starts before the video's present end is written; if the mark of its end
        // has not come by then, the music goes on past the video.
        if (!pumpAudio(m_audio.samplesAt(m_encoded)))
            return false;
        if (m_audio.musicEndSample() >= 0) {
            const std::int64_t end = m_audio.framesAt(m_audio.musicEndSample());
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

} // namespace lumetta::encoder
