#pragma once

#include <QCommandLineOption>
#include <QStringList>

#include "project/project_data.h"

namespace lumetta::cli {

// Each command receives the arguments after its own name and returns the process exit code.
int runInfo(const QStringList& arguments);
int runStyles(const QStringList& arguments);
int runConvert(const QStringList& arguments);
int runPlan(const QStringList& arguments);
int runDisc(const QStringList& arguments);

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
