#pragma once

#include <memory>

#include "base/ffmpeg.h"
#include "base/result.h"
#include "convert/encoder/encoder_job.h"
#include "convert/encoder/h264_splicer.h"
#include "convert/encoder/held_picture.h"

namespace lumetta::encoder {

// Whether the settings describe a conversion the encoders can make; the error names the value
// that is wrong. Checked once, before anything is opened.
Result<void> checkEncoderSettings(const EncoderSettings& settings);

// The output frame rate of the settings as FFmpeg counts it.
AVRational outputRate(const EncoderSettings& settings);

// An open video encoder and what the video thread may do with it.
struct VideoEncoder
{
    CodecContextPtr context;
    // The encoder reads its motion search method afresh for each picture (see
    // VideoStage::searchMotion).
    bool motionSearchSwitchable = false;
    // Held pictures as copies of coded data; null when the output type codes every frame.
    std::unique_ptr<HeldPictureSplicer> splicer;
    // H.264 held frames and crossfades written beside the encoder; null when it codes every
    // frame.
    std::unique_ptr<H264Splicer> h264Splicer;
};

// The video encoder the settings ask for, set up from them alone: MPEG-1 or MPEG-2 for the disc
// types, the named encoder (libx264) for files for sharing. The error names the encoder and why
// it could not be set up.
Result<VideoEncoder> openVideoEncoder(const EncoderSettings& settings);

} // namespace lumetta::encoder
