#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "base/ffmpeg.h"
#include "base/result.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/video_encoder.h"

namespace lumetta::encoder {

class StreamWriter;

// The video encoder at work: it codes the frames the video thread hands it and writes their
// packets, or writes the copies the held-picture splicer makes, into the writer's video stream.
// Output frames are numbered from 0 without gaps, held ones included. Every error names the
// video output.
class VideoStage
{
public:
    VideoStage(const EncoderSettings& settings, VideoEncoder encoder, StreamWriter& writer);
    VideoStage(const VideoStage&) = delete;
    VideoStage& operator=(const VideoStage&) = delete;

    // Held pictures as copies of coded data; null when the output type codes every frame.
    HeldPictureSplicer* splicer() const { return m_encoder.splicer.get(); }

    // H.264 held frames and crossfades written beside the encoder; null when it codes every
    // frame.
    H264Splicer* h264Splicer() const { return m_encoder.h264Splicer.get(); }
    // One more output frame handed to the H.264 splicer; its packet goes out with the encoder's.
    void countSpliced() { ++m_outputFrames; }

    // Codes `frame` as output frame `index` and writes whatever packets the encoder gives back.
    Result<void> encode(AVFrame& frame, std::int64_t index);
    // Codes `frame` as an intra picture whose packet is kept back: the splicer takes the
    // stream's headers from it, and writeCodedAside() or the splicer decides what becomes of it.
    Result<PacketPtr> codeAside(AVFrame& frame);
    // Writes a packet coded aside as output frame `index`.
    Result<void> writeCodedAside(AVPacket& packet, std::int64_t index);
    // Writes the splicer's copy for output frame `index` of the present hold.
    Result<void> writeHeld(std::int64_t index, bool intra, bool lastOfHold);
    // Drains the encoder at the end of the video.
    Result<void> flush();

    // The step the rate control codes the next pictures with, until lifted by 0 (MPEG types
    // with held pictures; nothing elsewhere).
    void forceQuantiser(double quantiser);
    // Whether the encoder searches for motion in the next pictures (MPEG types).
    void searchMotion(bool search);
    // Whether the encoder measures the fidelity of the next pictures (types with held pictures).
    void measureFidelity(bool measure);

    // The output frames written; read from any thread.
    std::int64_t outputFrames() const { return m_outputFrames.load(); }
    double encodeSeconds() const { return m_encodeSeconds; }

private:
    Result<void> receivePackets();
    Result<void> writeSpliced(bool made, std::vector<PacketPtr>& packets);
    Error encoderFailed(int status) const;

    const EncoderSettings& m_settings;
    VideoEncoder m_encoder;
    StreamWriter& m_writer;
    bool m_searchingMotion = true;
    bool m_measuringFidelity = false;
    // The encoder sees only the frames it codes, numbered without gaps; these are their output
    // frames, in the order their packets come.
    std::int64_t m_encoderFrames = 0;
    std::deque<std::int64_t> m_encoderOutputFrames;
    std::atomic<std::int64_t> m_outputFrames = 0;
    // H.264 beside the splicer: the times the encoder was given, and the output frames they
    // stand for.
    std::map<std::int64_t, std::int64_t> m_encoderTimes;
    std::int64_t m_lastEncoderTime = 0;
    std::int64_t m_lastOutputFrame = -1;
    double m_encodeSeconds = 0.0;
};

} // namespace lumetta::encoder
