#pragma once

#include <QString>

namespace lumetta {

// Where the file name in `path` begins: after its last '/' or '\' (a name typed on Windows
// keeps its backslashes), 0 for a bare name.
qsizetype fileNameStart(const QString& path);

// The position of the dot that begins the extension of the file name in `path`: its last dot,
// never one of a folder ("D:/shows 2005.1/trip" has none). -1 when the name has no dot.
qsizetype extensionDot(const QString& path);

} // namespace lumetta
