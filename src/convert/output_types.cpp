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
    preset.highestLambdaQuantiser = 300;
    preset.highestVideoBitRateKbps = 9800;
    preset.muxerName = QStringLiteral("dvd");
    preset.muxRateBitsPerSecond = 10080000;
    preset.packetSizeBytes = 2048;
    return preset;
}

// HD files for sharing: H.264 High profile with a quality-based rate, B frames, a key frame at
// least every 2 seconds, capped by the video buffer of the level the size needs (4.0 for 1080p,
// 3.1 for 720p) so that televisions and phones keep up; AAC audio; MP4 with its index first, so
// that a web page can play it while it loads. Intra frames follow the 2-second rhythm only: an
// intra frame at each picture's start would repeat the held picture before it.
encoder::CodecPreset hdPreset(std::int64_t vbvBufferKbits)
{
    encoder::CodecPreset preset;
    preset.gopSize = 0;
    preset.keyFrameIntervalSeconds = 2.0;
    preset.maxBFrames = 3;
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
constexpr int captionReferenceHeight = 480;

OutputType makeHdType(int number, const char* dialogChoice, const char* shortName, int width,
                      int height, std::int64_t movingKbps, std::int64_t heldKbps,
                      std::int64_t maxKbps, std::int64_t vbvBufferKbits)
{
    OutputType type;
    type.number = number;
    type.dialogChoice = QString::fromLatin1(dialogChoice);
    type.shortName = QString::fromLatin1(shortName);
    type.width = width;
    type.height = height;
    type.framesPerSecond = 30;
    type.outputFrameRate = 30.0;
    type.framesPerSecondChoices = {25, 30};
    type.onDisc = false;
    type.fileExtension = QStringLiteral("mp4");
    type.squarePixels = true;
    type.captionScale = double(height) / captionReferenceHeight;
    type.mpeg2 = false;
    type.allowsSeparateStreams = false;
    type.audioSampleRateHz = 48000;
    type.audioBitRateKbps = 192;
    type.videoBitRateSource = VideoBitRateSource::Quality;
    type.videoBitRateKbps = movingKbps;
    type.videoMinBitRateKbps = heldKbps;
    type.videoMaxBitRateKbps = maxKbps;
    type.codec = hdPreset(vbvBufferKbits);
    return type;
}

OutputType makeType(int number, const char* dialogChoice, const char* shortName, int width,
                    int height, bool ntsc, bool mpeg2, int sampleRateHz,
                    VideoBitRateSource bitRateSource, std::int64_t rateKbps, std::int64_t maxKbps,
                    std::int64_t minKbps, bool constantRate, encoder::CodecPreset preset)
{
    OutputType type;
    type.number = number;
    type.dialogChoice = QString::fromLatin1(dialogChoice);
    type.shortName = QString::fromLatin1(shortName);
    type.width = width;
    type.height = height;
    type.framesPerSecond = ntsc ? 29 : 25;
    type.outputFrameRate = ntsc ? ntscFrameRate : palFrameRate;
    type.mpeg2 = mpeg2;
    type.allowsSeparateStreams = bitRateSource == VideoBitRateSource::DvdChoices;
    type.audioSampleRateHz = sampleRateHz;
    type.videoBitRateSource = bitRateSource;
    type.videoBitRateKbps = rateKbps;
    type.videoMaxBitRateKbps = maxKbps;
    type.videoMinBitRateKbps = minKbps;
    type.videoConstantRate = constantRate;
    type.fileExtension = QStringLiteral("mpg");
    type.codec = std::move(preset);
    return type;
}

const std::array<OutputType, 8>& table()
{
    using enum VideoBitRateSource;
    static const std::array<OutputType, 8> types = {
        makeType(1, "NTSC DVD(720*480)", "ntsc-dvd", 720, 480, true, true, 48000, DvdChoices, 0, 0,
                 0, false, dvdPreset(18, true)),
        makeType(2, "NTSC SVCD(480*480)", "ntsc-svcd", 480, 480, true, true, 44100, Fixed, 2375,
                 2420, 1982, false, svcdPreset(18)),
        makeType(3, "NTSC VCD(352*240)", "ntsc-vcd", 352, 240, true, false, 44100, Fixed, 1150,
                 1151, 0, true, vcdPreset(18)),
        makeType(4, "PAL DVD(720*576)", "pal-dvd", 720, 576, false, true, 48000, DvdChoices, 0, 0,
                 0, false, dvdPreset(15, false)),
        makeType(5, "PAL SVCD(480*576)", "pal-svcd", 480, 576, false, true, 44100, Fixed, 2375,
                 2420, 1982, false, svcdPreset(15)),
        makeType(6, "PAL VCD(352*288)", "pal-vcd", 352, 288, false, false, 44100, Fixed, 1150, 1151,
                 0, true, vcdPreset(15)),
        makeHdType(7, "HD 1080p", "hd1080", 1920, 1080, 4500, 800, 20000, 25000),
        makeHdType(8, "HD 720p", "hd720", 1280, 720, 2400, 400, 10000, 14000),
    };
    return types;
}

// The display aspect of an aspect choice; 0 for square pixels.
double displayAspectOf(int aspectCode)
{
    switch (aspectCode) {
    case 1:
        return 0.0;
    case 3:
        return 16.0 / 9.0;
    case 4:
        return 2.21;
    default:
        return 4.0 / 3.0;
    }
}

// The pixel aspects (width over height) an MPEG-1 sequence header can carry, codes 1 to 14:
// the reciprocals of the standard's pel height-over-width list.
constexpr std::array<double, 14> mpeg1PixelAspects = {
    1.0,          1.0 / 0.6735, 1.0 / 0.7031, 1.0 / 0.7615, 1.0 / 0.8055,
    1.0 / 0.8437, 1.0 / 0.8935, 1.0 / 0.9157, 1.0 / 0.9815, 1.0 / 1.0255,
    1.0 / 1.0695, 1.0 / 1.0950, 1.0 / 1.1575, 1.0 / 1.2015,
};

} // namespace

double pixelAspect(const OutputType& type, int aspectCode)
{
    const double display = displayAspectOf(aspectCode);
    if (type.squarePixels || display == 0.0 || type.width <= 0 || type.height <= 0)
        return 1.0;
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
        if (type.number == number)
            return &type;
    }
    return nullptr;
}

const OutputType* findOutputType(OutputTypeNumber number)
{
    return findOutputType(static_cast<int>(number));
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
        names.append(QStringLiteral("%1 %2").arg(type.number).arg(type.shortName));
    return names.join(QStringLiteral(", "));
}

} // namespace lumetta
