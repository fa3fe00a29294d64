#include "base/safe_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace lumetta {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Error writeError(const QString& path, const QString& problem)
{
    return Error{QStringLiteral("cannot write %1: %2").arg(path, problem),
                 ErrorCode::OutputUnwritable};
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A temporary name for `target`: the prefix, 16 random hexadecimal digits and the start of the
// target's name, so that a person who finds one left over knows what it was.
QString temporaryNameFor(const QString& target)
{
    // The system's generator draws from the kernel's: nobody can tell the name in advance.
    const quint64 random = QRandomGenerator::system()->generate64();
    QString name = QString::fromLatin1(temporaryNamePrefix) +
                   QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
    // At most 48 characters of the name: four bytes each at worst, well within a name's 255.
    return name + QLatin1Char('-') + QFileInfo(target).fileName().left(48);
}

bool isTemporaryName(const char* name)
{
    const std::size_t prefix = std::strlen(temporaryNamePrefix);
    if (std::strncmp(name, temporaryNamePrefix, prefix) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + 16; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return name[prefix + 16] == '-';
}

// Takes the lock that says the temporary is in use; false when the file it was made as is gone
// already (a run cleaning the folder took it in the moment between creating and locking).
bool lockAsOwner(int descriptor)
{
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    struct stat status = {};
    return ::fstat(descriptor, &status) == 0 && status.st_nlink > 0;
}

Result<void> removeEntries(int folder);

// Removes the entry `name` of the open folder `parent`, and everything in it when it is a
// real folder. Links are removed themselves.
Result<void> removeEntry(int parent, const char* name, const QString& shownPath)
{
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return {};
    if (errno != EISDIR && errno != EPERM)
        return Error{QStringLiteral("cannot remove %1: %2").arg(shownPath, systemError(errno))};
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return Error{QStringLiteral("cannot remove %1: %2").arg(shownPath, systemError(errno))};
    Result<void> emptied = removeEntries(folder);
    ::close(folder);
    if (!emptied)
        return emptied;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return Error{QStringLiteral("cannot remove %1: %2").arg(shownPath, systemError(errno))};
    return {};
}

// Removes everything in the open folder `folder` (which stays open; the caller closes it).
Result<void> removeEntries(int folder)
{
    const int listed = ::dup(folder);
    if (listed < 0)
        return Error{QStringLiteral("cannot list a folder: %1").arg(systemError(errno))};
    DIR* directory = ::fdopendir(listed);
    if (directory == nullptr) {
        ::close(listed);
        return Error{QStringLiteral("cannot list a folder: %1").arg(systemError(errno))};
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(directory);
    for (const QByteArray& name : names) {
        if (Result<void> removed = removeEntry(folder, name.constData(), QFile::decodeName(name));
            !removed)
            return removed;
    }
    return {};
}

// Only a file (or a link, which is replaced itself) gives way to a finished output: a folder,
// a device, a pipe or a socket at the name is refused now, never replaced.
Result<void> checkReplaceable(const QString& target)
{
    struct stat there = {};
    if (::lstat(encoded(target).constData(), &there) != 0 || S_ISREG(there.st_mode) ||
        S_ISLNK(there.st_mode))
        return {};
    return writeError(target,
                      S_ISDIR(there.st_mode)
                          ? QStringLiteral("it is a folder")
                          : QStringLiteral("it is a device, a pipe or a socket, not a file"));
}

} // namespace

Result<PendingFile> PendingFile::create(const QString& target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (Result<void> replaceable = checkReplaceable(target); !replaceable)
        return replaceable.error();
    removeLeftTemporaries(folder);
    PendingFile file;
    file.m_target = target;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = QDir(folder).filePath(temporaryNameFor(target));
        const int descriptor = ::open(encoded(path).constData(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return writeError(target, systemError(errno));
        }
        if (!lockAsOwner(descriptor)) {
            ::close(descriptor);
            continue;
        }
        file.m_temporaryPath = path;
        file.m_descriptor = descriptor;
        // A replaced file keeps its permissions; a new one gets the usual ones.
        struct stat existing = {};
        if (::stat(encoded(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(descriptor, existing.st_mode & 0777);
        return file;
    }
    return writeError(target, QStringLiteral("no temporary file could be made beside it"));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporaryPath(std::move(other.m_temporaryPath)),
      m_descriptor(std::exchange(other.m_descriptor, -1))
{}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_temporaryPath = std::move(other.m_temporaryPath);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::targetExists() const
{
    struct stat status = {};
    return ::lstat(encoded(m_target).constData(), &status) == 0;
}

Result<void> PendingFile::commit()
{
    if (m_descriptor < 0)
        return writeError(m_target, QStringLiteral("it was not written"));
    if (::fsync(m_descriptor) != 0 && errno != EINVAL)
        return writeError(m_target, systemError(errno));
    if (::rename(encoded(m_temporaryPath).constData(), encoded(m_target).constData()) != 0)
        return writeError(m_target, systemError(errno));
    // Unlocked by closing, once the name is no longer a temporary's.
    ::close(m_descriptor);
    m_descriptor = -1;
    m_temporaryPath.clear();
    return {};
}

Result<bool> PendingFile::commitIfFree()
{
    if (m_descriptor < 0)
        return writeError(m_target, QStringLiteral("it was not written"));
    if (::fsync(m_descriptor) != 0 && errno != EINVAL)
        return writeError(m_target, systemError(errno));
    const QByteArray from = encoded(m_temporaryPath);
    const QByteArray to = encoded(m_target);
    int status =
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (status != 0 && errno == EINVAL) {
        // A file system without that kind of rename: a new link fails the same way on a name
        // that is taken.
        status = ::link(from.constData(), to.constData());
        if (status == 0)
            ::unlink(from.constData());
    }
    if (status != 0) {
        if (errno != EEXIST)
            return writeError(m_target, systemError(errno));
        discard();
        return false;
    }
    ::close(m_descriptor);
    m_descriptor = -1;
    m_temporaryPath.clear();
    return true;
}

void PendingFile::discard()
{
    if (m_descriptor < 0)
        return;
    ::unlink(encoded(m_temporaryPath).constData());
    ::close(m_descriptor);
    m_descriptor = -1;
    m_temporaryPath.clear();
}

Result<PendingFolder> PendingFolder::create(const QString& near)
{
    const QString folder = QFileInfo(near).absolutePath();
    removeLeftTemporaries(folder);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = QDir(folder).filePath(temporaryNameFor(near));
        if (::mkdir(encoded(path).constData(), 0700) != 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return writeError(near, systemError(errno));
        }
        const int descriptor =
            ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0 || !lockAsOwner(descriptor)) {
            if (descriptor >= 0)
                ::close(descriptor);
            continue;
        }
        PendingFolder created;
        created.m_path = path;
        created.m_descriptor = descriptor;
        return created;
    }
    return writeError(near, QStringLiteral("no temporary folder could be made beside it"));
}

PendingFolder::PendingFolder(PendingFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1))
{}

PendingFolder& PendingFolder::operator=(PendingFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

PendingFolder::~PendingFolder()
{
    remove();
}

QString PendingFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

void PendingFolder::remove()
{
    if (m_descriptor < 0)
        return;
    (void)removeTree(m_path);
    ::close(m_descriptor);
    m_descriptor = -1;
}

void removeLeftTemporaries(const QString& folder)
{
    const int descriptor = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return;
    }
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(directory)) {
        if (isTemporaryName(entry->d_name))
            candidates.append(QByteArray(entry->d_name));
    }
    for (const QByteArray& name : candidates) {
        // Only what a run makes: a file or a folder, never a link, a pipe or a device.
        struct stat kind = {};
        if (::fstatat(descriptor, name.constData(), &kind, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(kind.st_mode) || S_ISDIR(kind.st_mode)))
            continue;
        const int held =
            ::openat(descriptor, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held < 0)
            continue;
        // A lock that can be taken has no owner any more.
        struct stat opened = {};
        struct stat named = {};
        if (::flock(held, LOCK_EX | LOCK_NB) == 0 && ::fstat(held, &opened) == 0 &&
            ::fstatat(descriptor, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            (void)removeEntry(descriptor, name.constData(), QFile::decodeName(name));
        }
        ::close(held);
    }
    ::closedir(directory);
}

Result<void> removeTree(const QString& path)
{
    const QFileInfo info(path);
    const int parent =
        ::open(encoded(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return Error{QStringLiteral("cannot remove %1: %2").arg(path, systemError(errno))};
    Result<void> removed = removeEntry(parent, encoded(info.fileName()).constData(), path);
    ::close(parent);
    return removed;
}

Result<void> moveIntoPlace(const QString& from, const QString& to)
{
    const QByteArray source = encoded(from);
    const QByteArray destination = encoded(to);
    struct stat moved = {};
    if (::lstat(source.constData(), &moved) != 0)
        return writeError(to, systemError(errno));
    if (!S_ISDIR(moved.st_mode)) {
        if (Result<void> replaceable = checkReplaceable(to); !replaceable)
            return replaceable;
        if (::rename(source.constData(), destination.constData()) != 0)
            return writeError(to, systemError(errno));
        return {};
    }
    struct stat there = {};
    if (::lstat(destination.constData(), &there) != 0) {
        if (errno != ENOENT)
            return writeError(to, systemError(errno));
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(),
                        RENAME_NOREPLACE) != 0 &&
            (errno != EINVAL || ::rename(source.constData(), destination.constData()) != 0))
            return writeError(to, systemError(errno));
        return {};
    }
    if (!S_ISDIR(there.st_mode))
        return Error{
            QStringLiteral("cannot replace %1: it is not a folder%2")
                .arg(to, S_ISLNK(there.st_mode) ? QStringLiteral(" but a link") : QString()),
            ErrorCode::OutputUnwritable};
    // Exchanged in one step: the old folder ends up at `from`, for its owner to remove.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(),
                    RENAME_EXCHANGE) == 0)
        return {};
    if (errno != EINVAL)
        return writeError(to, systemError(errno));
    // A file system without exchange: the old folder steps aside first.
    const QByteArray aside = source + ".old";
    if (::rename(destination.constData(), aside.constData()) != 0)
        return writeError(to, systemError(errno));
    if (::rename(source.constData(), destination.constData()) != 0) {
        const int error = errno;
        ::rename(aside.constData(), destination.constData());
        return writeError(to, systemError(error));
    }
    ::rename(aside.constData(), source.constData());
    return {};
}

Result<void> refuseInputAsOutput(const QString& output, const QList<ShowInput>& inputs)
{
    struct stat written = {};
    if (::stat(encoded(output).constData(), &written) != 0)
        return {}; // nothing there (or a dangling link): no input can be it
    for (const ShowInput& input : inputs) {
        struct stat read = {};
        if (input.path.isEmpty() || ::stat(encoded(input.path).constData(), &read) != 0)
            continue;
        if (read.st_dev == written.st_dev && read.st_ino == written.st_ino)
            return Error{QStringLiteral("cannot write %1: it is the %2 %3 of the show, which "
                                        "would be lost; choose another name")
                             .arg(output, input.role, input.path),
                         ErrorCode::OutputUnwritable};
    }
    return {};
}

} // namespace lumetta
