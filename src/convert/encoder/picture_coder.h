#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "base/ffmpeg.h"
#include "base/result.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/group_planner.h"
#include "convert/encoder/held_picture.h"
#include "convert/encoder/look_ahead.h"

namespace lumetta::encoder {

class AudioStage;
class H264Splicer;
class VideoStage;

// What the video thread does with each picture: the group starts, the pictures held by copies,
// the H.264 frames written beside the encoder, and the last picture until the music ends. It has
// the video stage code and write every output frame, the music of its time first. Used by the
// video thread alone.
class PictureCoder
{
public:
    // What the coder asks of the conversion around it.
    struct Conversion
    {
        // Writes the music before sample N; false when the conversion failed.
        std::function<bool(std::int64_t)> writeAudioUntil;
        // Ends the conversion with an error.
        std::function<void(Error)> fail;
        std::function<bool()> failed;
    };

    PictureCoder(const EncoderSettings& settings, VideoStage& videoStage, const AudioStage& audio,
                 LookAhead& lookAhead, const JobControl& control, Conversion conversion);
    PictureCoder(const PictureCoder&) = delete;
    PictureCoder& operator=(const PictureCoder&) = delete;

    // The picture shown until the first one comes (black).
    void startFrom(FramePtr picture) { m_current = std::move(picture); }
    // Codes the output frames of the next picture; false when the conversion failed.
    bool code(VideoItem item);
    // Whether there is a picture to hold after the pictures end.
    bool hasPicture() const { return m_current != nullptr; }
    // The pictures are over; the last one stays until the music ends, with a group started at
    // least every gopSize frames. False when the conversion failed.
    bool holdUntilMusicEnds();
    // The output frames coded or written so far.
    std::int64_t framesCoded() const { return m_encoded; }

private:
    struct TailHold
    {
        std::int64_t frames = 0;  // frames of the last picture after the pictures ended
        std::int64_t lastTry = 0; // when a hold by copies was last tried
        int tries = 0;
    };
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
    bool encodeVideoFrame(AVFrame* frame, std::int64_t index);
    bool writeHeldFrame(std::int64_t index, bool intra, bool lastOfHold);
    bool pumpAudio(std::int64_t untilSample);
    bool written(Result<void> result);
    void fail(Error error);
    bool failed() const;

    const JobControl& m_control;
    Conversion m_conversion;
    VideoStage& m_videoStage;
    const AudioStage& m_audio;
    // Held pictures as copies of coded data; null when the output type codes every frame.
    HeldPictureSplicer* m_splicer = nullptr;
    LookAhead& m_lookAhead;
    AVRational m_outputRate{0, 1};
    // Output frames in a second, rounded up.
    std::int64_t m_secondFrames = 1;

    GroupPlanner m_planner{1, 0};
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
};

} // namespace lumetta::encoder
