#pragma once

#include <QString>

namespace lumetta {

// The folder that holds the companion files ("nosound.mp3", "first0.bmp", "first1.bmp", the
// help pages, the authoring program), always ending in "/". In order: the program's own folder
// when it has them (judged by "first0.bmp"), the installed data folder (../share/lumetta/ beside
// bin/), else the source tree's data/ folder the program was built from.
QString findProgramFolder(const QString& applicationDir);

// `folder` with a "/" added when it does not end in one.
QString withTrailingSlash(const QString& folder);

} // namespace lumetta
