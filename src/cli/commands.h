#pragma once

#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include "project/project_data.h"

namespace lumetta::cli {

// Each command receives the arguments after its own name and returns the process exit code.
int runInfo(const QStringList& arguments);
int runStyles(const QStringList& arguments);
int runConvert(const QStringList& arguments);
int runPlan(const QStringList& arguments);
int runDisc(const QStringList& arguments);

// How a command names itself in its messages.
struct CommandUsage
{
    QString name;      // "convert"
    QString usageLine; // "lumetta-cli convert SHOW.psp -o OUT.mpg [OPTIONS] (see --help)"
};

// "lumetta-cli NAME: message" and the usage line on `err`; returns the exit status 2.
int printUsageError(QTextStream& err, const CommandUsage& usage, const QString& message);

// Parses the command's arguments. A parse error is printed as a usage error (exit status 2) and
// --help (an option named "help" of `parser`) prints the help (0): the status when the command
// ends there, none when it goes on. `helpText`, when given, reworks the help before it is printed.
std::optional<int> parseCommandArguments(QCommandLineParser& parser, const QStringList& arguments,
                                         const CommandUsage& usage, QTextStream& out,
                                         QTextStream& err, QString (*helpText)(QString) = nullptr);

// Why a music file of the show cannot be used (missing, not a regular file ...), in the same
// words for info and convert; "" when it can be opened.
QString soundtrackProblem(const SoundtrackRow& row);
// How to make a show without music: the silent file that comes with the program.
QString silentShowHint();

// The DVD bit-rate options that convert and plan share, with the dialog's ranges and defaults.
inline QCommandLineOption dvdBitrateOption()
{
    return {QStringLiteral("dvd-bitrate"),
            QStringLiteral("DVD video bit rate, 3000 to 6000 kbit/s (default 6000)."),
            QStringLiteral("KBPS"), QStringLiteral("6000")};
}

inline QCommandLineOption dvdMinBitrateOption()
{
    return {QStringLiteral("dvd-min"),
            QStringLiteral("DVD minimum bit rate, 0 to 3000 kbit/s (default 2500)."),
            QStringLiteral("KBPS"), QStringLiteral("2500")};
}

} // namespace lumetta::cli
