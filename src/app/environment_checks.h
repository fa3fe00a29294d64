#pragma once

#include <QString>

namespace lumetta {

// The graphics library version string in the form "4.09.00.0904"; "" when unknown.
//
// Linux has no DirectX. What the check really asks is whether the desktop can draw the
// program's windows, so this answers "4.09.00.0000" (version 9, enough) whenever Qt runs on a
// working graphics platform with a screen, and "" otherwise. A working system never warns.
QString graphicsLibraryVersion();

// True when the version string asks for the "please install DirectX 9" message: an empty string,
// or third and fourth characters that read as a number below 9. Characters that are not digits
// count like a missing value.
bool graphicsLibraryMessageNeeded(const QString& version);

QString graphicsLibraryMessage();

// True when a desktop of `bitsPerPixel` needs the colour depth warning (16 bits or fewer).
bool colorDepthWarningNeeded(int bitsPerPixel);

// The bits per pixel of the primary screen; 0 when there is none.
int desktopColorDepth();

} // namespace lumetta
