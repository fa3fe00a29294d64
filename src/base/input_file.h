#pragma once

#include <cstdint>
#include <memory>

#include <QFile>
#include <QString>

#include "base/result.h"

namespace lumetta {

// What a file is read as; each kind has its own size bound.
enum class InputFileKind
{
    Project, // a .psp project or another text file of ours
    Picture, // a picture or a first frame
    Music,   // a soundtrack file
};

// The most bytes a file of the kind may hold. A project file is text of a few lines per
// picture; a picture file holds fewer bytes than its pixels, which may take at most 1 GB; a
// music file is streamed, and 16 GB is far more than a day of uncompressed CD sound.
std::int64_t largestInputFileBytes(InputFileKind kind);

// Whether a file may be read as the kind: its name holds no control characters (a NUL would
// cut the name short and name another file), it exists, it is a regular file (or a link to one)
// and it holds no more than the kind's bound (and, for a picture or music, not nothing). A named
// pipe, a device or a socket is refused before it is opened, since reading one may wait forever or
// never end. The error names the file and the problem: "cannot read /x/y.jpg: it is a named pipe
// (FIFO), not a file".
Result<void> checkInputFile(const QString& path, InputFileKind kind);

// The problem checkInputFile names, without the file name ("file not found"); empty when the
// file may be read.
QString inputFileProblem(const QString& path, InputFileKind kind);

// Opens a file that checkInputFile accepts, for reading. The checks are made again on the file
// opened, which is opened without waiting, so a file swapped for a pipe or a device after the
// first check is refused as well rather than waited on.
Result<std::unique_ptr<QFile>> openInputFile(const QString& path, InputFileKind kind);

} // namespace lumetta
