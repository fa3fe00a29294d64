#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "base/result.h"
#include "media/resampler.h"

namespace lumetta {

// The output types by the numbers the table in output_types.h uses. The six disc types keep the
// numbers the settings store ("otype") knows; the HD files for sharing follow them.
enum class OutputTypeNumber
{
    NtscDvd = 1,
    NtscSvcd = 2,
    NtscVcd = 3,
    PalDvd = 4,
    PalSvcd = 5,
    PalVcd = 6,
    Hd1080 = 7,
    Hd720 = 8,
};

// The MPEG aspect ratio codes the conversion dialog offers, in the order of its list.
enum class AspectRatio
{
    SquarePixels = 1,
    Standard4x3 = 2,
    Wide16x9 = 3,
    Cinema221x100 = 4,
};

// The choices confirmed in the conversion dialog (or given to lumetta-cli convert), as one
// value. The conversion reads them; the encoder set-up turns them into encoder settings.
struct ConversionOptions
{
    OutputTypeNumber outputType = OutputTypeNumber::NtscVcd;
    QString outputFileName;       // ends in ".mpg" or ".mpeg" (disc types) or ".mp4" (HD types)
    int framesPerSecond = 30;     // types that offer a choice of rate (HD): 25 or 30
    bool separateStreams = false; // write a .m2v video and an audio file (.ac3 or .mp2) instead
    int dvdBitrate = 6000;        // kbit/s, DVD types only
    int dvdMinBitrate = 2500;     // kbit/s
    int dvdMaxBitrate = 8000;     // kbit/s
    AspectRatio aspectRatio = AspectRatio::Standard4x3;
    // None: no resampling, the pictures are cut or extended to their places.
    std::optional<ResampleFilter> resampleFilter = ResampleFilter::Hermite;
    bool fadePrevious = true;   // transitions start from the previous picture, not from black
    bool stopMusicAtEnd = true; // the video and the music end with the last picture's hold
};

// The ranges the DVD bit rates must keep, with the steps the dialog moves them in.
struct BitrateRange
{
    int lowestKbps = 0;
    int highestKbps = 0;
    int stepKbps = 0;
};
inline constexpr BitrateRange dvdBitrateRange{3000, 6000, 1000};
inline constexpr BitrateRange dvdMinBitrateRange{0, 3000, 500};
inline constexpr BitrateRange dvdMaxBitrateRange{6000, 8000, 1000};

bool isDvd(OutputTypeNumber type);

// The aspect choices in code order from 1: "1:1 square pixels (VGA)" ... "2.21:1 cinema format".
const QStringList& aspectRatioChoices();
// The choice of `aspect`.
QString aspectRatioChoice(AspectRatio aspect);
// The code of the choice `text` names, case ignored; none for any other text.
std::optional<AspectRatio> aspectRatioFromChoice(const QString& text);

// The filter choices: the ten filter names and an empty eleventh choice (no resampling).
const QStringList& resampleFilterChoices();
// The filter whose name `text` is (case counts); none for the empty choice or any other text.
std::optional<ResampleFilter> resampleFilterFromChoice(const QString& text);

// The messages the output name can be refused with.
QString outputNameMissingMessage();
QString outputNameTooShortMessage();
QString outputNameExtensionMessage();
QString outputNameMp4ExtensionMessage();

// The one check of a conversion's options, made when a conversion is set up (the dialog's OK,
// lumetta-cli convert, the conversion itself). The output name is trimmed of spaces at both
// ends; an empty one is refused with outputNameMissingMessage(), a shorter one than 4 characters
// with outputNameTooShortMessage(). It must be at least 4 characters long and end in ".mpg" or
// ".mpeg" (any case) for a disc type, in ".mp4" for an HD type; the DVD bit rates must lie in their
// ranges; a DVD type carries only 4:3 or 16:9; a type with a choice of rates takes only one it
// offers. Returns the options with the trimmed name, or the message for the first problem found.
Result<ConversionOptions> validateConversionOptions(ConversionOptions options);

// Where an output name given in the window lands: a relative name is taken relative to the
// project's folder (never the program's working folder), an absolute one is kept; "." and ".."
// parts are resolved. `projectFileName` is the project's file; one that is not an absolute path
// (an untitled show never saved) stands for the user's home folder.
QString outputPathBesideProject(const QString& outputName, const QString& projectFileName);

} // namespace lumetta
