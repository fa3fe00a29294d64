// lumetta-cli convert: converts a project into an MPEG file without any window, with the same
// choices as the desktop's conversion dialog.

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include "base/settings_store.h"
#include "commands.h"
#include "convert/conversion.h"
#include "convert/conversion_options.h"
#include "convert/conversion_report.h"
#include "convert/moving_picture.h"
#include "convert/output_types.h"
#include "disc/size_plan.h"
#include "media/resampler.h"
#include "project/project.h"
#include "project/project_file.h"
#include "stop_signals.h"

namespace lumetta::cli {

namespace {

// Only onInterrupt sets this, from a signal handler, where a volatile sig_atomic_t is a valid
// thing to write. The watch timer in runConvert polls it every 50 ms, and it is cleared before
// each conversion's handlers are installed.
volatile std::sig_atomic_t interruptRequested = 0;

// Does nothing but set the flag. The cancelling itself is done later by the event loop, outside
// the handler.
extern "C" void onInterrupt(int)
{
    interruptRequested = 1;
}

// The output type the desktop program last stored, as the dialog starts from it.
OutputTypeNumber storedOutputType()
{
    // Opens the same store the desktop program writes, under its organisation and application
    // names, so both programs read the same "otype" value.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             settingsStoreOrganisation(), settingsStoreApplication());
    bool ok = false;
    // The value is read as text and trimmed, so a stored " 4 " gives 4. A missing or non-numeric
    // value leaves ok false and falls back to NtscDvd.
    const int number = settings.value(QStringLiteral("otype")).toString().trimmed().toInt(&ok);
    // The store knows the disc types only.
    const OutputType* type = ok ? findOutputType(number) : nullptr;
    // A number that names no type, or names a type that is not on a disc (an HD type), also falls
    // back to NtscDvd.
    return type != nullptr && type->onDisc() ? static_cast<OutputTypeNumber>(number)
                                           : OutputTypeNumber::NtscDvd;
}

// The whole number `text` holds, or none.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are allowed. Anything QString::toInt rejects, such as "3.5", "" or a
    // number past the range of int, gives none.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// On a terminal, prints one line that is redrawn in place, with a bar, the elapsed time and an
// estimate of the time left. Otherwise it prints one "progress N%" line per change of percentage,
// for a program or log reading the output. m_lastPercent stays -1 until the first report, and tick
// and end check for that.
class ProgressPrinter
{
public:
    explicit ProgressPrinter(bool terminal) : m_terminal(terminal) { m_clock.start(); }

    void show(int percent)
    {
        // Off a terminal, a repeated percentage prints nothing, but stdout is still flushed each
        // time, so a reader sees each line as it comes.
        if (!m_terminal) {
            if (percent != m_lastPercent)
                std::printf("progress %d%%\n", percent);
            m_lastPercent = percent;
            std::fflush(stdout);
            return;
        }
        m_lastPercent = percent;
        const qint64 elapsedSeconds = m_clock.elapsed() / 1000;
        QString left = QStringLiteral("--:--:--");
        // The time left scales the elapsed time by the part still to do. At 25% after 120000 ms
        // this is 120000 * 75 / 25 / 1000 = 360 s. Multiplying before dividing keeps the
        // precision. At 0% nothing can be projected, so the dashes stay.
        if (percent > 0)
            left = formatDuration(
                static_cast<int>(m_clock.elapsed() * (100 - percent) / percent / 1000));
        constexpr int barWidth = 30;
        // Uses 30 cells. 50% fills 15 with '#' and 15 with '.'. Integer division rounds down, so
        // 99% fills 29 cells.
        const int filled = percent * barWidth / 100;
        const QString bar =
            QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('.'));
        // The leading \r returns to the start of the line, so each call overwrites the last. A
        // field width of 3 right-aligns the percentage, so " 5%" and "100%" keep the line the same
        // length.
        const QString line = QStringLiteral("\r[%1] %2%  elapsed %3  left %4 ")
                                 .arg(bar)
                                 .arg(percent, 3)
                                 .arg(formatDuration(static_cast<int>(elapsedSeconds)), left);
        // The line is encoded in the local 8-bit encoding for the terminal. It is flushed by hand
        // because it ends in no newline that would flush it.
        std::fputs(line.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    }
    // Nothing is shown before the first report, so a conversion refused at once prints only
    // its reason.
    void tick()
    {
        // Redraws with the last percentage once a second, so the elapsed time keeps moving between
        // the conversion's reports.
        if (m_terminal && m_lastPercent >= 0)
            show(m_lastPercent);
    }
    void end()
    {
        // Closes the redrawn line, so later messages start on a fresh line. Off a terminal, every
        // printed line already ends in a newline.
        if (m_terminal && m_lastPercent >= 0) {
            std::fputs("\n", stdout);
            std::fflush(stdout);
        }
    }

private:
    bool m_terminal = false;
    int m_lastPercent = -1;
    QElapsedTimer m_clock;
};

} // namespace

// Parses and checks every option, then loads the project. It refuses the show before writing
// anything if its music cannot be used. It then runs the Conversion in a local event loop until
// the conversion finishes or is cancelled. Returns 0 when completed, 130 when cancelled, 1 on a
// failed conversion or an unreadable project, and 2 on a usage error.
int runConvert(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts a slide-show project (.psp) into an MPEG file for a DVD, SVCD or VCD, or into "
        "an HD video file (MP4) for phones, televisions and the web."));
    parser.addPositionalArgument(QStringLiteral("SHOW.psp"),
                                 QStringLiteral("The project to convert."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("The file to write; it must end in .mpg or .mpeg (disc types) or .mp4 "
                       "(HD types)."),
        QStringLiteral("OUT"));
    const QCommandLineOption typeOption(
        QStringLiteral("type"),
        QStringLiteral("Output type: 1 ntsc-dvd, 2 ntsc-svcd, 3 ntsc-vcd, 4 pal-dvd, 5 pal-svcd, "
                       "6 pal-vcd, 7 hd1080 (1920 x 1080 MP4), 8 hd720 (1280 x 720 MP4). Default: "
                       "the disc type last chosen in the desktop program, else 1."),
        QStringLiteral("TYPE"));
    const QCommandLineOption fpsOption(
        QStringLiteral("fps"),
        QStringLiteral("Frames per second of an HD type: 25 or 30 (default 30)."),
        QStringLiteral("FPS"));
    const QCommandLineOption separateOption(
        QStringLiteral("separate-streams"),
        QStringLiteral("Write a .m2v video and an audio file (.ac3 for an NTSC DVD, .mp2 "
                       "otherwise) instead of one MPEG file."));
    const QCommandLineOption aspectOption(
        QStringLiteral("aspect"),
        QStringLiteral("Aspect ratio: 1 square pixels, 2 4:3 (default), 3 16:9, 4 2.21:1. "
                       "A DVD takes only 2 or 3."),
        QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption filterOption(
        QStringLiteral("filter"),
        QStringLiteral("Resampling filter by name or number: 0 rfNone, 1 rfTriangle, 2 rfHermite "
                       "(default), 3 rfBell, 4 rfBSpline, 5 rfLanczos3, 6 rfMitchell, 7 rfNearest, "
                       "8 rfLinear, 9 rfFastLinear; 10 or 11 do no resampling."),
        QStringLiteral("FILTER"), QStringLiteral("2"));
    const QCommandLineOption bitrateOption = dvdBitrateOption();
    const QCommandLineOption minOption = dvdMinBitrateOption();
    const QCommandLineOption maxOption(
        QStringLiteral("dvd-max"),
        QStringLiteral("DVD maximum bit rate, 6000 to 8000 kbit/s (default 8000)."),
        QStringLiteral("KBPS"), QStringLiteral("8000"));
    const QCommandLineOption noFadeOption(
        QStringLiteral("no-fade-previous"),
        QStringLiteral("Start every transition from black instead of the previous picture."));
    const QCommandLineOption keepMusicOption(
        QStringLiteral("keep-music"),
        QStringLiteral("Let the music play to its end, the last picture staying on screen."));
    const QCommandLineOption motionOption(
        QStringLiteral("motion"),
        QStringLiteral("\"gentle\": pictures without a motion of their own get a small zoom and "
                       "pan chosen at random (the same on every run) for this conversion; the "
                       "project file is not changed. \"none\" (default): they stay still."),
        QStringLiteral("none|gentle"), QStringLiteral("none"));
    const QCommandLineOption profileOption(QStringLiteral("profile"),
                                           QStringLiteral("Print the time spent in each stage."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    // Every option must be added before parsing; parse reports any option missing from this list
    // as unknown.
    parser.addOptions({outputOption, typeOption, fpsOption, separateOption, aspectOption,
                       filterOption, bitrateOption, minOption, maxOption, noFadeOption,
                       keepMusicOption, motionOption, profileOption, helpOption});

    const CommandUsage usage{
        QStringLiteral("convert"),
        QStringLiteral("lumetta-cli convert SHOW.psp -o OUT.mpg [OPTIONS] (see --help)")};
    const auto usageError = [&](const QString& message) {
        return printUsageError(err, usage, message);
    };
    // Rewrites the usage line in Qt's generated help, so the help shows that an output file is
    // required.
    const auto helpText = [](QString text) {
        return text.replace(QStringLiteral("lumetta-cli convert [options]"),
                            QStringLiteral("lumetta-cli convert [options] -o OUT.mpg|OUT.mp4"));
    };
    // Ends here with 2 on a parse error or 0 after --help; otherwise the command goes on.
    if (const std::optional<int> ended =
            parseCommandArguments(parser, arguments, usage, out, err, helpText))
        return *ended;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(QStringLiteral("give exactly one project file"));
    if (!parser.isSet(outputOption))
        return usageError(QStringLiteral("give the output file with -o OUT.mpg (or OUT.mp4 for "
                                         "an HD type)"));

    // The command line is only parsed here; the rules of the choices are those of the
    // conversion dialog, checked in one place.
    ConversionOptions options;
    options.outputFileName = parser.value(outputOption);
    if (parser.isSet(typeOption)) {
        // The text is trimmed and lowered first, so " PAL-DVD " is looked up the same way as
        // "pal-dvd".
        const OutputType* type = findOutputType(parser.value(typeOption).trimmed().toLower());
        if (type == nullptr)
            return usageError(QStringLiteral("unknown output type \"%1\" (%2)")
                                  .arg(parser.value(typeOption), outputTypeNames()));
        options.outputType = type->number;
    } else {
        // Without --type, the disc type the desktop program last stored is used, else NtscDvd.
        options.outputType = storedOutputType();
    }
    if (parser.isSet(fpsOption)) {
        const OutputType* type = findOutputType(options.outputType);
        // Only a type that lists frame-rate choices takes --fps. For a type with an empty list,
        // even a rate it would use anyway is a usage error.
        if (type == nullptr || type->framesPerSecondChoices.isEmpty())
            return usageError(QStringLiteral("--fps is for the HD types (hd1080, hd720); the "
                                             "rate of %1 is fixed")
                                  .arg(type != nullptr ? type->dialogChoice : QString()));
        const std::optional<int> fps = wholeNumber(parser.value(fpsOption));
        // The number must be one of the type's own choices, so "24" is refused even though it is a
        // whole number.
        if (!fps || !type->framesPerSecondChoices.contains(*fps))
            return usageError(
                QStringLiteral("--fps must be 25 or 30, not \"%1\"").arg(parser.value(fpsOption)));
        options.framesPerSecond = *fps;
    }
    // The option has the default "2", so this parses even when --aspect is not given.
    const std::optional<int> aspect = wholeNumber(parser.value(aspectOption));
    if (!aspect)
        return usageError(QStringLiteral("--aspect must be 1, 2, 3 or 4, not \"%1\"")
                              .arg(parser.value(aspectOption)));
    // 0 is the dialog's text that names no choice, which streams carry as 4:3.
    if (*aspect < 0 || *aspect > aspectRatioChoices().size())
        return usageError(
            QStringLiteral("The aspect ratio code %1 is not one of 0 to 4.").arg(*aspect));
    // Codes from 1 up to the number of aspect-ratio choices map straight onto AspectRatio, and 0
    // becomes Standard4x3. For example, --aspect 3 gives AspectRatio(3), and a code one past the
    // last choice is refused above.
    options.aspectRatio = *aspect == 0 ? AspectRatio::Standard4x3 : AspectRatio(*aspect);
    // Takes either a filter name such as rfLanczos3 or a number. The range check below limits the
    // result to 0 to 11.
    const std::optional<int> filter = parseResampleFilter(parser.value(filterOption));
    if (!filter)
        return usageError(
            QStringLiteral("unknown filter \"%1\" (a name from rfNone to rfFastLinear, "
                           "or a number from 0 to 11)")
                .arg(parser.value(filterOption)));
    // 10 and 11 are the dialog's empty choice and a text naming no filter: no resampling.
    if (*filter < 0 || *filter > 11)
        return usageError(
            QStringLiteral("The resampling filter %1 is not one of 0 to 11.").arg(*filter));
    options.resampleFilter = resampleFilterNumbered(*filter);
    // Binds each bit-rate option to the field it fills, so one loop parses all three. The
    // reference members write straight into options.
    const struct
    {
        const QCommandLineOption& option;
        int& value;
    } bitrates[] = {{bitrateOption, options.dvdBitrate},
                    {minOption, options.dvdMinBitrate},
                    {maxOption, options.dvdMaxBitrate}};
    for (const auto& bitrate : bitrates) {
        // All three options have defaults, so an unset option still parses. Only wholeness is
        // checked in this loop, not the kbit/s ranges.
        const std::optional<int> kbps = wholeNumber(parser.value(bitrate.option));
        if (!kbps)
            return usageError(
                QStringLiteral("--%1 must be a whole number of kbit/s, not \"%2\"")
                    .arg(bitrate.option.names().constFirst(), parser.value(bitrate.option)));
        bitrate.value = *kbps;
    }
    options.separateStreams = parser.isSet(separateOption);
    // These two flags name a departure from the dialog's default, so when they are absent the
    // transitions fade from the previous picture and the music stops at the show's end.
    options.fadePrevious = !parser.isSet(noFadeOption);
    options.stopMusicAtEnd = !parser.isSet(keepMusicOption);
    // The motion choice is not part of ConversionOptions. It is checked here and applied to the
    // loaded pictures further down. Lowering means "Gentle" is accepted.
    const QString motion = parser.value(motionOption).trimmed().toLower();
    if (motion != QStringLiteral("none") && motion != QStringLiteral("gentle"))
        return usageError(QStringLiteral("--motion must be none or gentle, not \"%1\"")
                              .arg(parser.value(motionOption)));
    // The returned options replace the parsed ones and are the ones used. A refusal is reported as
    // a usage error with status 2.
    Result<ConversionOptions> checked = validateConversionOptions(options);
    if (!checked)
        return usageError(checked.errorMessage());
    options = std::move(checked).value();

    const QString projectFile = positional.front();
    // An unreadable project gives status 1, not 2, since the command line itself was right.
    Result<LoadedProject> loaded = readProject(projectFile);
    if (!loaded) {
        err << "lumetta-cli convert: " << loaded.errorMessage() << "\n";
        return 1;
    }
    // Problems found while loading are only warnings; the conversion goes on.
    for (const ProjectProblem& problem : loaded->problems)
        err << "warning: " << projectFile << ": " << problem.toString() << "\n";
    // The file is still made (it may go on a larger disc), but the user learns it now.
    if (const OutputType* type = findOutputType(options.outputType); type != nullptr) {
        const disc::SizeEstimate estimate = disc::estimateShowFit(loaded->data, *type, options);
        if (!estimate.fits())
            err << "warning: " << disc::describeOverflow(estimate) << "\n";
    }
    // Refused before anything is written, in the words info uses.
    if (loaded->data.soundtrack.isEmpty()) {
        err << "Conversion failed: You must add at least 1 music or sound track.\n"
            << silentShowHint() << "\n";
        return 1;
    }
    for (const SoundtrackRow& row : loaded->data.soundtrack) {
        // The first unusable music file stops the command with status 1. soundtrackProblem words
        // it the same way the info command does.
        if (const QString problem = soundtrackProblem(row); !problem.isEmpty()) {
            err << "Conversion failed: " << problem << "\n";
            return 1;
        }
    }
    // Sends the warnings out before the progress output starts on stdout.
    err.flush();
    if (motion == QStringLiteral("gentle")) {
        if (const OutputType* type = findOutputType(options.outputType); type != nullptr) {
            // The display shape is the width times the pixel aspect, divided by the height. With a
            // pixel aspect of 1, 1920 x 1080 gives about 1.78.
            const double shape =
                type->width * pixelAspect(*type, options.aspectRatio) / type->height;
            // Changes only the pictures loaded into memory for this run.
            giveGentleMotion(loaded->data.pictures, shape);
        }
    }

    Conversion conversion(loaded->data, options);
    // Whether stdout is a terminal picks between the redrawn bar and the plain "progress N%"
    // lines.
    ProgressPrinter progress(isatty(STDOUT_FILENO) != 0);
    QEventLoop loop;
    QObject::connect(&conversion, &Conversion::progressChanged, &loop,
                     [&progress](int percent) { progress.show(percent); });
    // Queued, so the quit is posted to the loop and not run at once. A finish signalled before
    // loop.exec() begins still ends the loop once it runs.
    QObject::connect(&conversion, &Conversion::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer watch;
    bool cancelling = false;
    // The flag is polled here because the signal handler may only set it. The cancelling flag
    // makes later polls do nothing, so cancel() is called only once.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (interruptRequested != 0 && !cancelling) {
            cancelling = true;
            // Closes the progress line first, so the stop message starts on its own line.
            progress.end();
            err << "Stop the conversion\n";
            err.flush();
            conversion.cancel();
        }
    });
    QTimer clock;
    // The once-a-second tick only redraws; it never changes the percentage.
    QObject::connect(&clock, &QTimer::timeout, &loop, [&progress] { progress.tick(); });

    // Ctrl-C, and the end of a session or a plain kill, stop the conversion the same way: what
    // was written so far becomes a whole file, or none. A second signal of the same kind ends
    // the program at once (the earlier file is still intact then, and the temporary is removed
    // by the next run into that folder).
    interruptRequested = 0;
    // Installed just before the conversion starts. The flag was cleared first, so a signal left
    // from an earlier run in this process is not taken as a new one.
    const StopSignals stopSignals(onInterrupt);

    watch.start(50);
    clock.start(1000);
    conversion.start();
    loop.exec();
    // The loop ends on finished, but the conversion is still waited for before its result is read.
    conversion.wait();
    watch.stop();
    clock.stop();

    const ConversionResult result = conversion.result();
    // When cancelling, end() was already called by the watch timer.
    if (!cancelling)
        progress.end();
    // The command-line form of the report: its problems go to stderr, and its outcome goes to
    // stdout or stderr depending on the outcome below.
    const ConversionReport report = conversionReport(result, ReportForm::CommandLine);
    err << report.problems;
    if (parser.isSet(profileOption))
        out << "Time per stage:\n" << result.profile.toText();
    out.flush();
    // 130 is the shell's usual status for a program stopped by Ctrl-C, 128 plus SIGINT's number 2.
    switch (result.outcome) {
    case ConversionOutcome::Completed:
        out << report.outcome;
        return 0;
    case ConversionOutcome::Cancelled:
        err << report.outcome;
        return 130;
    case ConversionOutcome::Failed:
        break;
    }
    err << report.outcome;
    return 1;
}

} // namespace lumetta::cli
