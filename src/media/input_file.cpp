/*
 * Checks a file before it is read as a project, picture or music file. inputFileProblem returns a
 * short reason in a user's words, or an empty string when the file may be read, and checkInputFile
 * wraps that reason in an Error that names the path and kind. The checks run in this order: a name
 * is given, the file exists, it is regular, it is readable, it is not empty, and it fits the size
 * limit for its kind.
 */
#include "media/input_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace lumetta {

namespace {

constexpr std::int64_t megabyte = std::int64_t{1024} * 1024;

QString kindName(InputFileKind kind)
{
    switch (kind) {
    case InputFileKind::Project:
        return QStringLiteral("a project file");
    case InputFileKind::Picture:
        return QStringLiteral("a picture");
    case InputFileKind::Music:
        return QStringLiteral("a music file");
    }
    return {};
}

// What a file that is not a regular one is, in a user's words.
QString specialFileName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

} // namespace

// The limits are 64 MB for a project, 1024 MB for a picture and 16 GB for music; a value outside
// the enum gets 0.
std::int64_t largestInputFileBytes(InputFileKind kind)
{
    switch (kind) {
    case InputFileKind::Project:
        return 64 * megabyte;
    case InputFileKind::Picture:
        return 1024 * megabyte;
    case InputFileKind::Music:
        return 16 * 1024 * megabyte;
    }
    return 0;
}

QString inputFileProblem(const QString& path, InputFileKind kind)
{
    if (path.isEmpty())
        return QStringLiteral("no file name");
    // stat() follows links, so a link to a regular file is read like the file itself.
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        const int error = errno;
        // A missing file and a path through something that is not a folder both read as file not
        // found; any other failure gives the system's own message.
        if (error == ENOENT || error == ENOTDIR)
            return QStringLiteral("file not found");
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (!S_ISREG(status.st_mode))
        return specialFileName(status.st_mode);
    // access() tests read permission for the real user before any open is tried.
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return QStringLiteral("permission denied");
    const std::int64_t bytes = status.st_size;
    // An empty project file is read as one without lines; an empty picture or music file holds
    // nothing to show or play.
    if (bytes == 0 && kind != InputFileKind::Project)
        return QStringLiteral("empty file");
    const std::int64_t largest = largestInputFileBytes(kind);
    // Sizes are rounded up to whole megabytes, so a project of 64 MB and one byte reports 65 MB
    // against at most 64 MB, not two equal numbers.
    if (bytes > largest)
        return QStringLiteral("the file is too large for %1 (%2 MB; at most %3 MB)")
            .arg(kindName(kind))
            .arg((bytes + megabyte - 1) / megabyte)
            .arg(largest / megabyte);
    return {};
}

Result<void> checkInputFile(const QString& path, InputFileKind kind)
{
    const QString problem = inputFileProblem(path, kind);
    if (problem.isEmpty())
        return {};
    if (path.isEmpty())
        return Error{QStringLiteral("cannot read %1: no file name").arg(kindName(kind)),
                     ErrorCode::InputUnreadable};
    return Error{QStringLiteral("cannot read %1: %2").arg(path, problem),
                 ErrorCode::InputUnreadable};
}

} // namespace lumetta
