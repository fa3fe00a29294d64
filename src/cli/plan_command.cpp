// lumetta-cli plan: what a show will take on its disc in each output type, before converting.

#include <cmath>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include "commands.h"
#include "convert/output_types.h"
#include "disc/size_plan.h"
#include "project/project.h"
#include "project/project_file.h"

namespace lumetta::cli {

// Parses the plan options, loads the project and prints a table of length, estimated size, disc
// and fit for every output type, or only for the one named by --type. The bitrate options and the
// type are checked before the project is read, so a bad value fails with a usage error without
// touching any file. Load problems go to stderr as warnings and are flushed before the table goes
// to stdout. estimateShowSizes is called once for the whole list and its results are matched to
// the types by index, so both lists must stay in the same order. Exit is 0 when every on-disc type
// fits and 1 when the project cannot be read or any on-disc type is too large.
int runPlan(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints, for every output type, the show's length, the estimated size of "
                       "its file and whether it fits its disc (a 4.7 GB DVD, an 80-minute CD; "
                       "the HD files go on no disc). Exits with 1 when the show does not fit."));
    parser.addPositionalArgument(QStringLiteral("SHOW.psp"), QStringLiteral("The project."));
    const QCommandLineOption typeOption(
        QStringLiteral("type"), QStringLiteral("Only this output type (1 to 8 or its name)."),
        QStringLiteral("TYPE"));
    const QCommandLineOption bitrateOption = dvdBitrateOption();
    const QCommandLineOption minOption = dvdMinBitrateOption();
    const QCommandLineOption keepMusicOption(
        QStringLiteral("keep-music"),
        QStringLiteral("The music plays to its end, the last picture staying on screen."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    parser.addOptions({typeOption, bitrateOption, minOption, keepMusicOption, helpOption});

    const CommandUsage usage{
        QStringLiteral("plan"),
        QStringLiteral("lumetta-cli plan SHOW.psp [--type TYPE] (see --help)")};
    const auto usageError = [&](const QString& message) {
        return printUsageError(err, usage, message);
    };
    // A set value means the command ends at once with that exit code; nullopt means parsing
    // succeeded and planning goes on.
    if (const std::optional<int> ended = parseCommandArguments(parser, arguments, usage, out, err))
        return *ended;
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("give exactly one project file"));

    ConversionOptions options;
    // Music is cut at the end of the pictures unless --keep-music is given, which changes both the
    // length and the size estimate.
    options.stopMusicAtEnd = !parser.isSet(keepMusicOption);
    bool ok = false;
    // The value is trimmed first, so " 5000 " is accepted; an empty or non-numeric value leaves ok
    // false and is rejected the same way as an out-of-range one.
    options.dvdBitrate = parser.value(bitrateOption).trimmed().toInt(&ok);
    if (!ok || options.dvdBitrate < 3000 || options.dvdBitrate > 6000)
        return usageError(
            QStringLiteral("--dvd-bitrate must be a number from 3000 to 6000, not \"%1\"")
                .arg(parser.value(bitrateOption)));
    // The same ok flag is reused; toInt sets it again for this value.
    options.dvdMinBitrate = parser.value(minOption).trimmed().toInt(&ok);
    if (!ok || options.dvdMinBitrate < 0 || options.dvdMinBitrate > 3000)
        return usageError(QStringLiteral("--dvd-min must be a number from 0 to 3000, not \"%1\"")
                              .arg(parser.value(minOption)));
    QList<const OutputType*> types;
    if (parser.isSet(typeOption)) {
        // According to the option's help text, the type may be given as a number from 1 to 8 or by
        // name; nullptr leads to an error that lists the valid names.
        const OutputType* type = findOutputType(parser.value(typeOption));
        if (type == nullptr)
            return usageError(QStringLiteral("unknown output type \"%1\" (%2)")
                                  .arg(parser.value(typeOption), outputTypeNames()));
        types.append(type);
    } else {
        for (const OutputType& type : outputTypes())
            types.append(&type);
    }

    const QString projectFile = parser.positionalArguments().front();
    Result<LoadedProject> loaded = readProject(projectFile);
    if (!loaded) {
        err << "lumetta-cli plan: " << loaded.errorMessage() << "\n";
        return 1;
    }
    for (const ProjectProblem& problem : loaded->problems)
        err << "warning: " << projectFile << ": " << problem.toString() << "\n";
    // The warnings on stderr are flushed so that they appear before the table when both streams go
    // to the same terminal.
    err.flush();

    out << QFileInfo(projectFile).fileName() << ": " << loaded->data.pictures.size()
        << " pictures\n";
    // A negative field width left-aligns and a positive one right-aligns, so "Type" is padded to
    // 20 characters on its right and "Length" to 10 on its left.
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("Type"), -20)
               .arg(QStringLiteral("Length"), 10)
               .arg(QStringLiteral("Estimated size"), 15)
               .arg(QStringLiteral("Disc"), -14)
               .arg(QStringLiteral("Fits"));
    // Only on-disc types that are too large clear this flag; types shown with "-" never affect the
    // exit code.
    bool allFit = true;
    // The pictures are read once for all the types.
    const QList<disc::SizeEstimate> estimates =
        disc::estimateShowSizes(loaded->data, types, options);
    for (qsizetype i = 0; i < types.size(); ++i) {
        const OutputType* type = types.at(i);
        // The length is computed per type because it depends on the type as well as on the
        // options.
        const disc::ShowLength length = disc::showLength(loaded->data, *type, options);
        const disc::SizeEstimate& estimate = estimates.at(i);
        QString fits;
        if (!type->onDisc()) {
            fits = QStringLiteral("-");
        } else if (!estimate.fits()) {
            allFit = false;
            fits = QStringLiteral("no: %1 too much").arg(disc::formatBytes(estimate.overBytes()));
        } else if (estimate.discName.startsWith(QLatin1String("CD")) && !estimate.fitsSmallCd) {
            fits = QStringLiteral("yes, not on a 74-minute CD");
        } else {
            fits = QStringLiteral("yes");
        }
        // The length is rounded up to whole seconds and capped at the largest int before the cast,
        // so a huge value cannot overflow: 61.2 s becomes 62.
        const int wholeSeconds = static_cast<int>(
            std::min(std::ceil(length.seconds), double(std::numeric_limits<int>::max())));
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(type->dialogChoice, -20)
                   .arg(formatDuration(wholeSeconds), 10)
                   .arg(disc::formatBytes(estimate.estimatedBytes), 15)
                   .arg(estimate.discName, -14)
                   .arg(fits);
    }
    // stdout is flushed so that the table comes before the overflow explanation written to stderr.
    out.flush();
    if (allFit)
        return 0;
    // Only a single requested type gets the detailed overflow explanation; in the full table the
    // "no: ... too much" column is all that is shown.
    if (types.size() == 1)
        err << disc::describeOverflow(estimates.constFirst()) << "\n";
    return 1;
}

} // namespace lumetta::cli
