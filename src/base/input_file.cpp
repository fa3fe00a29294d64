#include "base/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// A name with a control character (a NUL, a line break, an escape) is no name a user chose in a
// file dialog; a NUL would even end the name early, at another file.
bool hasControlCharacter(const QString& path)
{
    return std::any_of(path.cbegin(), path.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString cannotRead(const QString& path, InputFileKind kind, const QString& problem)
{
    if (path.isEmpty())
        return QStringLiteral("cannot read %1: %2").arg(kindName(kind), problem);
    return QStringLiteral("cannot read %1: %2").arg(path, problem);
}

// The problem with a file of the kind given its status; empty when there is none.
QString statusProblem(const struct stat& status, InputFileKind kind)
{
    if (!S_ISREG(status.st_mode))
        return specialFileName(status.st_mode);
    const std::int64_t bytes = status.st_size;
    // An empty project file is read as one without lines; an empty picture or music file holds
    // nothing to show or play.
    if (bytes == 0 && kind != InputFileKind::Project)
        return QStringLiteral("empty file");
    const std::int64_t largest = largestInputFileBytes(kind);
    if (bytes > largest)
        return QStringLiteral("the file is too large for %1 (%2 MB; at most %3 MB)")
            .arg(kindName(kind))
            .arg((bytes + megabyte - 1) / megabyte)
            .arg(largest / megabyte);
    return {};
}

} // namespace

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
    if (hasControlCharacter(path))
        return QStringLiteral("the file name holds a control character");
    // stat() follows links, so a link to a regular file is read like the file itself.
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return QStringLiteral("file not found");
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (!S_ISREG(status.st_mode))
        return specialFileName(status.st_mode);
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return QStringLiteral("permission denied");
    return statusProblem(status, kind);
}

Result<void> checkInputFile(const QString& path, InputFileKind kind)
{
    const QString problem = inputFileProblem(path, kind);
    if (problem.isEmpty())
        return {};
    return Error{cannotRead(path, kind, problem), ErrorCode::InputUnreadable};
}

Result<std::unique_ptr<QFile>> openInputFile(const QString& path, InputFileKind kind)
{
    if (Result<void> checked = checkInputFile(path, kind); !checked)
        return checked.error();
    const auto failure = [&](const QString& problem) {
        return Error{cannotRead(path, kind, problem), ErrorCode::InputUnreadable};
    };
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status = {};
    QString problem;
    if (::fstat(descriptor, &status) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    else
        problem = statusProblem(status, kind);
    const int flags = problem.isEmpty() ? ::fcntl(descriptor, F_GETFL) : -1;
    if (problem.isEmpty() && (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0))
        problem = QString::fromLocal8Bit(std::strerror(errno));
    if (!problem.isEmpty()) {
        ::close(descriptor);
        return failure(problem);
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return failure(file->errorString());
    }
    return file;
}

} // namespace lumetta
