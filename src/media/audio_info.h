#pragma once

#include <optional>

#include <QString>

#include "base/ffmpeg.h"

namespace lumetta {

// Opens a music file for reading. Its format is probed among audio containers only (MP3, WAV
// and the other common ones, never a playlist or a format that makes its sound from a script),
// nothing but the file itself is opened, and only audio decoders run while its streams are
// examined, so a cover picture is never decoded. A WAV file whose header chunks claim more than
// the file holds is refused before FFmpeg reads it. Null when the file cannot be opened, with
// the FFmpeg status in `status` when given: AVERROR_INVALIDDATA when it is no such container or
// a damaged one.
// `prepared`, when given, is an allocated context to open with; it is consumed either way.
InputContextPtr openMusicInput(const QString& path, int* status = nullptr,
                               AVFormatContext* prepared = nullptr);

// The play time of an audio file (MP3, WAV or another common audio container) in seconds, exact
// for variable-bit-rate MP3 files too. None when the file is missing or holds no readable audio,
// or when its times say it plays for more than a year (a damaged file, or one with a gap of
// billions of ticks).
std::optional<double> audioPlaySeconds(const QString& path);

// The play time as a soundtrack row stores it: whole seconds, truncated toward zero.
std::optional<int> audioPlayWholeSeconds(const QString& path);

} // namespace lumetta
