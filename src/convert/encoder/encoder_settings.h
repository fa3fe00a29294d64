/*
 * Declares the body of EncoderJob's nested Settings. It holds the caller's callbacks for pictures,
 * audio, progress and errors, and the output's format, size, rate and bit-rate choices. Each field
 * keeps its default until a set-up call changes it.
 */
#pragma once

#include <cstdint>

#include <QString>

#include "convert/encoder/encoder_job.h"

namespace lumetta::encoder {

// Everything the set-up operations gathered; checked once when convert() starts.
struct EncoderJob::Settings
{
    VideoSourceCallback videoSource;
    VideoFunctionCallback videoFunction;
    AudioSourceCallback audioSource;
    AudioFunctionCallback audioFunction;
    ProgressCallback progress;
    ErrorCallback error;

    int aspectRatioCode = 0;
    QString videoFile;
    QString audioFile;
    bool mpeg2 = false;
    double frameRate = 0.0;
    bool keepDuration = true;
    int width = 0;
    int height = 0;
    CodecPreset codec;
    // Separates a codec the caller chose from a default-constructed CodecPreset, because the
    // preset alone cannot show whether one was set.
    bool codecSet = false;
    int videoQuality = 1;
    std::int64_t videoBitRateKbps = 0;
    std::int64_t videoMaxBitRateKbps = 0;
    std::int64_t videoMinBitRateKbps = 0;
    bool videoConstantRate = false;
    std::int64_t audioBitRateKbps = 224;
    int audioSampleRateHz = 0;
    int audioChannels = 2;
    int audioBitsPerSample = 16;
    bool forceCompatibility = false;
};

} // namespace lumetta::encoder
