/*
 * Finds the folder that holds the companion files by testing for "first0.bmp" in the program's own
 * folder, then in ../share/lumetta beside it, and otherwise falls back to the built-in data
 * folder; every result ends in "/".
 */
#include "app/program_folder.h"

#include <QDir>
#include <QFileInfo>

namespace lumetta {

namespace {

bool hasCompanionFiles(const QString& folder)
{
    // This is plain concatenation, so `folder` must already end in "/"; both callers pass it
    // through withTrailingSlash first.
    return QFileInfo::exists(folder + QStringLiteral("first0.bmp"));
}

} // namespace

QString withTrailingSlash(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString findProgramFolder(const QString& applicationDir)
{
    const QString own = withTrailingSlash(applicationDir);
    if (hasCompanionFiles(own))
        return own;
    const QString installed =
        withTrailingSlash(QDir::cleanPath(own + QStringLiteral("../share/lumetta")));
    if (hasCompanionFiles(installed))
        return installed;
    return withTrailingSlash(QStringLiteral(LUMETTA_DATA_DIR));
}

} // namespace lumetta
