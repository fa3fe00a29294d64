#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QString>
#include <QStringList>

#include "base/result.h"

namespace lumetta::encoder {

// The encoder and multiplexer settings a disc standard requires. The output type table holds one
// per type; the job reads the fields and never asks which type it is serving.
struct CodecPreset
{
    int gopSize = 15;                 // frames from one I frame to the next
    int maxBFrames = 0;               // B frames between reference frames
    std::int64_t vbvBufferBits = 0;   // video buffer verifier size; 0 lets the encoder choose
    double vbvInitialFill = 0.75;     // share of that buffer filled when the first picture is taken
    bool nonLinearQuantiser = false;  // MPEG-2: the coarser non-linear quantiser scale
    bool trellisQuantisation = false; // choose the coefficients by rate and distortion
    int highestLambdaQuantiser = 0;   // how far a hard picture's rate-distortion weight may rise,
                                      // in quantiser steps; 0 keeps the encoder's limit
    // Quantiser steps of moving frames; 0 keeps the encoder's limit.
    int lowestQuantiser = 0;
    int highestQuantiser = 0;
    // Slice threads of an MPEG encoder on a machine of more than two cores (on two, one: the
    // other renders the frames, decodes the pictures and mixes the music).
    int videoSliceThreads = 2;
    std::int64_t highestVideoBitRateKbps = 0; // the standard's ceiling for the maximum; 0 none
    bool scanOffset = false; // SVCD: write the scan information offsets in user data
    // MPEG-1 and MPEG-2 without B frames: a held picture is coded once and its further frames
    // are copies of coded data (see HeldPictureSplicer).
    bool holdsByCopy = false;
    QString muxerName;                     // libavformat program-stream muxer: "vcd", "svcd", "dvd"
    std::int64_t muxRateBitsPerSecond = 0; // 0 lets the muxer compute it from the streams
    int packetSizeBytes = 2048;            // pack size of the program stream
    double muxPreloadSeconds = 0.5;        // delay of the first decoding time after the first pack
    double muxMaxDelaySeconds = 0.7;       // largest gap between a pack and its presentation

    // Files for sharing rather than discs. Empty names keep MPEG-1/MPEG-2 video (after
    // EncoderSettings::mpeg2) and MPEG-1 layer II audio.
    QString videoCodecName;     // FFmpeg encoder: "libx264"
    QString videoProfile;       // "high"
    QString speedPreset;        // the encoder's speed/compression trade-off: "medium"
    int constantRateFactor = 0; // above 0: a quality-based rate; the bit rates only cap it
    bool bt709Colours = false;  // HD frames: the BT.709 matrix, tagged in the stream
    QString audioCodecName;     // FFmpeg encoder: "aac", "ac3"
    // Muxer of a separate audio stream, which is also its file's extension: "mp2", "ac3".
    QString audioStreamFormat = QStringLiteral("mp2");
    bool indexAtFront = false;        // MP4: the index before the media data (progressive playback)
    bool keyFrameAtGroupStart = true; // VideoSource::startGroup() places an intra frame
    double keyFrameIntervalSeconds = 0.0; // above 0: gopSize follows from the output frame rate
    // H.264 tuning: reference frames of P pictures (0 keeps the speed preset's) and further
    // options of the encoder ("key=value:key=value", x264's own names).
    int referenceFrames = 0;
    QString encoderOptions;
    // H.264: held frames and the frames of crossfades are written beside the encoder (see
    // H264Splicer), which codes only the frames that change otherwise.
    bool splicesPictures = false;
};

// Handed to the video source callback. Hand over the next frame, or say there are no more.
class VideoSource
{
public:
    // The next source frame, copied before the callback returns. Any size and format is
    // accepted; it is converted to the job's resolution. Lasts one period of the source rate in
    // force (see setFrameRate).
    void setFrame(const QImage& frame);
    // The source frame rate from the frame handed over in this same call on. Before the first
    // call the output frame rate (EncoderSettings::frameRate) applies.
    void setFrameRate(double framesPerSecond);
    // There are no more frames; any frame set in this call is still used. A call that hands
    // over no frame counts as finished too.
    void finished();
    // The frame handed over in this call begins a new group of pictures: its first output frame
    // is an intra frame with a sequence header, a point where players can start and seek.
    void startGroup() { m_startsGroup = true; }
    // Nothing in the frame handed over in this call has moved since the frame before (a fade, a
    // reveal, a held picture): the encoder spares itself the search for motion.
    void setStill() { m_still = true; }
    // The frame handed over in this call is (1 - share) x the last frame handed over that is not
    // such a mix + share x the next one, pixel for pixel (a crossfade between two frames that
    // stay still): an encoder that can may make it from those two.
    void setBlend(double share) { m_blend = share; }

    const QImage& frame() const { return m_frame; }
    bool hasFrame() const { return !m_frame.isNull(); }
    const std::optional<double>& frameRate() const { return m_frameRate; }
    bool isFinished() const { return m_finished; }
    bool startsGroup() const { return m_startsGroup; }
    bool isStill() const { return m_still; }
    const std::optional<double>& blend() const { return m_blend; }

private:
    QImage m_frame;
    std::optional<double> m_frameRate;
    bool m_finished = false;
    bool m_startsGroup = false;
    bool m_still = false;
    std::optional<double> m_blend;
};

enum class ProgressStatus
{
    Started = 0,         // the output files are open
    AudioFileOpened = 1, // a music file has been opened and checked; the sample number is
                         // its index in EncoderSettings::musicFiles
    Finishing = 2,       // the video source is done; the rest is encoded (the last frame until
                         // the music ends) and the files are closed. Sent every quarter second
                         // with the output frames encoded so far as the frame number.
    Encoding = 3,        // a source frame has been handed over (sent after each one)
};

enum class AbortMode
{
    // The frames already handed over play out their full time; the video ends there and the
    // audio is cut to it. This is how a show ends with its last picture's hold.
    AfterHandedOverFrames,
    // Stop at the frame being encoded now (user cancel).
    Immediately,
};

enum class EndReason
{
    Completed, // both sources reported finished
    Aborted,   // abort() ended the conversion; the files are still complete and valid
};

// Where the files of a conversion that did not fail went. They are written under temporary names
// beside their targets (see base/safe_output.h) and moved into place only at the end: a completed
// conversion, or one ended by AbortMode::AfterHandedOverFrames, replaces earlier files of the same
// names; one stopped by AbortMode::Immediately holds only part of the show and replaces nothing.
enum class OutputPlacement
{
    Written,        // the files are at their names
    KeptEarlier,    // stopped where files of those names were: they were kept, the new ones removed
    NothingWritten, // stopped before a frame was written: no file was made
};

// Where the time of a conversion went, for profiling.
struct EncoderStatistics
{
    double colourConversionSeconds = 0.0;
    double videoEncodeSeconds = 0.0;
    double audioSeconds = 0.0; // decode, resample, encode
    double muxSeconds = 0.0;
    std::int64_t outputFrames = 0;
    QStringList damagedMusic; // "path: what was wrong" for music that decoded only in part
};

// The callbacks. All of them run on the thread that called convert(), one at a time.
using VideoSourceCallback = std::function<void(VideoSource&)>;
// The frame about to be encoded, 32-bit BGRX (QImage::Format_RGB32), writable: draw captions here.
// Called once per source frame handed over, whatever its duration.
using VideoFunctionCallback = std::function<void(QImage& frame)>;
using ProgressCallback =
    std::function<void(ProgressStatus, std::int64_t frameNumber, std::int64_t sampleNumber)>;

struct EncoderCallbacks
{
    VideoSourceCallback videoSource; // required
    VideoFunctionCallback videoFunction;
    ProgressCallback progress;
};

struct DisplayAspect
{
    int width = 4;
    int height = 3;
};

// Everything one conversion is made with, built once from the output type and the user's
// options, and checked once when convert() starts.
struct EncoderSettings
{
    // The same name twice: one multiplexed program stream. Two names: a video elementary stream
    // and an audio elementary stream (CodecPreset::audioStreamFormat).
    QString videoFile;
    QString audioFile;
    // Played one after the other; every one is checked before anything is written.
    QStringList musicFiles;
    int width = 0;
    int height = 0;
    // The output frame rate; also the source rate until a source sets its own.
    double frameRate = 0.0;
    bool mpeg2 = false;
    // The shape the frame is shown in, width over height; 0 x 0 for square pixels whatever
    // the frame's proportions.
    DisplayAspect displayAspect;
    CodecPreset codec;
    std::int64_t videoBitRateKbps = 0;
    std::int64_t videoMaxBitRateKbps = 0; // ignored at a constant rate
    std::int64_t videoMinBitRateKbps = 0; // ignored at a constant rate
    bool videoConstantRate = false;
    // MPEG-1 layer II (or CodecPreset::audioCodecName) at one fixed rate.
    std::int64_t audioBitRateKbps = 224;
    int audioSampleRateHz = 0;
    int audioChannels = 2;
};

// Stops a conversion from any thread, also from inside one of its callbacks. The caller makes one
// for each conversion and hands it down; a stop asked for before the conversion starts is kept
// and applied when it does, and a stop at once overrides one after the frames handed over.
class JobControl
{
public:
    void abort(AbortMode mode = AbortMode::AfterHandedOverFrames);
    bool aborted() const { return m_request.load() != noAbort; }
    bool stopsImmediately() const { return m_request.load() == abortImmediately; }

private:
    static constexpr int noAbort = 0;
    static constexpr int abortAfterHandedOverFrames = 1;
    static constexpr int abortImmediately = 2;
    std::atomic<int> m_request = noAbort;
};

// How a conversion that did not fail ended.
struct EncoderOutcome
{
    EndReason endReason = EndReason::Completed;
    EncoderStatistics statistics;
    OutputPlacement placement = OutputPlacement::NothingWritten;
};

// Runs one whole conversion and returns when both sources are finished, `control` stopped it,
// or it failed. The files are complete and valid after success or a stop, and put in place as
// the outcome's placement says; a failure leaves no file and earlier files as they were. Checks
// the settings first and fails, naming the problem, before any callback runs.
//
// Timing: a source frame lasts one period of the source rate in force when it was handed over.
// The output has the constant rate EncoderSettings::frameRate (30000/1001 or 25); each output
// frame shows the source frame whose time span covers the output frame's time. When the video
// source finishes before the audio, the last frame stays until the audio ends; when the audio
// ends first, it is padded with silence to the end of the video.
Result<EncoderOutcome> convert(const EncoderSettings& settings, const EncoderCallbacks& callbacks,
                               JobControl& control);

} // namespace lumetta::encoder
