#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/ffmpeg.h"
#include "convert/encoder/encoder_job.h"

namespace lumetta::encoder {

// Holds a still picture at the cost of copying coded data. The picture is coded once more, as
// an intra picture at least as faithful as frames coded one by one settle to, and every output
// frame of the hold is either a P picture that repeats its reference unchanged (a few hundred
// bytes) or, where a group of pictures must start, a copy of that intra picture. Every frame of
// the hold decodes to the same picture, so nothing pulses where a group starts. The intra
// picture has a flat quantiser matrix of its own, carried in the sequence header before each
// copy; the encoder's next sequence header restores the usual one.
//
// Every packet of the stream, the encoder's own included, passes through here in output order,
// so that one place owns the numbering (group time codes and temporal references) and the
// decoder buffer model. The encoder never sees the held frames: its rate control and buffer
// model go on from the frame before the hold as if the hold were not there. At a constant rate
// the hold therefore gives the buffer back exactly as full as it found it, padding its small
// pictures with zero stuffing, and writes the vbv_delay of each of its pictures.
//
// The unchanged pictures leave the buffer time to fill between two copies, so a copy may take
// nearly the whole buffer. When even that cannot take so faithful an intra picture (a grainy
// photograph in the small buffer of a VCD), the hold is the most faithful one that fits, in
// every group alike.
//
// For MPEG-1 and MPEG-2 video without B pictures.
class HeldPictureSplicer
{
public:
    // `encoder` is the open main encoder; the intra encoder copies its set-up.
    HeldPictureSplicer(const AVCodecContext& encoder, const EncoderSettings& settings);
    ~HeldPictureSplicer();
    HeldPictureSplicer(const HeldPictureSplicer&) = delete;
    HeldPictureSplicer& operator=(const HeldPictureSplicer&) = delete;

    // Asks an encoder about to be opened for each picture's packet as soon as the picture is
    // sent, not one picture later, so that the encoder's packets and the copies take turns in
    // output order. The stream still says it has the usual decoding delay (see
    // takeEncoderPacket).
    static void withoutDelay(AVCodecContext& encoder);

    // A packet of the main encoder, for output frame `outputFrame`: renumbered, counted, its
    // timestamps set.
    void takeEncoderPacket(AVPacket& packet, std::int64_t outputFrame);
    // Whether the encoder has yet to write the sequence header that the copies of a hold start
    // their groups with: it writes one with its first picture.
    bool needsSequenceHeader() const { return m_sequenceHeader.empty(); }
    // The headers of a packet of the main encoder that may yet be dropped (see
    // dropEncoderPacket) or taken (takeEncoderPacket).
    void takeHeaders(AVPacket& packet);
    // A packet of the main encoder that the stream does without: a hold takes the place of its
    // frame. The encoder believes its bits went into the buffer; the hold keeps the buffer no
    // lower than that.
    void dropEncoderPacket(const AVPacket& packet);

    // Starts holding `picture` for frames of which those marked in `intraPlan` start a group
    // (the first always does; the plan may be a guess of the frames to come when the length is
    // not known), with the coarsest intra picture whose peak signal-to-noise ratio against
    // `picture` is at least `wantedPsnr` (when that is 0: an intra picture at least as
    // faithful as frames coded one by one settle to on the finest step). When that picture
    // does not fit the decoder buffer at every group start of the plan, the most faithful
    // one that does (after frames coded one by one: no more than a decibel less faithful than
    // wanted). False when none fits, or there is no sequence header of the encoder to start
    // groups with yet: the caller then codes the frame itself and may try again.
    // `after` says whether the encoder codes frames after the hold; when the video ends with
    // it, the buffer need not be back where the encoder left it (see fits).
    enum class AfterHold
    {
        encoderGoesOn,
        videoEnds,
    };
    bool begin(const AVFrame& picture, const std::vector<bool>& intraPlan, double wantedPsnr,
               AfterHold after = AfterHold::encoderGoesOn);
    // What the picture of the latest begin without a wanted fidelity would settle to if it
    // were coded frame by frame, as estimated there; 0 when there was none.
    double settledPsnr() const { return m_settledPsnr; }
    // The fidelity of the encoder's latest picture (see begin); 0 when unknown.
    double encoderPsnr() const { return m_encoderPsnr; }
    bool holding() const { return m_holding; }
    // The coded picture of one output frame of the hold: the intra picture with a sequence and
    // a group header, or the unchanged picture. `lastOfHold` gives the buffer back.
    PacketPtr picture(std::int64_t outputFrame, bool intra, bool lastOfHold);
    // The hold is over; the encoder's next picture must be an intra picture, since its
    // reference is not what the decoder holds.
    void end();

    // The quantiser the encoder should code its next picture with, `framesToHold` pictures
    // before a hold of `picture` begins (1: the next picture is the last before it), so that
    // the decoder buffer has filled enough for the hold's first intra picture by then; 0 when
    // the encoder's own pace leaves that room. The frames before a hold are usually a
    // transition, whose moving frames hide a coarser step far better than the held picture
    // would.
    double quantiserBeforeHold(const AVFrame& picture, std::int64_t framesToHold);

private:
    // Keeps the sequence header and extensions of an encoder packet (the low-delay flag of the
    // extension cleared); the headers in front of its first slice.
    std::span<std::uint8_t> keepHeaders(AVPacket& packet);
    struct IntraChoice
    {
        std::vector<std::uint8_t> coded; // empty when the encoder failed
        int matrixValue = 16;
        std::size_t index = 0; // in the table of steps
        double psnr = 0.0;
    };
    // The coarsest intra picture at least `wantedPsnr` faithful (0: the start step's goal,
    // which settledPsnr() then tells).
    IntraChoice chooseIntra(const AVFrame& picture, double wantedPsnr);
    // The buffer fullness the hold of `picture` needs when it begins, for its first intra
    // picture; worked out once per picture.
    double bufferForHold(const AVFrame& picture);
    // The intra encoder of one flat matrix value, opened on first use; null when it cannot be.
    AVCodecContext* intraEncoder(int matrixValue);
    std::vector<std::uint8_t> encodeIntra(const AVFrame& picture, int quantiser, int matrixValue,
                                          double& psnr);
    // The sequence header that starts each group of the hold: the encoder's, with a flat intra
    // matrix.
    std::vector<std::uint8_t> sequenceHeader(int matrixValue) const;
    bool fits(std::int64_t intraBytes, std::int64_t unchangedBytes, const std::vector<bool>& plan,
              double startBits, AfterHold after) const;
    double afterPicture(double level, std::int64_t bits, double ceiling) const;
    double heldCeiling(double intraBits) const;

    const AVCodecContext& m_encoder;
    const EncoderSettings& m_settings;
    std::map<int, CodecContextPtr> m_intraEncoders;
    std::int64_t m_intraEncodes = 0;
    int m_timeCodeRate = 25;

    // The latest sequence header of the encoder and the extensions after it.
    std::vector<std::uint8_t> m_sequenceHeader;
    std::vector<std::uint8_t> m_sequenceExtensions;
    std::int64_t m_groupStartFrame = 0;
    // Pictures of the encoder in the stream so far.
    std::int64_t m_encoderPictures = 0;

    // Decoder buffer, in bits: as it really is before the next picture is taken out, and as the
    // encoder's rate control believes (it has not seen the held frames).
    double m_bufferBits = 0.0;
    double m_encoderBufferBits = 0.0;
    double m_capacityBits = 0.0;
    double m_inflowBitsPerFrame = 0.0;
    double m_maxRateBitsPerSecond = 0.0;
    bool m_constantRate = false;
    bool m_writeVbvDelay = false;

    // The encoder's recent predicted pictures: their bits and quantiser, smoothed.
    double m_predictedBits = 0.0;
    double m_predictedQuantiser = 0.0;
    // The picture of the hold to come and the buffer its first intra picture needs.
    const AVFrame* m_plannedPicture = nullptr;
    const std::uint8_t* m_plannedData = nullptr;
    double m_plannedBufferBits = 0.0;

    bool m_holding = false;
    double m_encoderPsnr = 0.0;
    double m_settledPsnr = 0.0;
    FramePtr m_heldFrame;
    std::vector<std::uint8_t> m_intraCopy;
    std::vector<std::uint8_t> m_unchanged;
};

// Sets up `c` (not yet opened) to code intra pictures as held pictures are coded: a flat intra
// matrix of `flatMatrixValue` (none when 0), ten bits of DC and the intra coefficient table on
// MPEG-2, and the preset's quantiser scale and scan offset. False when memory runs out.
bool setUpIntraCoding(AVCodecContext& c, const CodecPreset& codec, bool mpeg2, int flatMatrixValue);

} // namespace lumetta::encoder
