/*
 * Locates where a path's file name and its extension begin, treating '/' and '\' alike as
 * separators.
 */
#include "base/file_names.h"

#include <algorithm>

namespace lumetta {

qsizetype fileNameStart(const QString& path)
{
    // With neither separator present both searches return -1, so the name starts at 0.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

qsizetype extensionDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= fileNameStart(path) ? dot : -1;
}

} // namespace lumetta
