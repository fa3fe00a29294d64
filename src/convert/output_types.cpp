#include "convert/output_types.h"

#include <array>
#include <cmath>

namespace lumetta {

namespace {

constexpr double ntscFrameRate = 30000.0 / 1001.0;
constexpr double palFrameRate = 25.0;

// Values the disc standards fix:
// VCD: MPEG-1 at a constant 1150 kbit/s, a 40 KiB video buffer, 2324-byte packs at 75 sectors
// per second (mux rate 2352 x 75 x 8), and the first data after the two padding packs
// (SCR 36000 + 3 x 1200) as preload.
// SVCD: MPEG-2, a 224 KiB video buffer, 2324-byte packs, scan offsets in the user data.
// DVD: MPEG-2 of at most 9.8 Mbit/s, a 224 KiB video buffer, 2048-byte packs, mux rate
// 10.08 Mbit/s.
// Every type keeps its decoder buffer from running dry: the rate control knows the buffer, how
// full the multiplexer's preload leaves it at the first picture (VCD and DVD: a preload of at
// least the whole buffer; SVCD: half a second at 2.42 Mbit/s, about two thirds of it), and may
// coarsen hard pictures well past the usual quantiser limit. VCD is constant rate: the encoder
// stuffs pictures that would overfill the buffer.
// GOPs of 18 frames for NTSC and 15 for PAL keep within the standards' 0.6 s limit.
// Held pictures are coded once and repeated by copies of coded data.
// The non-linear scale goes down to steps of 1 and 2, which the linear scale (and MPEG-1) never
// reaches. Moving frames stop at step 6: steps 4 and 5 gave the intra pictures that start the
// groups of a transition a quarter more bits and made the whole conversion a fifth slower, for
// under two decibels in frames that are on screen for a thirtieth of a second each. Held pictures
// have an encoder of their own and keep the finest steps.
constexpr int movingLowestQuantiser = 6;
constexpr int nonLinearHighestQuantiser = 28;

encoder::CodecPreset vcdPreset(int gopSize)
{
    encoder::CodecPreset preset;
    preset.gopSize = gopSize;
    preset.holdsByCopy = true;
    preset.vbvBufferBits = 40 * 1024 * 8;
    preset.vbvInitialFill = 0.9;
    preset.trellisQuantisation = true;
    preset.highestLambdaQuantiser = 300;
    preset.muxerName = QStringLiteral("vcd");
    preset.muxRateBitsPerSecond = 2352 * 75 * 8;
    preset.packetSizeBytes = 2324;
    preset.muxPreloadSeconds = (36000.0 + 3 * 1200.0) / 90000.0;
    return preset;
}

encoder::CodecPreset svcdPreset(int gopSize)
{
    encoder::CodecPreset preset;
    preset.gopSize = gopSize;
    preset.holdsByCopy = true;
    preset.vbvBufferBits = 224 * 1024 * 8;
    preset.vbvInitialFill = 0.6;
    preset.nonLinearQuantiser = true;
    preset.lowestQuantiser = movingLowestQuantiser;
    preset.highestQuantiser = nonLinearHighestQuantiser;
    preset.highestLambdaQuantiser = 300;
    preset.scanOffset = true;
    preset.muxerName = QStringLiteral("svcd");
    preset.packetSizeBytes = 2324;
    // At 2.42 Mbit/s a full buffer holds 0.76 s of video: the multiplexer must be allowed to
    // send a picture that long before its decoding time (and the audio beside it), or it
    // holds the video back until the pictures it sends arrive too late.
    preset.muxMaxDelaySeconds = 1.0;
    return preset;
}

// NTSC DVD players must play AC-3 but need not play MPEG audio, and many stay silent on it;
// PAL DVD players must play both, and PAL DVDs keep layer II.
encoder::CodecPreset dvdPreset(int gopSize, bool ntsc)
{
    encoder::CodecPreset preset;
    if (ntsc) {
        preset.audioCodecName = QStringLiteral("ac3");
        preset.audioStreamFormat = QStringLiteral("ac3");
    }
    preset.gopSize = gopSize;
    preset.holdsByCopy = true;
    preset.vbvBufferBits = 224 * 1024 * 8;
    preset.vbvInitialFill = 0.9;
    preset.nonLinearQuantiser = true;
    preset.lowestQuantiser = movingLowestQuantiser;
    preset.highestQuantiser = nonLinearHighestQuantiser;
    preset.highestLambdaQuantiser = 300;
    preset.highestVideoBitRateKbps = 9800;
    preset.muxerName = QStringLiteral("dvd");
    preset.muxRateBitsPerSecond = 10080000;
    preset.packetSizeBytes = 2048;
    return preset;
}

// HD files for sharing: H.264 High profile with a quality-based rate, capped by the video buffer
// of the level the size needs (4.0 for 1080p, 3.1 for 720p) so that televisions and phones keep
// up; AAC audio; MP4 with its index first, so that a web page can play it while it loads.
// The encoder codes only the frames that change: a held picture's repeated frames and the frames
// of crossfades are written beside it (H264Splicer), so the rate control spends on the pictures
// themselves what a frame-by-frame coder spends on their repeats. B frames without a pyramid
// and one reference for P pictures (what the spliced pictures need), no scene cuts nor key frames
// of the encoder's own: the video thread places an IDR picture at least every
// keyFrameIntervalSeconds, where no crossfade spans it. The encoder's look-ahead covers 10 coded
// frames (many seconds of a show) and runs in its encoding thread: the same file in less memory
// (the benchmark's show at 1080p: 344 MB at peak instead of 564 MB with the preset's 40 frames
// ahead on their own thread).
encoder::CodecPreset hdPreset(std::int64_t vbvBufferKbits)
{
    encoder::CodecPreset preset;
    preset.gopSize = 0;
    preset.keyFrameIntervalSeconds = 2.0;
    preset.maxBFrames = 3;
    preset.referenceFrames = 1;
    preset.encoderOptions = QStringLiteral(
        "b-pyramid=none:keyint=infinite:scenecut=0:direct=spatial:rc-lookahead=10:sync-lookahead=0");
    preset.splicesPictures = true;
    preset.vbvBufferBits = vbvBufferKbits * 1000;
    preset.vbvInitialFill = 0.9;
    preset.videoCodecName = QStringLiteral("libx264");
    preset.videoProfile = QStringLiteral("high");
    preset.speedPreset = QString::fromLatin1(hdX264Preset);
    preset.constantRateFactor = hdX264Crf;
    preset.bt709Colours = true;
    preset.audioCodecName = QStringLiteral("aac");
    preset.muxerName = QStringLiteral("mp4");
    preset.indexAtFront = true;
    preset.keyFrameAtGroupStart = false;
    return preset;
}

// Captions keep the share of the frame's height they have on the NTSC DVD frame (480 lines).
constexpr double captionReferenceHeight = 480.0;

const std::array<OutputType, 8>& table()
{
    using enum VideoBitRateSource;
    static const std::array<OutputType, 8> types = {
        OutputType{.number = OutputTypeNumber::NtscDvd,
                   .dialogChoice = QStringLiteral("NTSC DVD(720*480)"),
                   .shortName = QStringLiteral("ntsc-dvd"),
                   .width = 720,
                   .height = 480,
                   .framesPerSecond = 29,
                   .outputFrameRate = ntscFrameRate,
                   .medium = Medium::Dvd,
                   .fileExtension = QStringLiteral("mpg"),
                   .mpeg2 = true,
                   .audioSampleRateHz = 48000,
                   .videoBitRateSource = DvdChoices,
                   .codec = dvdPreset(18, true)},
        OutputType{.number = OutputTypeNumber::NtscSvcd,
                   .dialogChoice = QStringLiteral("NTSC SVCD(480*480)"),
                   .shortName = QStringLiteral("ntsc-svcd"),
                   .width = 480,
                   .height = 480,
                   .framesPerSecond = 29,
                   .outputFrameRate = ntscFrameRate,
                   .medium = Medium::CompactDisc,
                   .fileExtension = QStringLiteral("mpg"),
                   .mpeg2 = true,
                   .audioSampleRateHz = 44100,
                   .videoBitRateKbps = 2375,
                   .videoMaxBitRateKbps = 2420,
                   .videoMinBitRateKbps = 1982,
                   .codec = svcdPreset(18)},
        OutputType{.number = OutputTypeNumber::NtscVcd,
                   .dialogChoice = QStringLiteral("NTSC VCD(352*240)"),
                   .shortName = QStringLiteral("ntsc-vcd"),
                   .width = 352,
                   .height = 240,
                   .framesPerSecond = 29,
                   .outputFrameRate = ntscFrameRate,
                   .medium = Medium::CompactDisc,
                   .fileExtension = QStringLiteral("mpg"),
                   .mpeg2 = false,
                   .audioSampleRateHz = 44100,
                   .videoBitRateKbps = 1150,
                   .videoMaxBitRateKbps = 1151,
                   .videoConstantRate = true,
                   .codec = vcdPreset(18)},
        OutputType{.number = OutputTypeNumber::PalDvd,
                   .dialogChoice = QStringLiteral("PAL DVD(720*576)"),
                   .shortName = QStringLiteral("pal-dvd"),
                   .width = 720,
                   .height = 576,
                   .framesPerSecond = 25,
                   .outputFrameRate = palFrameRate,
                   .medium = Medium::Dvd,
                   .fileExtension = QStringLiteral("mpg"),
                   .mpeg2 = true,
                   .audioSampleRateHz = 48000,
                   .videoBitRateSource = DvdChoices,
                   .codec = dvdPreset(15, false)},
        OutputType{.number = OutputTypeNumber::PalSvcd,
                   .dialogChoice = QStringLiteral("PAL SVCD(480*576)"),
                   .shortName = QStringLiteral("pal-svcd"),
                   .width = 480,
                   .height = 576,
                   .framesPerSecond = 25,
                   .outputFrameRate = palFrameRate,
                   .medium = Medium::CompactDisc,
                   .fileExtension = QStringLiteral("mpg"),
                   .mpeg2 = true,
                   .audioSampleRateHz = 44100,
                   .videoBitRateKbps = 2375,
                   .videoMaxBitRateKbps = 2420,
                   .videoMinBitRateKbps = 1982,
                   .codec = svcdPreset(15)},
        OutputType{.number = OutputTypeNumber::PalVcd,
                   .dialogChoice = QStringLiteral("PAL VCD(352*288)"),
                   .shortName = QStringLiteral("pal-vcd"),
                   .width = 352,
                   .height = 288,
                   .framesPerSecond = 25,
                   .outputFrameRate = palFrameRate,
                   .medium = Medium::CompactDisc,
                   .fileExtension = QStringLiteral("mpg"),
                   .mpeg2 = false,
                   .audioSampleRateHz = 44100,
                   .videoBitRateKbps = 1150,
                   .videoMaxBitRateKbps = 1151,
                   .videoConstantRate = true,
                   .codec = vcdPreset(15)},
        // Moving pictures at 4.5 and held ones at 0.8 Mbit/s are typical at the quality chosen.
        OutputType{.number = OutputTypeNumber::Hd1080,
                   .dialogChoice = QStringLiteral("HD 1080p"),
                   .shortName = QStringLiteral("hd1080"),
                   .width = 1920,
                   .height = 1080,
                   .framesPerSecond = 30,
                   .outputFrameRate = 30.0,
                   .framesPerSecondChoices = {25, 30},
                   .medium = Medium::File,
                   .fileExtension = QStringLiteral("mp4"),
                   .squarePixels = true,
                   .captionScale = 1080 / captionReferenceHeight,
                   .allowsSeparateStreams = false,
                   .audioSampleRateHz = 48000,
                   .audioBitRateKbps = 192,
                   .videoBitRateSource = Quality,
                   .videoBitRateKbps = 4500,
                   .videoMaxBitRateKbps = 20000,
                   .videoMinBitRateKbps = 800,
                   .codec = hdPreset(25000)},
        OutputType{.number = OutputTypeNumber::Hd720,
                   .dialogChoice = QStringLiteral("HD 720p"),
                   .shortName = QStringLiteral("hd720"),
                   .width = 1280,
                   .height = 720,
                   .framesPerSecond = 30,
                   .outputFrameRate = 30.0,
                   .framesPerSecondChoices = {25, 30},
                   .medium = Medium::File,
                   .fileExtension = QStringLiteral("mp4"),
                   .squarePixels = true,
                   .captionScale = 720 / captionReferenceHeight,
                   .allowsSeparateStreams = false,
                   .audioSampleRateHz = 48000,
                   .audioBitRateKbps = 192,
                   .videoBitRateSource = Quality,
                   .videoBitRateKbps = 2400,
                   .videoMaxBitRateKbps = 10000,
                   .videoMinBitRateKbps = 400,
                   .codec = hdPreset(14000)},
    };
    return types;
}

// The pixel aspects (width over height) an MPEG-1 sequence header can carry, codes 1 to 14:
// the reciprocals of the standard's pel height-over-width list.
constexpr std::array<double, 14> mpeg1PixelAspects = {
    1.0,          1.0 / 0.6735, 1.0 / 0.7031, 1.0 / 0.7615, 1.0 / 0.8055,
    1.0 / 0.8437, 1.0 / 0.8935, 1.0 / 0.9157, 1.0 / 0.9815, 1.0 / 1.0255,
    1.0 / 1.0695, 1.0 / 1.0950, 1.0 / 1.1575, 1.0 / 1.2015,
};

} // namespace

encoder::DisplayAspect displayAspect(const OutputType& type, AspectRatio aspect)
{
    if (type.squarePixels)
        return {0, 0};
    switch (aspect) {
    case AspectRatio::SquarePixels:
        return {0, 0};
    case AspectRatio::Wide16x9:
        return {16, 9};
    case AspectRatio::Cinema221x100:
        return {221, 100};
    case AspectRatio::Standard4x3:
        break;
    }
    return {4, 3};
}

double pixelAspect(const OutputType& type, AspectRatio aspect)
{
    const encoder::DisplayAspect carried = displayAspect(type, aspect);
    if (carried.height == 0 || type.width <= 0 || type.height <= 0)
        return 1.0;
    const double display = double(carried.width) / carried.height;
    const double wanted = display * type.height / type.width;
    if (type.mpeg2)
        return wanted;
    double nearest = 1.0;
    for (const double entry : mpeg1PixelAspects) {
        if (std::abs(entry - wanted) < std::abs(nearest - wanted))
            nearest = entry;
    }
    return nearest;
}

int framesPerSecondFor(const OutputType& type, const ConversionOptions& options)
{
    if (type.framesPerSecondChoices.contains(options.framesPerSecond))
        return options.framesPerSecond;
    return type.framesPerSecond;
}

double outputFrameRateFor(const OutputType& type, const ConversionOptions& options)
{
    if (type.framesPerSecondChoices.contains(options.framesPerSecond))
        return double(options.framesPerSecond);
    return type.outputFrameRate;
}

std::span<const OutputType> outputTypes()
{
    return table();
}

const OutputType* findOutputType(int number)
{
    for (const OutputType& type : table()) {
        if (static_cast<int>(type.number) == number)
            return &type;
    }
    return nullptr;
}

const OutputType* findOutputType(OutputTypeNumber number)
{
    for (const OutputType& type : table()) {
        if (type.number == number)
            return &type;
    }
    return nullptr;
}

const OutputType* findOutputType(const QString& nameOrNumber)
{
    const QString wanted = nameOrNumber.trimmed();
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    if (isNumber)
        return findOutputType(number);
    for (const OutputType& type : table()) {
        if (type.shortName.compare(wanted, Qt::CaseInsensitive) == 0)
            return &type;
    }
    return nullptr;
}

} // namespace lumetta

namespace lumetta {

QString outputTypeNames()
{
    QStringList names;
    for (const OutputType& type : table())
        names.append(
            QStringLiteral("%1 %2").arg(static_cast<int>(type.number)).arg(type.shortName));
    return names.join(QStringLiteral(", "));
}

} // namespace lumetta
