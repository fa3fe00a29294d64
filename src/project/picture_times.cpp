/*
 * Sets the transition or interval time of chosen pictures and spreads the soundtrack's length over
 * every picture, writing through Project's own setters so that each change is recorded for undo.
 * Each public function opens one Project::EditStep; the setters' own steps nest inside it, so the
 * whole action undoes at once. writeTime skips values that are already equal, so unchanged
 * pictures add nothing to the step.
 */
#include "project/picture_times.h"

#include "project/project.h"

namespace lumetta {

namespace {

int timeOf(const PictureEntry& picture, PictureTime which)
{
    return which == PictureTime::Transition ? picture.transitionSeconds : picture.intervalSeconds;
}

void writeTime(Project& project, int index, PictureTime which, int seconds)
{
    // An equal value is left alone, so it neither enters the undo step nor marks the project
    // modified.
    if (timeOf(project.picture(index), which) == seconds)
        return;
    if (which == PictureTime::Transition)
        project.setTransitionSeconds(index, seconds);
    else
        project.setIntervalSeconds(index, seconds);
}

PictureTime otherTime(PictureTime which)
{
    return which == PictureTime::Transition ? PictureTime::Interval : PictureTime::Transition;
}

} // namespace

QList<int> setPictureTime(Project& project, PictureTime which, int seconds,
                          const QList<int>& pictures)
{
    Project::EditStep step(project, which == PictureTime::Transition
                                        ? QStringLiteral("Transition Time")
                                        : QStringLiteral("Interval Time"));
    QList<int> raised;
    for (const int index : pictures) {
        // Indexes outside the picture list are skipped.
        if (index < 0 || index >= project.pictureCount())
            continue;
        writeTime(project, index, which, seconds);
        const PictureTime other = otherTime(which);
        // A picture with both times at 0 would have no time on screen, so the other time is raised
        // to 1 and the index is collected for the result.
        if (seconds == 0 && timeOf(project.picture(index), other) == 0) {
            writeTime(project, index, other, 1);
            raised.append(index);
        }
    }
    return raised;
}

Synchronization synchronizeTimes(Project& project)
{
    const int count = project.pictureCount();
    if (count == 0)
        return Synchronization::NoPictures;
    Project::EditStep step(project, QStringLiteral("Synchronize"));
    project.setModified(true);

    const int audioSeconds = project.totalAudioSeconds();
    // Example: 100 seconds of music over 3 pictures gives 33 each with remainder 1. Each picture
    // gets transition 17 and interval 16, and the last one gets 1 more transition second (18 + 16
    // = 34), for a total of 100.
    const int each = audioSeconds / count;
    const int remainder = audioSeconds % count;
    // The return comes after setModified above, so the project stays marked modified while no time
    // changes.
    if (remainder > 0 && count == 2)
        return Synchronization::Unchanged;

    // An odd share gives the extra second to the transition: 33 becomes 17 + 16.
    const int eachTransition = (each + 1) / 2;
    const int eachInterval = each / 2;
    for (int index = 0; index < count; ++index) {
        int transition = eachTransition;
        int interval = eachInterval;
        if (index == count - 1) {
            transition += (remainder + 1) / 2;
            interval += remainder / 2;
        }
        writeTime(project, index, PictureTime::Transition, transition);
        writeTime(project, index, PictureTime::Interval, interval);
    }
    return Synchronization::Assigned;
}

} // namespace lumetta
