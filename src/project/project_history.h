#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QList>
#include <QString>

#include "project/project_data.h"

namespace lumetta {

// The reversible changes the Project's edits are made of. Each records just what it changed, so
// that a step of "Apply to all" on a long show costs a few bytes per picture, not a copy of the
// show.
namespace history {

// A picture that came in at `index` (inserted) or left from there (removed), with everything
// it held.
struct PictureInserted
{
    int index = 0;
    PictureEntry entry;
};

struct PictureRemoved
{
    int index = 0;
    PictureEntry entry;
};

// The picture at `from` went to `to` (after clamping to the show).
struct PictureMoved
{
    int from = 0;
    int to = 0;
};

// A picture's style and times before and after.
struct PictureValues
{
    int index = 0;
    int styleBefore = 0;
    int styleAfter = 0;
    int transitionBefore = 0;
    int transitionAfter = 0;
    int intervalBefore = 0;
    int intervalAfter = 0;
};

struct PictureCaption
{
    int index = 0;
    QString before;
    QString after;
};

struct PictureMotionChanged
{
    int index = 0;
    std::optional<PictureMotion> before;
    std::optional<PictureMotion> after;
};

// Changes of values that follow one another are kept together, in a compact array: "Apply to
// all" on a long show is one run of small records.
struct PictureValuesRun
{
    std::vector<PictureValues> values;
};

struct PictureCaptionsRun
{
    std::vector<PictureCaption> captions;
};

struct SoundtrackReplaced
{
    QList<SoundtrackRow> before;
    QList<SoundtrackRow> after;
};

struct FirstFrameReplaced
{
    QString before;
    QString after;
};

using Change = std::variant<PictureInserted, PictureRemoved, PictureMoved, PictureValuesRun,
                            PictureCaptionsRun, SoundtrackReplaced, FirstFrameReplaced,
                            PictureMotionChanged>;

// One undoable step: the changes of one command, in the order they were made.
struct Step
{
    QString name; // "Synchronize", shown as "Undo Synchronize"
    QString mergeKey;
    std::vector<Change> changes;
    bool modifiedBefore = false; // projectModified before the step and after it
    bool modifiedAfter = false;
};

} // namespace history

} // namespace lumetta
