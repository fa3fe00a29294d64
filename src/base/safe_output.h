#pragma once

// Outputs are written where nothing else can reach them and moved into place only when
// complete, so that an earlier file of the same name survives a failure, a full disk, a stop or a
// kill.
//
// Every output is first written under a private temporary name in its target folder:
// ".lumetta-part-" followed by 16 random hexadecimal digits, a "-" and the start of the target's
// own name. It is created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW), so that nothing that was
// there, a link least of all, is ever written through. While it lives its owner holds an
// exclusive lock (flock) on it; the lock goes with the process, so a temporary that nobody holds
// was left by a run that was killed, and the next output made in that folder removes it.
// Temporary folders (the work folder of a disc image) follow the same rules.

#include <QList>
#include <QString>

#include "base/result.h"

namespace lumetta {

// The start of every temporary name, files and folders alike.
inline constexpr char temporaryNamePrefix[] = ".lumetta-part-";

// A file being written under a temporary name beside its target.
class PendingFile
{
public:
    // Creates the temporary beside `target` (whose folder must exist), after removing what
    // killed runs left in that folder. The error names `target`.
    static Result<PendingFile> create(const QString& target);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile(); // removes the temporary unless it was moved into place

    // Open for reading and writing; stays owned by this object.
    int descriptor() const { return m_descriptor; }
    const QString& target() const { return m_target; }
    const QString& temporaryPath() const { return m_temporaryPath; }

    // Whether something (a file, a link, anything) is at the target's name now.
    bool targetExists() const;
    // Writes the data through to the disk and renames the temporary over the target: the old
    // file is replaced in one step or, when this fails, left as it was. A link at the target's
    // name is replaced itself, never written through.
    Result<void> commit();
    // As commit(), but only where nothing is at the target's name: true when moved into place,
    // false (the temporary removed) when something was there.
    Result<bool> commitIfFree();
    // Removes the temporary.
    void discard();

private:
    PendingFile() = default;

    QString m_target;
    QString m_temporaryPath;
    int m_descriptor = -1;
};

// A private folder (mode 0700) beside `near` in its folder, for tools that write several files
// or write by name; removed with everything in it, without following links, when it goes.
class PendingFolder
{
public:
    static Result<PendingFolder> create(const QString& near);

    PendingFolder(PendingFolder&& other) noexcept;
    PendingFolder& operator=(PendingFolder&& other) noexcept;
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;
    ~PendingFolder();

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;

private:
    PendingFolder() = default;
    void remove();

    QString m_path;
    int m_descriptor = -1; // holds the lock
};

// Removes the temporaries in `folder` whose owners are gone.
void removeLeftTemporaries(const QString& folder);

// Removes `path` and, when it is a real folder, everything in it. A link is removed itself;
// nothing it points to is touched.
Result<void> removeTree(const QString& path);

// Moves `from` (a file or folder) to `to` in one step, both in one folder. A file replaces what
// is there; a folder replaces only a real folder, whose old contents are left at `from`.
Result<void> moveIntoPlace(const QString& from, const QString& to);

// One of the files a show is made from, and what it is to the show ("picture", "music file").
struct ShowInput
{
    QString path;
    QString role;
};

// Refuses an output that is one of the inputs: the same file (device and inode), also where
// either name is a link to the other. Nothing is opened.
Result<void> refuseInputAsOutput(const QString& output, const QList<ShowInput>& inputs);

} // namespace lumetta
