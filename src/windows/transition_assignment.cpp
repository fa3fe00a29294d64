/*
 * Gives each valid selected picture a transition style by one of three rules, then marks the
 * project modified.
 */
#include "windows/transition_assignment.h"

#include "project/project.h"
#include "transitions/random.h"

namespace lumetta {

namespace {

constexpr int kLastOfferedStyle = 150;

} // namespace

void assignTransitions(Project& project, TransitionAssignment assignment,
                       const QList<int>& selection)
{
    // Out-of-range indexes are dropped. Duplicates stay and are assigned again, which advances
    // Serial once more.
    QList<int> pictures;
    for (const int index : selection) {
        if (index >= 0 && index < project.pictureCount())
            pictures.append(index);
    }
    if (pictures.isEmpty())
        return;

    switch (assignment) {
    case TransitionAssignment::None:
        for (const int index : pictures)
            project.setStyle(index, 0);
        break;
    case TransitionAssignment::Random:
        for (const int index : pictures)
            project.setStyle(index, transitions::random(kLastOfferedStyle));
        break;
    case TransitionAssignment::Serial: {
        int style = project.picture(pictures.first()).style;
        for (const int index : pictures) {
            project.setStyle(index, style);
            // After 150 the series restarts at 0: starting at 149, the styles run 149, 150, 0, 1.
            style = style >= kLastOfferedStyle ? 0 : style + 1;
        }
        break;
    }
    }
    project.setModified(true);
}

} // namespace lumetta
