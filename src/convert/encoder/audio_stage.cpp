/*
 * Writes the audio feed's packets into the output in step with the video, and converts between
 * output frames and audio samples on their shared clock. The stage is made through open, and start
 * sets the feed's thread going. The video thread then calls writeUntil with ever later sample
 * limits. A packet that is not yet due waits in m_pending for the next call, and the feed's
 * end-of-music mark is taken in here and kept as musicEndSample.
 */
#include "convert/encoder/audio_stage.h"

#include "convert/encoder/stream_writer.h"
#include "convert/encoder/video_encoder.h"

namespace lumetta::encoder {

AudioStage::AudioStage(const EncoderSettings& settings)
    : m_settings(settings), m_outputRate(outputRate(settings)),
      m_feed(settings.musicFiles, settings.audioSampleRateHz, settings.audioChannels,
             settings.audioBitRateKbps, settings.codec.audioCodecName, needsGlobalHeaders(settings))
{}

Result<std::unique_ptr<AudioStage>> AudioStage::open(const EncoderSettings& settings)
{
    // The constructor is private, so make_unique cannot reach it; if the encoder does not open,
    // the stage is dropped and only the error returns.
    std::unique_ptr<AudioStage> stage(new AudioStage(settings));
    if (Result<void> opened = stage->m_feed.openEncoder(); !opened)
        return opened.error();
    return stage;
}

Result<void> AudioStage::writeUntil(std::int64_t untilSample, StreamWriter& writer)
{
    const AVRational timeBase = m_feed.encoder()->time_base;
    for (;;) {
        if (!m_pending) {
            m_pending = m_feed.next();
            if (!m_pending) {
                Error error =
                    m_feed.failure().value_or(Error{QStringLiteral("the audio feed stopped")});
                if (error.code != ErrorCode::InputUnreadable)
                    error = writeError(m_settings.audioFile, error.message);
                return error;
            }
        }
        if (m_pending->filesEndSample >= 0) {
            m_musicEndSample = m_pending->filesEndSample;
            m_pending.reset();
            continue;
        }
        // A packet not yet due stays pending, so the next call writes it first without asking the
        // feed again.
        if (m_pending->startSample >= untilSample)
            return {};
        const std::int64_t endSample = m_pending->startSample + m_feed.encoder()->frame_size;
        PacketPtr packet = std::move(m_pending->packet);
        m_pending.reset();
        if (Result<void> written = writer.writeAudio(*packet, timeBase); !written)
            return written;
        m_samplesWritten = endSample;
    }
}

std::int64_t AudioStage::samplesAt(std::int64_t frame) const
{
    // Rounds up: at 30000/1001 frames per second and 48000 Hz, frame 1 gives 48048000 / 30000 =
    // 1601.6 samples, so 1602.
    return av_rescale_rnd(frame, std::int64_t{m_settings.audioSampleRateHz} * m_outputRate.den,
                          m_outputRate.num, AV_ROUND_UP);
}

std::int64_t AudioStage::framesAt(std::int64_t samples) const
{
    return av_rescale_rnd(samples, m_outputRate.num,
                          std::int64_t{m_settings.audioSampleRateHz} * m_outputRate.den,
                          AV_ROUND_UP);
}

} // namespace lumetta::encoder
