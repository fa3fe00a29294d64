/*
 * Runs `validateConversionOptions` over a table of option sets and checks each verdict. Each row
 * fills a `ConversionOptions`. An accepted row must come back with the trimmed file name and its
 * choices unchanged. A refused row must give a message that begins with the row's text. Two
 * exact-message checks follow the table, then a test of how the dialog's aspect and
 * resample-filter texts map to their codes.
 */
#include <gtest/gtest.h>

#include "convert/conversion_options.h"

namespace lumetta {
namespace {

// Compared whole at the end, so a change in any word of the short-name message fails the test.
const QString nameTooShort = QStringLiteral("Output file name error.");
// The whole extension message is compared only at the end. Table rows give just its opening words,
// so either can change independently.
const QString noMpegExtension = QStringLiteral(
    "You have to type the .mpeg extension after the file name that you want to save after the "
    "conversion. Such as abc.mpg or abc.mpeg");

// The defaults make an accepted NTSC VCD case. Aggregate initialisation lets a row override only
// its leading fields, so `{"defaults"}` alone must be accepted as "show.mpg".
struct OptionsCase
{
    const char* what;
    OutputTypeNumber type = OutputTypeNumber::NtscVcd;
    const char* name = "show.mpg";
    AspectRatio aspect = AspectRatio::Standard4x3;
    // Bit rates are in kbit/s. The refusals show the DVD ranges: bit rate 3000 to 6000, minimum 0
    // to 3000, maximum from 6000. The defaults sit inside all three.
    int bitrate = 6000;
    int minimum = 2500;
    int maximum = 8000;
    bool separateStreams = false;
    // "" when accepted; else the start of the refusal.
    const char* refusal = "";
    // For accepted cases: the name the options carry afterwards.
    const char* acceptedName = "show.mpg";
    // Only matters for HD types. "HD 1080p" accepts 25 or 30, while a disc type accepts even 24
    // because its rate is fixed.
    int framesPerSecond = 30;
};

TEST(ConversionOptionsTest, AcceptsAndRefusesAsTheDialogDoes)
{
    const QString tooShort = nameTooShort;
    // Cases that pin down the rules. Length is counted after trimming: ".mpg" (4 characters)
    // passes, but "abc" and "  .mp  " do not. The extension is compared case-insensitively and
    // must be .mpg/.mpeg for disc types and .mp4 for HD. The name is checked before bit rates,
    // aspect or type, so "x" with bit rate 9999 fails on the name. Type 9 is out of 1 to 8. The HD
    // rate row sets `acceptedName` to "" only to reach `framesPerSecond`.
    const OptionsCase cases[] = {
        {"defaults"},
        {"spaces around an upper-case extension", OutputTypeNumber::NtscVcd, "  show.MPEG  ",
         AspectRatio::Standard4x3, 6000, 2500, 8000, false, "", "show.MPEG"},
        {".mpeg in mixed case with a folder", OutputTypeNumber::PalSvcd, "/tmp/a b/Trip.MpEg",
         AspectRatio::Wide16x9, 6000, 2500, 8000, false, "", "/tmp/a b/Trip.MpEg"},
        {"four characters are enough", OutputTypeNumber::NtscVcd, ".mpg", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "", ".mpg"},
        {"too short", OutputTypeNumber::NtscVcd, "abc", AspectRatio::Standard4x3, 6000, 2500, 8000,
         false, "Output file name error."},
        {"too short once trimmed", OutputTypeNumber::NtscVcd, "  .mp  ", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "Output file name error."},
        {"a longer extension", OutputTypeNumber::NtscVcd, "show.mpg2", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "You have to type the .mpeg extension"},
        {"another kind of file", OutputTypeNumber::NtscVcd, "show.avi", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "You have to type the .mpeg extension"},
        {"a name is checked before anything else", OutputTypeNumber::NtscDvd, "x",
         AspectRatio::SquarePixels, 9999, 2500, 8000, false, "Output file name error."},
        {"lowest DVD bit rates", OutputTypeNumber::PalDvd, "show.mpg", AspectRatio::Standard4x3,
         3000, 0, 6000},
        {"highest DVD bit rates", OutputTypeNumber::NtscDvd, "show.mpg", AspectRatio::Wide16x9,
         6000, 3000, 8000},
        {"bit rate too high", OutputTypeNumber::NtscDvd, "show.mpg", AspectRatio::Standard4x3, 6001,
         2500, 8000, false, "The DVD bit rate 6001 kbit/s is outside its range, 3000 to 6000"},
        {"bit rate too low", OutputTypeNumber::NtscDvd, "show.mpg", AspectRatio::Standard4x3, 2999,
         2500, 8000, false, "The DVD bit rate 2999 kbit/s"},
        {"minimum below 0", OutputTypeNumber::NtscDvd, "show.mpg", AspectRatio::Standard4x3, 6000,
         -1, 8000, false, "The DVD minimum bit rate -1 kbit/s is outside its range, 0 to 3000"},
        {"minimum too high", OutputTypeNumber::NtscDvd, "show.mpg", AspectRatio::Standard4x3, 6000,
         3500, 8000, false, "The DVD minimum bit rate 3500"},
        {"maximum too low", OutputTypeNumber::PalDvd, "show.mpg", AspectRatio::Standard4x3, 6000,
         2500, 5000, false, "The DVD maximum bit rate 5000 kbit/s is outside its range, 6000 to"},
        {"separate streams on a DVD", OutputTypeNumber::PalDvd, "show.mpeg",
         AspectRatio::Standard4x3, 6000, 2500, 8000, true, "", "show.mpeg"},
        // The dialog keeps a checked separate-stream box when another type is chosen.
        {"separate streams kept for an SVCD", OutputTypeNumber::NtscSvcd, "show.mpg",
         AspectRatio::Standard4x3, 6000, 2500, 8000, true},
        {"square pixels on a DVD", OutputTypeNumber::NtscDvd, "show.mpg", AspectRatio::SquarePixels,
         6000, 2500, 8000, false,
         "A DVD can carry only the aspect ratios 4:3 and 16:9, not \"1:1 square pixels (VGA)\"."},
        {"cinema format on a DVD", OutputTypeNumber::PalDvd, "show.mpg", AspectRatio::Cinema221x100,
         6000, 2500, 8000, false,
         "A DVD can carry only the aspect ratios 4:3 and 16:9, not \"2.21:1 cinema format\"."},
        {"16:9 on a DVD", OutputTypeNumber::PalDvd, "show.mpg", AspectRatio::Wide16x9},
        {"square pixels on a VCD", OutputTypeNumber::PalVcd, "show.mpg", AspectRatio::SquarePixels},
        {"cinema format on an SVCD", OutputTypeNumber::NtscSvcd, "show.mpg",
         AspectRatio::Cinema221x100},
        {"no such type", static_cast<OutputTypeNumber>(9), "show.mpg", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "The output type 9 is not one of 1 to 8."},
        {"an HD file is an .mp4", OutputTypeNumber::Hd1080, " show.MP4 ", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "", "show.MP4"},
        {"an HD file at 25 frames per second with any aspect choice", OutputTypeNumber::Hd720,
         "show.mp4", AspectRatio::SquarePixels, 6000, 2500, 8000, false, "", "show.mp4", 25},
        {"an HD file is no .mpg", OutputTypeNumber::Hd720, "show.mpg", AspectRatio::Standard4x3,
         6000, 2500, 8000, false,
         "You have to type the .mp4 extension after the file name that you want to save after "
         "the conversion. Such as abc.mp4"},
        {"a disc file is no .mp4", OutputTypeNumber::NtscDvd, "show.mp4", AspectRatio::Standard4x3,
         6000, 2500, 8000, false, "You have to type the .mpeg extension"},
        {"an HD rate it does not offer", OutputTypeNumber::Hd1080, "show.mp4",
         AspectRatio::Standard4x3, 6000, 2500, 8000, false,
         "\"HD 1080p\" is made at 25 or 30 frames per second, not 24.", "", 24},
        {"a disc type's rate is fixed whatever is chosen", OutputTypeNumber::PalDvd, "show.mpg",
         AspectRatio::Standard4x3, 6000, 2500, 8000, false, "", "show.mpg", 24},
    };
    for (const OptionsCase& c : cases) {
        // Labels any failing assertion with the row's description, since all rows share one test.
        SCOPED_TRACE(c.what);
        ConversionOptions options;
        options.outputType = c.type;
        options.outputFileName = QString::fromUtf8(c.name);
        options.aspectRatio = c.aspect;
        options.dvdBitrate = c.bitrate;
        options.dvdMinBitrate = c.minimum;
        options.dvdMaxBitrate = c.maximum;
        options.separateStreams = c.separateStreams;
        options.framesPerSecond = c.framesPerSecond;
        const Result<ConversionOptions> checked = validateConversionOptions(options);
        // A row whose refusal starts with the terminating zero is an acceptance row.
        if (*c.refusal == '\0') {
            ASSERT_TRUE(checked.ok()) << checked.errorMessage().toStdString();
            // Trimming removes surrounding spaces but keeps the case, so "  show.MPEG  " becomes
            // "show.MPEG".
            EXPECT_EQ(checked->outputFileName, QString::fromUtf8(c.acceptedName));
            EXPECT_EQ(checked->separateStreams, c.separateStreams);
            // The aspect passes through unchanged even where it has no effect, such as square
            // pixels on a VCD or on an HD file.
            EXPECT_EQ(checked->aspectRatio, c.aspect);
        } else {
            ASSERT_FALSE(checked.ok());
            // Rows give only a prefix, so numbers and names at the end of a message are checked
            // only as far as the row spells them out.
            EXPECT_TRUE(checked.errorMessage().startsWith(QString::fromUtf8(c.refusal)))
                << checked.errorMessage().toStdString();
        }
    }
    // The two name messages are the dialog's, word for word.
    ConversionOptions shortName;
    // Every other field keeps its default. Only the name can cause the refusal here.
    shortName.outputFileName = QStringLiteral("abc");
    EXPECT_EQ(validateConversionOptions(shortName).errorMessage(), tooShort);
    ConversionOptions wrongExtension;
    wrongExtension.outputFileName = QStringLiteral("show.mpg2");
    EXPECT_EQ(validateConversionOptions(wrongExtension).errorMessage(), noMpegExtension);
}

// Aspect choices match the full dialog text regardless of case, so "16:9 WIDE SCREEN TELEVISION"
// maps to `Wide16x9`. A shortened "16:9" and an empty string map to nothing.
TEST(ConversionOptionsTest, DialogTextsGiveTheirCodes)
{
    EXPECT_EQ(aspectRatioFromChoice(QStringLiteral("1:1 square pixels (VGA)")),
              AspectRatio::SquarePixels);
    EXPECT_EQ(aspectRatioFromChoice(QStringLiteral("16:9 WIDE SCREEN TELEVISION")),
              AspectRatio::Wide16x9);
    EXPECT_EQ(aspectRatioFromChoice(QStringLiteral("2.21:1 cinema format")),
              AspectRatio::Cinema221x100);
    EXPECT_EQ(aspectRatioFromChoice(QStringLiteral("16:9")), std::nullopt);
    EXPECT_EQ(aspectRatioFromChoice(QString()), std::nullopt);

    // Filters compare exactly; the empty eleventh choice and any other text name none.
    EXPECT_EQ(resampleFilterFromChoice(QStringLiteral("rfNone")), ResampleFilter::None);
    EXPECT_EQ(resampleFilterFromChoice(QStringLiteral("rfFastLinear")), ResampleFilter::FastLinear);
    EXPECT_EQ(resampleFilterFromChoice(QString()), std::nullopt);
    // Filter names are case-sensitive: the upper-case "RFHERMITE" is not a filter.
    EXPECT_EQ(resampleFilterFromChoice(QStringLiteral("RFHERMITE")), std::nullopt);
    // A leading space is not trimmed, so " rfBell" names no filter.
    EXPECT_EQ(resampleFilterFromChoice(QStringLiteral(" rfBell")), std::nullopt);
}

} // namespace
} // namespace lumetta
