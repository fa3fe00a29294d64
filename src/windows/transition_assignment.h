#pragma once

#include <QList>

namespace lumetta {

class Project;

enum class TransitionAssignment
{
    None,   // style 0: the picture is shown at the end of its transition time
    Random, // a draw of the program-wide generator per picture: 0 to 149
    Serial, // the first picture's style, then counting up, 150 wrapping to 0
};

// Gives the pictures `selection` (indexes in the order they were selected) their transition
// styles. Random draws one number per picture in that order; Serial starts from the current
// style of the first one. Marks the project modified when anything is assigned.
void assignTransitions(Project& project, TransitionAssignment assignment,
                       const QList<int>& selection);

} // namespace lumetta
