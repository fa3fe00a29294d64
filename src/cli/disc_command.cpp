// lumetta-cli disc: converts a show and makes a disc image of it that a burning program writes
// as it stands: an ISO image of a DVD-Video disc, or a .bin/.cue image of a VCD or SVCD.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include "base/safe_output.h"
#include "commands.h"
#include "convert/conversion.h"
#include "convert/output_types.h"
#include "disc/disc_image.h"
#include "disc/disc_image_job.h"
#include "disc/size_plan.h"
#include "project/project_file.h"
#include "stop_signals.h"

namespace lumetta::cli {

namespace {

// Set by the signal handler and read both here and by makeDiscImage, which is given its address.
// An atomic bool that is always lock-free may be written from a signal handler.
std::atomic<bool> discInterrupted{false};
// Stops the build where the atomic would take a lock, which a signal handler cannot do.
static_assert(std::atomic<bool>::is_always_lock_free);

// Only sets the flag; the running tool is stopped by makeDiscImage, which watches it.
extern "C" void onDiscInterrupt(int)
{
    discInterrupted = true;
}

} // namespace

// Checks the command line and the output paths. It then either converts the show through
// runConvert or, with --from, checks an earlier MPEG file, and finally makes the image. Returns 0
// on success, 1 on failure, 2 on a usage error, 130 when interrupted, or the convert command's own
// nonzero status.
int runDisc(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts a slide-show project (.psp) and makes a disc image of it: an ISO image of a "
        "DVD-Video disc for the DVD types (the DVD-Video folder NAME-dvd is kept beside it), a "
        ".bin/.cue image for the VCD and SVCD types. Every picture starts a chapter (DVD) or an "
        "entry point (VCD, SVCD). The converted MPEG file is kept beside the image as NAME.mpg."));
    parser.addPositionalArgument(QStringLiteral("SHOW.psp"), QStringLiteral("The project."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("The image to write: NAME.iso for a DVD type, NAME.cue for a VCD or SVCD "
                       "type."),
        QStringLiteral("IMAGE"));
    const QCommandLineOption typeOption(
        QStringLiteral("type"),
        QStringLiteral("Output type: 1 ntsc-dvd, 2 ntsc-svcd, 3 ntsc-vcd, 4 pal-dvd, 5 pal-svcd, "
                       "6 pal-vcd."),
        QStringLiteral("TYPE"));
    const QCommandLineOption fromOption(
        QStringLiteral("from"),
        QStringLiteral("Make the image from this MPEG file, an earlier conversion of the same "
                       "show in the same type, instead of converting."),
        QStringLiteral("OUT.mpg"));
    // Handed on to the conversion as they are.
    const QList<QCommandLineOption> valueOptions = {
        {QStringLiteral("aspect"), QStringLiteral("As for convert."), QStringLiteral("N")},
        {QStringLiteral("filter"), QStringLiteral("As for convert."), QStringLiteral("FILTER")},
        {QStringLiteral("dvd-bitrate"), QStringLiteral("As for convert."), QStringLiteral("KBPS")},
        {QStringLiteral("dvd-min"), QStringLiteral("As for convert."), QStringLiteral("KBPS")},
        {QStringLiteral("dvd-max"), QStringLiteral("As for convert."), QStringLiteral("KBPS")},
    };
    // Flags are handed on as a bare --NAME, and only when set. The value options above are handed
    // on with their text unchecked, apart from the two DVD bit rates read below.
    const QList<QCommandLineOption> flagOptions = {
        {QStringLiteral("no-fade-previous"), QStringLiteral("As for convert.")},
        {QStringLiteral("keep-music"), QStringLiteral("As for convert.")},
    };
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    // These are all the options parse accepts.
    parser.addOptions({outputOption, typeOption, fromOption, helpOption});
    parser.addOptions(valueOptions);
    parser.addOptions(flagOptions);

    const CommandUsage usage{QStringLiteral("disc"),
                             QStringLiteral("lumetta-cli disc SHOW.psp --type TYPE -o IMAGE "
                                            "[--from OUT.mpg] (see --help)")};
    const auto usageError = [&](const QString& message) {
        return printUsageError(err, usage, message);
    };
    // Unlike convert, no rewrite of the help text is given, so Qt's help is printed as it comes.
    if (const std::optional<int> ended = parseCommandArguments(parser, arguments, usage, out, err))
        return *ended;
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("give exactly one project file"));
    if (!parser.isSet(typeOption))
        return usageError(QStringLiteral("give the output type with --type"));
    // Unlike convert, there is no stored default here: --type is required and must name a disc
    // type.
    const OutputType* type = findOutputType(parser.value(typeOption));
    if (type == nullptr)
        return usageError(QStringLiteral("unknown output type \"%1\" (1 to 6, or ntsc-dvd, "
                                         "ntsc-svcd, ntsc-vcd, pal-dvd, pal-svcd, pal-vcd)")
                              .arg(parser.value(typeOption)));
    // An HD type is refused with a hint to the convert command for that type.
    if (!type->onDisc())
        return usageError(QStringLiteral("\"%1\" is a video file for sharing, not a disc; make "
                                         "it with lumetta-cli convert --type %2 -o NAME.%3")
                              .arg(type->dialogChoice, type->shortName, type->fileExtension));
    if (!parser.isSet(outputOption))
        return usageError(QStringLiteral("give the image to write with -o NAME.%1")
                              .arg(disc::imageExtension(*type)));
    // Made absolute from the trimmed text, so the .mpg and .bin named from it land beside it, and
    // the later checks compare full paths.
    const QString imageFile = QFileInfo(parser.value(outputOption).trimmed()).absoluteFilePath();
    const QString extension = disc::imageExtension(*type);
    // Compared without case, so IMAGE.ISO is accepted for a DVD type. A VCD or SVCD type needs
    // .cue.
    if (QFileInfo(imageFile).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        return usageError(QStringLiteral("the image of a %1 show is a .%2 file: -o NAME.%2")
                              .arg(type->dialogChoice, extension));

    // Checked before any conversion, so a missing folder fails at once.
    if (!QFileInfo(imageFile).absoluteDir().exists()) {
        err << "lumetta-cli disc: cannot write " << imageFile << ": the folder does not exist\n";
        return 1;
    }

    ConversionOptions options;
    options.outputType = type->number;
    // Only the output type, the music choice and the two bit rates below are read into options
    // here. --dvd-max, --aspect and --filter reach only the convert command.
    options.stopMusicAtEnd = !parser.isSet(QStringLiteral("keep-music"));
    if (parser.isSet(QStringLiteral("dvd-bitrate"))) {
        bool ok = false;
        options.dvdBitrate = parser.value(QStringLiteral("dvd-bitrate")).trimmed().toInt(&ok);
        // Only a given value is read and range-checked; otherwise the field keeps its value from
        // ConversionOptions.
        if (!ok || options.dvdBitrate < 3000 || options.dvdBitrate > 6000)
            return usageError(
                QStringLiteral("--dvd-bitrate must be a number from 3000 to 6000, not \"%1\"")
                    .arg(parser.value(QStringLiteral("dvd-bitrate"))));
    }

    if (parser.isSet(QStringLiteral("dvd-min"))) {
        bool ok = false;
        options.dvdMinBitrate = parser.value(QStringLiteral("dvd-min")).trimmed().toInt(&ok);
        if (!ok || options.dvdMinBitrate < 0 || options.dvdMinBitrate > 3000)
            return usageError(
                QStringLiteral("--dvd-min must be a number from 0 to 3000, not \"%1\"")
                    .arg(parser.value(QStringLiteral("dvd-min"))));
    }

    const QString projectFile = parser.positionalArguments().front();
    Result<LoadedProject> loaded = readProject(projectFile);
    if (!loaded) {
        err << "lumetta-cli disc: " << loaded.errorMessage() << "\n";
        return 1;
    }
    // --from names the MPEG file. Otherwise the conversion is written beside the image under its
    // base name: /x/Show.iso gives /x/Show.mpg.
    const QString mpegName = [&] {
        if (parser.isSet(fromOption))
            return QFileInfo(parser.value(fromOption)).absoluteFilePath();
        const QFileInfo image(imageFile);
        return image.absoluteDir().filePath(image.completeBaseName() + QStringLiteral(".mpg"));
    }();
    // A request that cannot be built ends the command with 1 before anything is written.
    Result<disc::DiscImageRequest> request =
        disc::requestForConversion(loaded->data, options, mpegName, mpegName);
    if (!request) {
        err << "lumetta-cli disc: " << request.errorMessage() << "\n";
        return 1;
    }

    const QFileInfo image(imageFile);
    // Names the disc tools cannot take are refused before anything is converted.
    if (Result<void> names = disc::checkNamesForTools(request->mpegFile, imageFile); !names) {
        err << "lumetta-cli disc: " << names.errorMessage() << "\n";
        return 1;
    }
    // So is an image file that is one of the show's own files.
    QList<ShowInput> inputs = showInputs(loaded->data);
    // With --from, the MPEG file also counts as an input, so the image can never overwrite it.
    if (parser.isSet(fromOption))
        inputs.append({parser.value(fromOption), QStringLiteral("MPEG file")});
    QStringList imageFiles{imageFile};
    // A .cue image comes with a .bin of the same base name, and both are checked: /x/Show.cue also
    // gives /x/Show.bin.
    if (extension == QLatin1String("cue"))
        imageFiles.append(
            image.absoluteDir().filePath(image.completeBaseName() + QStringLiteral(".bin")));
    for (const QString& output : imageFiles) {
        if (Result<void> refused = refuseInputAsOutput(output, inputs); !refused) {
            err << "lumetta-cli disc: " << refused.errorMessage() << "\n";
            return 1;
        }
    }

    if (parser.isSet(fromOption)) {
        // The project's warnings are printed here because convert, which would print them, is not
        // run.
        for (const ProjectProblem& problem : loaded->problems)
            err << "warning: " << projectFile << ": " << problem.toString() << "\n";
        // The file must be this show's conversion, and what it really takes must fit.
        if (Result<void> checked = disc::checkConversionFile(*request); !checked) {
            err << "lumetta-cli disc: " << checked.errorMessage() << "\n";
            return 1;
        }
        // Uses the real length of the file, so this is the actual size on the disc, not an
        // estimate.
        const disc::SizeEstimate onDisc =
            disc::fileOnDisc(*type, request->showSeconds, QFileInfo(request->mpegFile).size());
        if (!onDisc.fits()) {
            // For example: "... takes X; a DVD holds Y: Z too much", with the sizes given by
            // formatBytes.
            err << "lumetta-cli disc: " << request->mpegFile << " takes "
                << disc::formatBytes(onDisc.estimatedBytes) << "; a " << onDisc.discName
                << " holds " << disc::formatBytes(onDisc.discBytes) << ": "
                << disc::formatBytes(onDisc.overBytes()) << " too much\n";
            return 1;
        }
    } else {
        // Nothing is converted for a show its disc cannot hold, and what the image will say
        // about its chapters or entry points is said now.
        const disc::SizeEstimate estimate = disc::estimateShowFit(loaded->data, *type, options);
        // This estimate uses the options read here, with the other conversion options at their
        // defaults.
        if (!estimate.fits()) {
            err << "lumetta-cli disc: " << disc::describeOverflow(estimate) << "\n";
            return 1;
        }
        // These warnings about chapter or entry-point marks come from each picture's start time.
        for (const QString& warning : disc::markWarnings(*type, request->pictureStartSeconds))
            err << "warning: " << warning << "\n";
        // The type is passed by its short name, so convert neither falls back to the stored type
        // nor sees a different one.
        QStringList convertArguments = {projectFile, QStringLiteral("-o"), request->mpegFile,
                                        QStringLiteral("--type"), type->shortName};
        // names().front() is the long name, giving for example "--dvd-min 2000".
        for (const QCommandLineOption& option : valueOptions) {
            if (parser.isSet(option))
                convertArguments << QStringLiteral("--") + option.names().front()
                                 << parser.value(option);
        }
        for (const QCommandLineOption& option : flagOptions) {
            if (parser.isSet(option))
                convertArguments << QStringLiteral("--") + option.names().front();
        }
        // Flushed so these warnings come before convert's own output.
        err.flush();
        // Runs convert in this same process. Any nonzero status, whether 2 for a refused option, 1
        // on failure or 130 when cancelled, is returned unchanged.
        const int converted = runConvert(convertArguments);
        if (converted != 0)
            return converted;
    }

    request->imageFile = imageFile;
    // The volume label is the project's base name: /x/My Show.psp gives "My Show".
    request->volumeLabel = QFileInfo(projectFile).completeBaseName();
    // Ctrl-C (or SIGTERM, SIGHUP) stops the running tool, which leaves nothing half-made
    // behind and earlier images as they were.
    discInterrupted = false;
    // Held in a std::optional, so reset() can end the StopSignals object right after the image is
    // made, before the results are printed, not at the function's end.
    std::optional<StopSignals> stopSignals(std::in_place, onDiscInterrupt);
    Result<disc::DiscImage> made = disc::makeDiscImage(
        *request,
        [&out](const QString& stage, int percent) {
            // Each stage reported prints a line such as "[ 40%] stage", flushed at once.
            out << QStringLiteral("[%1%] ").arg(percent, 3) << stage << "\n";
            out.flush();
        },
        &discInterrupted);
    stopSignals.reset();
    // Checked before the result, so a tool stopped by a signal reports a cancellation with 130 and
    // not its failure.
    if (discInterrupted) {
        err << "Making the disc image cancelled.\n";
        return 130;
    }
    if (!made) {
        err << "Making the disc image failed: " << made.errorMessage() << "\n";
        return 1;
    }
    // Warnings go to stderr; the completion line and the written files go to stdout.
    for (const QString& warning : made->warnings)
        err << "warning: " << warning << "\n";
    err.flush();
    out << "Disc image completed.\n";
    for (const QString& file : made->files)
        out << "Wrote " << file << "\n";
    return 0;
}

} // namespace lumetta::cli
