#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/ffmpeg.h"

namespace lumetta::encoder {

// Writes the frames of an H.264 stream that follow from frames already coded, without the
// encoder: a held picture's repeated frames as pictures of skipped macroblocks, and the frames of
// a crossfade as bi-predicted pictures of skipped macroblocks whose explicit weights mix the
// frame before the fade and the frame after it. Each costs a few dozen bytes and no encoding
// time; the encoder codes only the frames that change otherwise (a held picture's first frame, a
// fade's last, the frames of other transitions).
//
// The inserted pictures use a picture parameter set of their own (CAVLC, no deblocking, explicit
// weights for B pictures), added to the encoder's. Every packet of the video passes through
// here, in decoding order: the encoder's pictures get their frame numbers moved on past the held
// pictures (which are reference pictures) and their picture order counts from their output
// frames; a fade's pictures follow the fade's last frame in decoding order and come before it in
// output order. Key frames within a hold are copies of the encoder's IDR picture of it. The
// sequence parameter set gets a picture order count eight bits wider, so that
// long holds and fades fit. The encoder's timestamps are output frames; the decoding timestamps
// are set here, one frame behind the decoding order.
//
// This holds for a progressive 4:2:0 stream with one reference frame for P pictures, B pictures
// that are not references (no pyramid), picture order counted in the slice headers and room for
// two reference frames; create() checks that in the encoder's own parameter sets. The caller
// keeps to the rest: the frame before a hold or a fade and the frame after a fade are coded as
// reference pictures (P or intra), and no IDR picture comes between a fade's two ends.
class H264Splicer
{
public:
    // For an opened encoder: null when its stream is not one the pictures can go into.
    // Otherwise the parameter sets in the encoder's extradata have been rewritten, before the
    // muxer copies them.
    static std::unique_ptr<H264Splicer> create(AVCodecContext& encoder);
    ~H264Splicer();
    H264Splicer(const H264Splicer&) = delete;
    H264Splicer& operator=(const H264Splicer&) = delete;

    // The encoder was given output frame `outputFrame`. When fade frames wait for their later
    // end, this frame is it: `share` is where it lies in the fade (1 at its end, less for a
    // frame coded along a long fade, which the fade's frames after it then start from).
    void coded(std::int64_t outputFrame, double share = 1.0);
    // Output frame `outputFrame` shows the frame before it again.
    void hold(std::int64_t outputFrame);
    // Output frame `outputFrame` shows the frame before it again, which the encoder coded as an
    // IDR picture, as a copy of that picture: a key frame that costs no encoding.
    void keyFrameCopy(std::int64_t outputFrame);
    // Output frame `outputFrame` is (1 - share) x the last frame coded + share x the next frame
    // coded (shares along the whole fade, as `coded` takes them).
    void blend(std::int64_t outputFrame, double share);
    // Fade frames waiting for their later end, in a row: a frame of the fade must be coded (see
    // coded()) before there are more than maxWaitingFrames().
    std::int64_t waitingFrames() const;
    std::int64_t maxWaitingFrames() const;

    // A packet of the encoder: adds the packets to write now to `out`, in order (inserted
    // pictures due before it, then it). False when out of memory or when the packet is not
    // what the encoder's parameter sets promised.
    bool take(const AVPacket& packet, std::vector<PacketPtr>& out);
    // The encoder is drained: the pictures still waiting. Fade frames whose later end never
    // came show the frame before the fade.
    bool finish(std::vector<PacketPtr>& out);

    struct Stream;

private:
    struct Inserted
    {
        std::int64_t outputFrame = 0;
        // Written before the first encoder packet that shows a later frame than this one.
        std::int64_t anchor = 0;
        bool anchored = false;
        std::optional<double> share; // a fade frame, from the frame before to the anchor
        bool keyFrameCopy = false;
    };

    explicit H264Splicer(std::unique_ptr<Stream> stream);
    bool emitDue(std::int64_t beforeFrame, std::vector<PacketPtr>& out);
    PacketPtr insertedPicture(const Inserted& picture);
    PacketPtr rewritten(const AVPacket& packet);
    PacketPtr finishedPacket(const std::vector<std::uint8_t>& framed, std::int64_t outputFrame);
    std::uint32_t orderCount(std::int64_t outputFrame) const;

    std::unique_ptr<Stream> m_stream;
    std::deque<Inserted> m_waiting;
    std::int64_t m_lastCoded = -1;
    // Where the last frame coded lies in the fade whose frames wait (0 at its start).
    double m_lastShare = 0.0;
    // The frame number of the latest reference picture written.
    std::uint32_t m_previousFrameNumber = 0;
    // The encoder's latest IDR picture as written.
    std::vector<std::uint8_t> m_lastIdr;
    std::int64_t m_idrFrame = 0;
    std::int64_t m_packetsWritten = 0;
};

} // namespace lumetta::encoder
