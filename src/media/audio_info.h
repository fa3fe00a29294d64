#pragma once

#include <optional>

#include <QString>

namespace lumetta {

// The play time of an audio file (MP3, WAV or anything else FFmpeg reads) in seconds, exact for
// variable-bit-rate MP3 files too. None when the file is missing or holds no readable audio.
std::optional<double> audioPlaySeconds(const QString& path);

// The play time as a soundtrack row stores it: whole seconds, truncated toward zero.
std::optional<int> audioPlayWholeSeconds(const QString& path);

} // namespace lumetta
