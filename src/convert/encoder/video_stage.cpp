#include "convert/encoder/video_stage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "convert/encoder/conversion_statistics.h"
#include "convert/encoder/stream_writer.h"

namespace lumetta::encoder {

VideoStage::VideoStage(const EncoderSettings& settings, VideoEncoder encoder, StreamWriter& writer)
    : m_settings(settings), m_encoder(std::move(encoder)), m_writer(writer)
{}

Error VideoStage::encoderFailed(int status) const
{
    return writeError(m_settings.videoFile,
                      QStringLiteral("the video encoder failed: ") + ffmpegErrorText(status));
}

Result<void> VideoStage::receivePackets()
{
    AVCodecContext* context = m_encoder.context.get();
    HeldPictureSplicer* splicer = m_encoder.splicer.get();
    for (;;) {
        PacketPtr packet = makePacket();
        int status = 0;
        {
            const StageTimer timer(m_encodeSeconds);
            status = avcodec_receive_packet(context, packet.get());
        }
        if (status == errorAgain() || status == errorEndOfFile())
            return {};
        if (status < 0)
            return encoderFailed(status);
        if (splicer && !m_encoderOutputFrames.empty()) {
            splicer->takeEncoderPacket(*packet, m_encoderOutputFrames.front());
            m_encoderOutputFrames.pop_front();
        }
        if (m_encoder.h264Splicer) {
            const auto time = m_encoderTimes.find(packet->pts);
            if (time == m_encoderTimes.end())
                return encoderFailed(AVERROR_BUG);
            packet->pts = time->second;
            m_encoderTimes.erase(time);
            std::vector<PacketPtr> packets;
            if (Result<void> written =
                    writeSpliced(m_encoder.h264Splicer->take(*packet, packets), packets);
                !written)
                return written;
            continue;
        }
        if (Result<void> written = m_writer.writeVideo(*packet, context->time_base); !written)
            return written;
    }
}

Result<void> VideoStage::encode(AVFrame& frame, std::int64_t index)
{
    HeldPictureSplicer* splicer = m_encoder.splicer.get();
    // A held frame is sent again and again; the encoder takes its own reference each time.
    frame.pts = splicer ? m_encoderFrames : index;
    ++m_encoderFrames;
    if (m_encoder.h264Splicer) {
        // The encoder sees the time between its frames, up to a second: its rate control weighs
        // a picture by how long it stays (a second and more count alike), and its buffer model
        // starves a picture that comes after a longer gap. The packets get their output frames
        // back.
        const std::int64_t second =
            std::max<std::int64_t>(1, std::llround(m_settings.frameRate));
        const std::int64_t encoderTime =
            m_lastOutputFrame < 0
                ? 0
                : m_lastEncoderTime + std::clamp<std::int64_t>(index - m_lastOutputFrame, 1, second);
        m_encoderTimes[encoderTime] = index;
        m_lastEncoderTime = encoderTime;
        m_lastOutputFrame = index;
        frame.pts = encoderTime;
    }
    if (splicer)
        m_encoderOutputFrames.push_back(index);
    int status = 0;
    {
        const StageTimer timer(m_encodeSeconds);
        status = avcodec_send_frame(m_encoder.context.get(), &frame);
    }
    if (status < 0)
        return encoderFailed(status);
    ++m_outputFrames;
    return receivePackets();
}

Result<PacketPtr> VideoStage::codeAside(AVFrame& frame)
{
    frame.pict_type = AV_PICTURE_TYPE_I;
    frame.pts = m_encoderFrames++;
    PacketPtr packet = makePacket();
    int status = 0;
    {
        const StageTimer timer(m_encodeSeconds);
        status = avcodec_send_frame(m_encoder.context.get(), &frame);
        if (status >= 0)
            status = avcodec_receive_packet(m_encoder.context.get(), packet.get());
    }
    if (status < 0)
        return encoderFailed(status);
    m_encoder.splicer->takeHeaders(*packet);
    return packet;
}

Result<void> VideoStage::writeCodedAside(AVPacket& packet, std::int64_t index)
{
    m_encoder.splicer->takeEncoderPacket(packet, index);
    ++m_outputFrames;
    return m_writer.writeVideo(packet, m_encoder.context->time_base);
}

Result<void> VideoStage::writeHeld(std::int64_t index, bool intra, bool lastOfHold)
{
    PacketPtr packet;
    {
        const StageTimer timer(m_encodeSeconds);
        packet = m_encoder.splicer->picture(index, intra, lastOfHold);
    }
    if (!packet)
        return writeError(m_settings.videoFile,
                          QStringLiteral("out of memory while writing a frame"));
    ++m_outputFrames;
    return m_writer.writeVideo(*packet, m_encoder.context->time_base);
}

Result<void> VideoStage::flush()
{
    {
        const StageTimer timer(m_encodeSeconds);
        avcodec_send_frame(m_encoder.context.get(), nullptr);
    }
    if (Result<void> received = receivePackets(); !received || !m_encoder.h264Splicer)
        return received;
    std::vector<PacketPtr> packets;
    return writeSpliced(m_encoder.h264Splicer->finish(packets), packets);
}

// Writes the packets the H.264 splicer gives back; `made` false when it could not make them.
Result<void> VideoStage::writeSpliced(bool made, std::vector<PacketPtr>& packets)
{
    if (!made)
        return writeError(m_settings.videoFile,
                          QStringLiteral("out of memory while writing a frame, or the video "
                                         "encoder wrote a picture it had not announced"));
    for (PacketPtr& packet : packets) {
        if (Result<void> written = m_writer.writeVideo(*packet, m_encoder.context->time_base);
            !written)
            return written;
    }
    return {};
}

// The MPEG encoders' rate control reads its overrides afresh for each picture: a step forced
// here holds for the next pictures until it is lifted (0).
void VideoStage::forceQuantiser(double quantiser)
{
    AVCodecContext* c = m_encoder.context.get();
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

// The MPEG encoders read their motion search method afresh for each picture: frames where
// nothing moved (a fade, a held picture) are predicted in place, which costs a fraction of the
// search and finds the same prediction.
void VideoStage::searchMotion(bool search)
{
    if (!m_encoder.motionSearchSwitchable || search == m_searchingMotion)
        return;
    if (av_opt_set(m_encoder.context->priv_data, "motion_est", search ? "epzs" : "zero", 0) >= 0)
        m_searchingMotion = search;
}

// The fidelity of the frames of a still picture tells how faithful its held copies must be
// when the hold starts only after some frames were coded one by one. The MPEG encoders read the
// flag afresh for each picture; measuring costs a twentieth of the coding, so the frames of
// transitions go without.
void VideoStage::measureFidelity(bool measure)
{
    if (!m_encoder.splicer || measure == m_measuringFidelity)
        return;
    if (measure)
        m_encoder.context->flags |= AV_CODEC_FLAG_PSNR;
    else
        m_encoder.context->flags &= ~AV_CODEC_FLAG_PSNR;
    m_measuringFidelity = measure;
}

} // namespace lumetta::encoder
