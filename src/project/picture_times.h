#pragma once

#include <QList>

namespace lumetta {

class Project;

// The two times of a picture: its transition and its interval (the hold after the transition).
enum class PictureTime
{
    Transition,
    Interval,
};

// Gives the `pictures` the time `which` of `seconds`. A picture is never left with both times
// at 0: when one becomes 0 while the other is 0, the other becomes 1 second. Only values that
// differ are written. Returns the pictures whose other time was raised to 1 that way.
QList<int> setPictureTime(Project& project, PictureTime which, int seconds,
                          const QList<int>& pictures);

enum class Synchronization
{
    NoPictures, // nothing to spread the music over; the project is left alone
    Unchanged,  // two pictures and a remainder: no time changes
    Assigned,
};

// Spreads the soundtrack's total seconds over the pictures so that together they last as long
// as the music. Each picture gets the whole seconds the music gives every one of them, the
// transition the larger half and the interval the smaller; the seconds left over go to the last
// picture in the same way. With a remainder and just two pictures nothing is assigned. Marks
// the project modified whenever it has pictures.
Synchronization synchronizeTimes(Project& project);

} // namespace lumetta
