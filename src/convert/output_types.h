#pragma once

#include <cstdint>
#include <span>

#include <QList>
#include <QString>

#include "convert/conversion_options.h"
#include "convert/encoder/encoder_job.h"

namespace lumetta {

// Where a type's video bit rates come from.
enum class VideoBitRateSource
{
    Fixed,      // the table's values
    DvdChoices, // ConversionOptions::dvdBitrate, dvdMaxBitrate, dvdMinBitrate
    // A quality-based rate: the encoder spends what each picture needs. videoBitRateKbps and
    // videoMinBitRateKbps are then only the typical rates of moving and of held pictures (for
    // size estimates); videoMaxBitRateKbps caps the rate with the video buffer so that players
    // of the stream's level keep up.
    Quality,
};

// The libx264 speed preset and quality (constant rate factor) of the HD types.
inline constexpr const char* hdX264Preset = "medium";
inline constexpr int hdX264Crf = 20;

// What the output of a type goes on.
enum class Medium
{
    Dvd,
    CompactDisc, // VCD and SVCD
    File,        // a video file for sharing
};

// One output type: everything the encoder set-up needs, as data. The six disc types come first,
// then the video files for sharing.
struct OutputType
{
    OutputTypeNumber number = OutputTypeNumber::NtscDvd;
    QString dialogChoice; // "NTSC DVD(720*480)" ... "HD 1080p"
    QString shortName;    // "ntsc-dvd" ... "hd1080"
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;      // rate of the frame source, 29, 25 or 30; transitions count in it
    double outputFrameRate = 0.0; // the double nearest 30000/1001, or 25.0, or 30.0
    // Rates the user may choose instead (ConversionOptions::framesPerSecond); empty for a fixed
    // rate. A chosen rate is both the frame source's and the output's.
    QList<int> framesPerSecondChoices = {};
    Medium medium = Medium::Dvd;
    QString fileExtension;     // of the output file, without the dot: "mpg", "mp4"
    bool squarePixels = false; // the pixels are square whatever the aspect choice
    // Captions are drawn this many times their size on a disc frame, so that a point size takes
    // the same share of the picture's height on every type.
    double captionScale = 1.0;
    bool mpeg2 = false;
    // The output may be a video and an audio elementary stream instead of one file (the MPEG
    // types; the conversion dialog offers it on a DVD).
    bool allowsSeparateStreams = true;
    int audioSampleRateHz = 0;
    int audioChannels = 2;
    std::int64_t audioBitRateKbps = 224;
    VideoBitRateSource videoBitRateSource = VideoBitRateSource::Fixed;
    std::int64_t videoBitRateKbps = 0; // for Fixed
    std::int64_t videoMaxBitRateKbps = 0;
    std::int64_t videoMinBitRateKbps = 0;
    bool videoConstantRate = false;
    encoder::CodecPreset codec;

    bool onDisc() const { return medium != Medium::File; }
    bool isDvd() const { return medium == Medium::Dvd; }
};

// The shape of one pixel of `type` on the screen (its width over its height) when the stream
// carries the aspect choice `aspect` (a value outside the list counts as 4:3). 1 for a type of
// square pixels, whatever the choice. MPEG-2 streams carry the display aspect itself, so the pixel
// aspect is that aspect over the frame's proportions. MPEG-1 streams carry one entry of a fixed
// list of pixel aspects; the value is the entry the encoder writes for that display aspect.
double pixelAspect(const OutputType& type, AspectRatio aspect);
// The display aspect the stream carries for that choice (0 x 0: square pixels).
encoder::DisplayAspect displayAspect(const OutputType& type, AspectRatio aspect);

// The frame source rate of `type` with the user's options: the chosen rate where the type offers
// a choice (its own rate when the choice is not one it offers), the table's otherwise.
int framesPerSecondFor(const OutputType& type, const ConversionOptions& options);
// The output frame rate likewise.
double outputFrameRateFor(const OutputType& type, const ConversionOptions& options);

// All types in number order: the six disc types, then "HD 1080p" and "HD 720p".
std::span<const OutputType> outputTypes();
// The type of that number (as the settings store and the command line write it), or nullptr.
const OutputType* findOutputType(int number);
const OutputType* findOutputType(OutputTypeNumber number);
// By short name ("pal-vcd", "hd1080") or by number as text ("6"); nullptr when none matches.
const OutputType* findOutputType(const QString& nameOrNumber);
// "1 ntsc-dvd, 2 ntsc-svcd, ..., 8 hd720": the choices a command line offers.
QString outputTypeNames();

} // namespace lumetta
