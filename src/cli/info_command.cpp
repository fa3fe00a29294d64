// lumetta-cli info SHOW.psp: the project as a user wants to check it before a conversion.

#include <QColor>
#include <QFileInfo>
#include <QTextStream>

#include "commands.h"
#include "media/picture_decoder.h"
#include "project/caption_record.h"
#include "project/project.h"
#include "project/project_file.h"
#include "transitions/effects.h"

extern "C" {
#include <libavutil/log.h>
}

namespace lumetta::cli {

namespace {

// The info command reads one project and prints what a conversion would use: each picture with its
// style, times, caption, motion and any decoding trouble, then the first frame, the soundtrack
// rows with their play times and problems, the video and audio totals, and the problems gathered
// while loading. runInfo handles help and the argument count, silences FFmpeg logging, calls
// readProject and hands the result to printProject, which calls the small formatting helpers in
// display order. Exit codes are 0 for help or a printed project, 2 for a wrong argument count, and
// 1 only when readProject fails; damaged pictures and music are reported in the text and still
// exit 0.
void printUsage(QTextStream& out)
{
    out << "Usage: lumetta-cli info SHOW.psp\n"
           "\n"
           "Prints the pictures of a project with their styles, times, captions and sizes, the\n"
           "first frame, the music with its play times, the totals, and every problem met while\n"
           "reading the file, damaged pictures included. Exits with 1 only when the file itself\n"
           "cannot be read.\n";
}

QString styleText(int style)
{
    // Style 0 gets a fixed label without consulting styleName.
    if (style == 0)
        return QStringLiteral("0 (no transition)");
    const std::string_view name = transitions::styleName(style);
    // When styleName knows no name, only the number is printed, e.g. "7" instead of "7 (name)".
    if (name.empty())
        return QString::number(style);
    // A string_view need not end in a null character, so its length is passed to fromUtf8
    // explicitly.
    return QStringLiteral("%1 (%2)").arg(style).arg(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QString captionText(const QString& record)
{
    const Result<CaptionRecord> caption = parseCaptionRecord(record);
    // A record that does not parse is still listed, with the parser's message, so the picture line
    // is never dropped.
    if (!caption)
        return QStringLiteral("unreadable (%1)").arg(caption.errorMessage());
    // A parsed caption with empty text prints "none", whatever its font and colours.
    if (caption->text.isEmpty())
        return QStringLiteral("none");
    // Each stored colour value goes through colorOfWindowsValue and prints as upper-case
    // "#RRGGBB".
    const auto colour = [](std::uint32_t value) {
        return QColor(colorOfWindowsValue(value)).name(QColor::HexRgb).toUpper();
    };
    return QStringLiteral("\"%1\" (%2, %3 pt, colour %4, shadow %5 at %6,%7)")
        .arg(caption->text, caption->fontName)
        .arg(caption->fontSize)
        .arg(colour(caption->textColor), colour(caption->shadowColor))
        .arg(caption->shadowOffsetX)
        .arg(caption->shadowOffsetY);
}

// Decodes the picture the way a conversion would (small, where the format allows) and says
// what is wrong with it: "" when nothing is.
QString pictureTrouble(const QString& path)
{
    // The scaling function fits the upright size into 160x120 keeping the aspect ratio: 4000x3000
    // becomes 160x120, 3000x4000 becomes 90x120.
    const QSize box(160, 120);
    const Result<DecodedPicture> decoded = decodePicture(
        path, [box](QSize upright) { return upright.scaled(box, Qt::KeepAspectRatio); });
    // A failed decode reports the error with "(shows as black)"; a successful one returns its
    // damage text, which is empty for an intact picture.
    if (!decoded)
        return decoded.errorMessage() + QStringLiteral(" (shows as black)");
    return decoded->damage;
}

void printProject(QTextStream& out, const QString& fileName, const LoadedProject& loaded)
{
    const ProjectData& data = loaded.data;
    out << "Project: " << fileName << "\n\n";

    out << "Pictures: " << data.pictures.size() << "\n";
    // The list is numbered from 1 for the reader, while indexing stays 0-based.
    for (qsizetype i = 0; i < data.pictures.size(); ++i) {
        const PictureEntry& picture = data.pictures[i];
        out << "  " << i + 1 << ". " << picture.path << "\n"
            << "     " << picture.infoLabel << ", style " << styleText(picture.style)
            << ", transition " << picture.transitionSeconds << " s, interval "
            << picture.intervalSeconds << " s\n"
            << "     caption: " << captionText(picture.captionRecord) << "\n"
            << "     motion: "
            << (picture.motion ? motionDescription(*picture.motion) : QStringLiteral("none"))
            << "\n";
        // Every picture file is decoded here, so info reads all of them; a trouble line is printed
        // only when there is something to say.
        const QString trouble = pictureTrouble(picture.path);
        if (!trouble.isEmpty())
            out << "     " << trouble << "\n";
    }

    out << "\nFirst frame: "
        << (data.firstFrameFile.isEmpty() ? QStringLiteral("none") : data.firstFrameFile) << "\n";
    // The first frame is decoded only when the file exists; a missing one is shown by name alone
    // with no trouble line.
    if (!data.firstFrameFile.isEmpty() && QFileInfo::exists(data.firstFrameFile)) {
        const QString trouble = pictureTrouble(data.firstFrameFile);
        if (!trouble.isEmpty())
            out << "  " << trouble << "\n";
    }
    out << "\n";

    out << "Soundtrack: " << data.soundtrack.size() << "\n";
    for (qsizetype i = 0; i < data.soundtrack.size(); ++i) {
        const SoundtrackRow& row = data.soundtrack[i];
        // A row without a play time is labelled as counting 0 s rather than left blank.
        out << "  " << i + 1 << ". " << row.path << "  "
            << (row.playSeconds ? formatDuration(*row.playSeconds)
                                : QStringLiteral("no play time (counts 0 s)"))
            << "\n";
        // The readability check comes from soundtrackProblem, which returns an empty string for a
        // readable file.
        if (const QString problem = soundtrackProblem(row); !problem.isEmpty())
            out << "     " << problem << "\n";
    }

    out << "\nTotals: video " << formatDuration(totalVideoSeconds(data)) << ", audio "
        << formatDuration(totalAudioSeconds(data)) << "\n";
    // The hint about a silent music file is shown only when the show has no music rows at all.
    if (data.soundtrack.isEmpty())
        out << silentShowHint() << "\n";

    if (!loaded.problems.isEmpty()) {
        // The header carries the number of problems before they are listed one per line.
        out << "\nProblems met while reading (" << loaded.problems.size() << "):\n";
        for (const ProjectProblem& problem : loaded.problems)
            out << "  " << problem.toString() << "\n";
    }
}

} // namespace

int runInfo(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Help is checked before the argument count, so "info SHOW.psp --help" still prints usage to
    // stdout and returns 0.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printUsage(out);
        return 0;
    }
    // Anything other than exactly one argument prints usage to stderr and exits with 2.
    if (arguments.size() != 1) {
        printUsage(err);
        return 2;
    }
    // FFmpeg's own remarks about the music files (estimated durations ...) are no news here.
    av_log_set_level(AV_LOG_QUIET);

    const QString& fileName = arguments.first();
    const Result<LoadedProject> loaded = readProject(fileName);
    // This is the only path that exits with 1: the project file itself could not be read.
    if (!loaded) {
        err << "lumetta-cli info: " << loaded.errorMessage() << "\n";
        return 1;
    }
    printProject(out, fileName, *loaded);
    return 0;
}

} // namespace lumetta::cli
