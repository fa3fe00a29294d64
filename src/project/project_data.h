#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "project/picture_motion.h"

namespace lumetta {

// The caption record every new picture gets, and that stands in wherever a picture has none.
inline constexpr char16_t defaultCaptionRecord[] =
    u"0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||";

inline constexpr int defaultTransitionSeconds = 3;
inline constexpr int defaultIntervalSeconds = 3;
// The longest transition or interval a project file may give: a day. The editor offers up to
// 200 seconds and "Synchronize" spreads a soundtrack of many hours; a larger value can only be
// a hand-edited or damaged file.
inline constexpr int highestPictureSeconds = 24 * 60 * 60;

// One picture of the show. Its position in ProjectData::pictures is its place in the show.
struct PictureEntry
{
    QString path;  // full path as the user chose it
    int style = 0; // transition style 0..154 that brings this picture in
    int transitionSeconds = defaultTransitionSeconds;
    int intervalSeconds = defaultIntervalSeconds; // hold after the transition
    QString captionRecord = QString::fromUtf16(defaultCaptionRecord);
    QString infoLabel; // "1024x768x24b", from the file's header
    std::optional<PictureMotion> motion; // none: the picture stays still

    friend bool operator==(const PictureEntry&, const PictureEntry&) = default;
};

// One music file of the soundtrack, in play order.
struct SoundtrackRow
{
    QString path;
    std::optional<int> playSeconds; // none when the file did not exist when the row was made
    bool playTimePending = false;   // the play time is still being counted (counts 0 meanwhile)

    friend bool operator==(const SoundtrackRow&, const SoundtrackRow&) = default;
};

// Everything one slide show consists of, as a plain value. The Project object owns one; the
// conversion works on a copy taken when it starts.
struct ProjectData
{
    QList<PictureEntry> pictures;
    QList<SoundtrackRow> soundtrack;
    QString firstFrameFile; // "" means no still first frame

    friend bool operator==(const ProjectData&, const ProjectData&) = default;
};

} // namespace lumetta
