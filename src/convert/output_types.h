#pragma once

#include <cstdint>
#include <span>

#include <QString>

#include "convert/conversion_options.h"
#include "convert/encoder/encoder_job.h"

namespace lumetta {

// Where a type's video bit rates come from.
enum class VideoBitRateSource
{
    Fixed,      // the table's values
    DvdChoices, // ConversionOptions::dvdBitrate, dvdMaxBitrate, dvdMinBitrate
};

// One of the six output types: everything the encoder set-up needs, as data.
struct OutputType
{
    int number = 0;       // 1..6, the value of ConversionOptions::outputType
    QString dialogChoice; // "NTSC DVD(720*480)" ...
    QString shortName;    // "ntsc-dvd" ...
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;      // rate of the frame source, 29 or 25; transitions count in it
    double outputFrameRate = 0.0; // the double nearest 30000/1001, or 25.0
    bool mpeg2 = false;
    bool allowsSeparateStreams = false; // the dialog offers .m2v + .mp2 output
    int audioSampleRateHz = 0;
    int audioChannels = 2;
    std::int64_t audioBitRateKbps = 224;
    VideoBitRateSource videoBitRateSource = VideoBitRateSource::Fixed;
    std::int64_t videoBitRateKbps = 0; // for Fixed
    std::int64_t videoMaxBitRateKbps = 0;
    std::int64_t videoMinBitRateKbps = 0;
    bool videoConstantRate = false;
    encoder::CodecPreset codec;
};

// The shape of one pixel of `type` on the screen (its width over its height) when the stream
// carries the aspect choice `aspectCode` (1 square pixels, 2 4:3, 3 16:9, 4 2.21:1; anything
// else counts as 4:3). MPEG-2 streams carry the display aspect itself, so the pixel aspect is
// that aspect over the frame's proportions. MPEG-1 streams carry one entry of a fixed list of
// pixel aspects; the value is the entry the encoder writes for that display aspect.
double pixelAspect(const OutputType& type, int aspectCode);

// All six types in number order.
std::span<const OutputType> outputTypes();
// The type numbered 1..6, or nullptr.
const OutputType* findOutputType(int number);
const OutputType* findOutputType(OutputTypeNumber number);
// By short name ("pal-vcd") or by number as text ("6"); nullptr when none matches.
const OutputType* findOutputType(const QString& nameOrNumber);

} // namespace lumetta
