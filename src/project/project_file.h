#pragma once

#include <QDir>
#include <QList>
#include <QString>

#include "project/project_data.h"
#include "base/result.h"

namespace lumetta {

// Something in a project file that was read around: a picture left out, a value replaced by its
// default. lineNumber counts from 1; 0 when the problem belongs to no single line.
struct ProjectProblem
{
    int lineNumber = 0;
    QString message;

    // "line 7: ..." or just the message.
    QString toString() const;

    friend bool operator==(const ProjectProblem&, const ProjectProblem&) = default;
};

struct LoadedProject
{
    ProjectData data;
    QList<ProjectProblem> problems;
};

// Reads a .psp project file (layout in project_file.cpp). Pictures that cannot be read are left
// out with their attribute and caption lines, values that are not whole numbers are replaced by
// their defaults; both are listed in the problems. Relative paths are taken relative to the
// project file's folder, and "\" separates path components like "/". Fails only when the file
// cannot be read or its header's picture count is not a number.
//
// With MusicPlayTimes::Later the music files' play times are not counted: their rows come back
// with playTimePending set, and music without readable audio is not among the problems (whoever
// counts the times later tells).
enum class MusicPlayTimes
{
    Count,
    Later,
};
Result<LoadedProject> readProject(const QString& fileName,
                                  MusicPlayTimes playTimes = MusicPlayTimes::Count);

// A path as a project file holds it, made usable here: "\" becomes "/", a relative path is taken
// relative to the project's folder, and "." and ".." parts are resolved. A Windows drive path
// ("C:\pics\a.jpg") is kept exactly as it is.
QString resolveProjectPath(const QString& path, const QDir& projectFolder);

// Writes the project as UTF-8 text with CRLF line ends. The file is written to a temporary file
// beside it and renamed over the old one only when complete, so a failed save leaves the old
// file as it was; the error says why.
Result<void> writeProject(const QString& fileName, const ProjectData& data);

} // namespace lumetta
