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

// The assignments write the styles of the pictures `selection` (indexes in the order they were
// selected; indexes out of range are left out) and mark the project modified when anything is
// assigned.

// Random draws one number per picture in selection order; Serial starts from the current style
// of the first one.
void assignTransitions(Project& project, TransitionAssignment assignment,
                       const QList<int>& selection);

// Every selected picture gets `style`.
void assignStyle(Project& project, int style, const QList<int>& selection);

// What a node of the chooser's tree stands for, by its icon index: Random, Serial or a fixed
// style. A group node assigns nothing; the result says whether the node is one that assigns.
bool assignCatalogueChoice(Project& project, int iconIndex, const QList<int>& selection);

} // namespace lumetta
