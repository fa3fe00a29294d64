// lumetta-cli: the headless front of Lumetta. It converts projects, inspects them and renders
// the transition effects, calling the same core code as the desktop program.

#include <cstdio>

#include <QGuiApplication>
#include <QTextStream>

#include "base/settings_store.h"
#include "commands.h"
#include "media/library_log.h"

namespace {

QtMessageHandler defaultMessageHandler = nullptr;

// A command-line tool has no session of its own: Qt's note about the missing runtime folder
// says nothing to the user, so it is left out. Everything else goes through.
void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    defaultMessageHandler(type, context, message);
}

void printUsage(QTextStream& out)
{
    out << "Usage: lumetta-cli COMMAND [OPTIONS]\n"
           "\n"
           "Commands:\n"
           "  info SHOW.psp              print a project: pictures, first frame, music, totals\n"
           "  styles [OPTIONS]           render the transition styles (see styles --help)\n"
           "  convert SHOW.psp -o OUT    convert a project into an MPEG file (see convert --help)\n"
           "  plan SHOW.psp              the show's length and size against its disc, per type\n"
           "  disc SHOW.psp --type TYPE -o IMAGE\n"
           "                             convert and make a DVD (.iso) or (S)VCD (.cue) image\n"
           "  help                       show this text\n";
}

} // namespace

int main(int argc, char* argv[])
{
    // Captions and pictures are drawn with Qt's font and image code, which needs a GUI
    // application object but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultMessageHandler = qInstallMessageHandler(filterMessages);
    // FFmpeg's own lines never reach the terminal: what matters about a file comes back in the
    // program's messages, naming it.
    lumetta::installLibraryLog();
    // Take the arguments before Qt sees them: QGuiApplication removes the ones it knows (such
    // as "-style" / "--style"), and those are ours.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumetta-cli"));
    QGuiApplication::setOrganizationName(lumetta::settingsStoreOrganisation());

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.isEmpty()) {
        printUsage(err);
        return 2;
    }
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("info"))
        return lumetta::cli::runInfo(arguments);
    if (command == QLatin1String("styles"))
        return lumetta::cli::runStyles(arguments);
    if (command == QLatin1String("convert"))
        return lumetta::cli::runConvert(arguments);
    if (command == QLatin1String("plan"))
        return lumetta::cli::runPlan(arguments);
    if (command == QLatin1String("disc"))
        return lumetta::cli::runDisc(arguments);
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h")) {
        printUsage(out);
        return 0;
    }
    err << "lumetta-cli: unknown command \"" << command << "\"\n\n";
    printUsage(err);
    return 2;
}
