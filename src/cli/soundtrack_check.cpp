/*
 * Two helpers for the music report: soundtrackProblem turns inputFileProblem's reason for a
 * soundtrack row into a sentence, or returns an empty string when the file reads; silentShowHint
 * points to the nosound.mp3 file to add to a show that has no music.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "base/input_file.h"
#include "commands.h"

namespace lumetta::cli {

QString soundtrackProblem(const SoundtrackRow& row)
{
    const QString problem = inputFileProblem(row.path, InputFileKind::Music);
    // An empty reason means the music file can be read, and the caller then prints nothing.
    if (problem.isEmpty())
        return {};
    return QStringLiteral("music file %1 cannot be read (%2): the show is not converted until "
                          "the file is found or taken out of its music")
        .arg(row.path, problem);
}

QString silentShowHint()
{
    // The silent file the window's "No Sound" adds: beside the program, installed, or in the
    // source tree this program was built from.
    const QString programDir = QCoreApplication::applicationDirPath();
    QString silent;
    // The folders are searched in this order: the program's own folder, ../share/lumetta beside
    // it, and the build-time LUMETTA_DATA_DIR. The first one holding a regular file of that name
    // wins.
    for (const QString& folder :
         {programDir, QDir::cleanPath(programDir + QStringLiteral("/../share/lumetta")),
          QStringLiteral(LUMETTA_DATA_DIR)}) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("nosound.mp3"));
        if (QFileInfo(candidate).isFile()) {
            silent = candidate;
            break;
        }
    }
    // When no folder has the file, the bare file name is given instead.
    if (silent.isEmpty())
        silent = QStringLiteral("nosound.mp3");
    return QStringLiteral("For a silent show, add the silent file %1 as the show's music (the "
                          "window's \"No Sound\" does that).")
        .arg(silent);
}

} // namespace lumetta::cli
