#pragma once

#include <QString>
#include <QStringList>

#include "base/result.h"

namespace lumetta {

// The lines of a text file, without their line ends (CRLF, LF or CR). The bytes are taken as
// UTF-8 when they are valid UTF-8 (a byte order mark is dropped), as UTF-16 when they start with
// its byte order mark, and as Windows-1252 otherwise, the code page older files were written in.
Result<QStringList> readTextFileLines(const QString& fileName);

// Decodes text bytes the way readTextFileLines does.
QString decodeText(const QByteArray& bytes);

// Writes the lines as UTF-8, each ended by CRLF. The text goes to a temporary file in the same
// folder that replaces the old file only once it is complete, so a failed write leaves the old
// file untouched; the error gives the system's reason.
Result<void> writeTextFileLines(const QString& fileName, const QStringList& lines);

} // namespace lumetta
