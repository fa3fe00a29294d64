/*
 * Checks `conversionReport`, which turns a `ConversionResult` into an outcome text and a problems
 * text in two forms: the window's and the command line's. One table covers completion with one or
 * two files, a stop, a stop that kept earlier files, and a failure without a reason. A second test
 * shows how unreadable pictures and damaged music are listed in each form, and that a failure's
 * window report leaves them out.
 */
#include <gtest/gtest.h>

#include "convert/conversion_report.h"

namespace lumetta {
namespace {

// Builds a result naming a separate video and audio file, for a 300-second show of which 42
// seconds were written.
ConversionResult resultOf(ConversionOutcome outcome)
{
    ConversionResult result;
    result.outcome = outcome;
    result.videoFile = QStringLiteral("/shows/trip.m2v");
    result.audioFile = QStringLiteral("/shows/trip.ac3");
    // 300 s is shown as the show's length 0:05:00, and 42 s as the written 0:42.
    result.showSeconds = 300;
    result.writtenSeconds = 42;
    return result;
}

// The window and the command line tell the same end in their own words.
TEST(ConversionReportTest, EachFormTellsTheOutcomeInItsWords)
{
    // A stop that kept the earlier files gets a sentence naming those files instead of a
    // "Written:" list.
    ConversionResult kept = resultOf(ConversionOutcome::Cancelled);
    kept.keptEarlierFiles = true;
    ConversionResult silent = resultOf(ConversionOutcome::Failed);
    // A whitespace-only reason counts as none in the window ("the encoder gave no reason"). The
    // command line prints it as it stands.
    silent.errorMessage = QStringLiteral("  ");
    ConversionResult oneFile = resultOf(ConversionOutcome::Completed);
    // When the video and audio paths are equal, each form names the file once.
    oneFile.audioFile = oneFile.videoFile;
    struct Case
    {
        const char* name;
        ConversionResult result;
        QString window;
        QString commandLine;
    };
    const Case cases[] = {
        {"two files", resultOf(ConversionOutcome::Completed),
         QStringLiteral("Conversion completed.\n\nWritten: /shows/trip.m2v\n/shows/trip.ac3"),
         QStringLiteral("Conversion completed.\nWrote /shows/trip.m2v and /shows/trip.ac3\n")},
        {"one file", oneFile, QStringLiteral("Conversion completed.\n\nWritten: /shows/trip.m2v"),
         QStringLiteral("Conversion completed.\nWrote /shows/trip.m2v\n")},
        {"stopped", resultOf(ConversionOutcome::Cancelled),
         QStringLiteral("Conversion stopped: the files hold the first 0:42 of 0:05:00.\n\n"
                        "Written: /shows/trip.m2v\n/shows/trip.ac3"),
         QStringLiteral("Conversion stopped: the files hold the first 0:42 of 0:05:00.\n")},
        // The files named are the earlier ones, which the stop did not write.
        {"stopped, earlier files kept", kept,
         QStringLiteral("Conversion stopped after the first 0:42 of 0:05:00; the earlier files "
                        "/shows/trip.m2v and /shows/trip.ac3 were kept as it was."),
         QStringLiteral("Conversion stopped after the first 0:42 of 0:05:00; the earlier files "
                        "/shows/trip.m2v and /shows/trip.ac3 were kept as it was.\n")},
        {"failed without a reason", silent,
         QStringLiteral("The conversion failed: the encoder gave no reason"),
         QStringLiteral("Conversion failed:   \n")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conversionReport(c.result, ReportForm::Window).outcome, c.window) << c.name;
        EXPECT_EQ(conversionReport(c.result, ReportForm::CommandLine).outcome, c.commandLine)
            << c.name;
        // None of these results carry unreadable pictures or damaged music, so the window's
        // problems text must be empty.
        EXPECT_TRUE(conversionReport(c.result, ReportForm::Window).problems.isEmpty()) << c.name;
    }
}

TEST(ConversionReportTest, ListsThePicturesAndMusicThatWentWrong)
{
    ConversionResult result = resultOf(ConversionOutcome::Completed);
    // The window puts each list after a blank line, with one item per line. The command line
    // indents each item by two spaces and ends every line with a newline.
    result.unreadablePictures = {QStringLiteral("/a.jpg: gone"), QStringLiteral("/b.jpg: gone")};
    result.damagedMusic = {QStringLiteral("/m.mp3: cut short")};
    EXPECT_EQ(conversionReport(result, ReportForm::Window).problems,
              QStringLiteral("\n\nThese pictures could not be read and are black in the video:\n"
                             "/a.jpg: gone\n/b.jpg: gone"
                             "\n\nThese music files are damaged and play only in part:\n"
                             "/m.mp3: cut short"));
    EXPECT_EQ(conversionReport(result, ReportForm::CommandLine).problems,
              QStringLiteral("These pictures could not be read and show as black:\n"
                             "  /a.jpg: gone\n  /b.jpg: gone\n"
                             "These music files are damaged and play only in part:\n"
                             "  /m.mp3: cut short\n"));
    // A failure in the window names only its reason; the command line lists them all the same.
    result.outcome = ConversionOutcome::Failed;
    EXPECT_TRUE(conversionReport(result, ReportForm::Window).problems.isEmpty());
    EXPECT_FALSE(conversionReport(result, ReportForm::CommandLine).problems.isEmpty());
}

} // namespace
} // namespace lumetta
