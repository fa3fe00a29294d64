/*
 * Turns a ConversionResult into the two texts the user reads, worded for the window or for the
 * command line. conversionReport first builds the outcome with windowOutcome or
 * commandLineOutcome. It then appends the lists of unreadable pictures, damaged pictures and
 * damaged music in that fixed order, skipping empty ones. In the window a failure stops after the
 * outcome. stopMessage supplies the text for a cancelled conversion in both forms.
 */
#include "convert/conversion_report.h"

#include <QDir>
#include <QStringList>

namespace lumetta {

namespace {

// Pairs a reference to one of the result's lists with its heading. It borrows the list, so it must
// not outlive the result, which holds inside conversionReport.
struct ProblemList
{
    const QStringList& lines;
    QString title;
};

QString windowOutcome(const ConversionResult& result)
{
    if (result.outcome == ConversionOutcome::Failed) {
        QString reason = result.errorMessage.trimmed();
        // An empty or all-space encoder message is replaced so the sentence never ends in a bare
        // colon.
        if (reason.isEmpty())
            reason = QStringLiteral("the encoder gave no reason");
        return QStringLiteral("The conversion failed: %1").arg(reason);
    }
    // A stopped conversion says how much of the show its file holds, or that the earlier file
    // was kept.
    const bool stopped = result.outcome == ConversionOutcome::Cancelled;
    QString message = stopped ? stopMessage(result) : QStringLiteral("Conversion completed.");
    // Where the output went, in full: the name typed may have been a relative one.
    if (!result.videoFile.isEmpty() && !(stopped && result.keptEarlierFiles)) {
        QStringList written{QDir::toNativeSeparators(result.videoFile)};
        if (!result.audioFile.isEmpty() && result.audioFile != result.videoFile)
            written.append(QDir::toNativeSeparators(result.audioFile));
        message += QStringLiteral("\n\nWritten: ") + written.join(QStringLiteral("\n"));
    }
    return message;
}

QString commandLineOutcome(const ConversionResult& result)
{
    switch (result.outcome) {
    case ConversionOutcome::Completed:
        // When video and audio went to one file, one path is named; otherwise both are.
        if (result.videoFile == result.audioFile)
            return QStringLiteral("Conversion completed.\nWrote %1\n").arg(result.videoFile);
        return QStringLiteral("Conversion completed.\nWrote %1 and %2\n")
            .arg(result.videoFile, result.audioFile);
    case ConversionOutcome::Cancelled:
        return stopMessage(result) + QLatin1Char('\n');
    case ConversionOutcome::Failed:
        break;
    }
    // The Failed case breaks out of the switch so that this line covers it. Unlike the window
    // form, an empty message is printed as it is.
    return QStringLiteral("Conversion failed: %1\n").arg(result.errorMessage);
}

} // namespace

ConversionReport conversionReport(const ConversionResult& result, ReportForm form)
{
    const bool window = form == ReportForm::Window;
    ConversionReport report;
    report.outcome = window ? windowOutcome(result) : commandLineOutcome(result);
    // In the window a failure shows only its reason. On the command line the problem lists still
    // follow it.
    if (window && result.outcome == ConversionOutcome::Failed)
        return report;

    const ProblemList lists[] = {
        {result.unreadablePictures,
         window ? QStringLiteral("These pictures could not be read and are black in the video")
                : QStringLiteral("These pictures could not be read and show as black")},
        {result.damagedPictures,
         QStringLiteral("These pictures are damaged and show only as far as they could be "
                        "decoded")},
        {result.damagedMusic,
         QStringLiteral("These music files are damaged and play only in part")},
    };
    for (const ProblemList& list : lists) {
        if (list.lines.isEmpty())
            continue;
        if (window) {
            // Window form: each list starts after a blank line with its title and a colon, and its
            // lines are joined without a final newline, like the outcome.
            report.problems +=
                QStringLiteral("\n\n%1:\n").arg(list.title) + list.lines.join(QLatin1Char('\n'));
        } else {
            // Command-line form: each line is indented two spaces and ends in "\n", so the whole
            // text can go to standard error as it is.
            report.problems += list.title + QStringLiteral(":\n");
            for (const QString& line : list.lines)
                report.problems += QStringLiteral("  %1\n").arg(line);
        }
    }
    return report;
}

} // namespace lumetta
