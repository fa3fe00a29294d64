/*
 * Turns a transition choice into style writes on the selected pictures, one undoable edit step per
 * command. picturesOf narrows the selection to valid indexes, and stepName supplies the step's
 * name. assignTransitions and assignStyle open a Project::EditStep, write each style with setStyle
 * and then mark the project modified. assignCatalogueChoice routes a chooser icon index to one of
 * the two.
 */
#include "project/transition_assignment.h"

#include "project/project.h"
#include "transitions/random.h"
#include "transitions/transition_catalogue.h"

namespace lumetta {

namespace {

QList<int> picturesOf(const Project& project, const QList<int>& selection)
{
    QList<int> pictures;
    for (const int index : selection) {
        // Order and duplicates are kept, so a picture selected twice is written twice and the
        // later write stands.
        if (index >= 0 && index < project.pictureCount())
            pictures.append(index);
    }
    return pictures;
}

QString stepName(TransitionAssignment assignment)
{
    switch (assignment) {
    case TransitionAssignment::None:
        return QStringLiteral("No Effect");
    case TransitionAssignment::Random:
        return QStringLiteral("Random Effects");
    case TransitionAssignment::Serial:
        break;
    }
    return QStringLiteral("Serial Effects");
}

} // namespace

void assignTransitions(Project& project, TransitionAssignment assignment,
                       const QList<int>& selection)
{
    const QList<int> pictures = picturesOf(project, selection);
    // Nothing valid selected: no step is opened and the modified flag is left alone.
    if (pictures.isEmpty())
        return;

    // The step object lives to the end of the function, so every setStyle below and setModified
    // happen while it exists.
    Project::EditStep step(project, stepName(assignment));
    switch (assignment) {
    case TransitionAssignment::None:
        for (const int index : pictures)
            project.setStyle(index, 0);
        break;
    case TransitionAssignment::Random:
        // Draws 0 to 149: style 150 never comes up, while 0 and the styles the tree does not
        // offer do.
        for (const int index : pictures)
            project.setStyle(index, transitions::random(transitions::kLastOfferedStyle));
        break;
    case TransitionAssignment::Serial: {
        // Example: starting one below kLastOfferedStyle, three pictures get that style, then
        // kLastOfferedStyle, then 0. A first style above the constant gives the second picture 0.
        int style = project.picture(pictures.first()).style;
        for (const int index : pictures) {
            project.setStyle(index, style);
            style = style >= transitions::kLastOfferedStyle ? 0 : style + 1;
        }
        break;
    }
    }
    project.setModified(true);
}

void assignStyle(Project& project, int style, const QList<int>& selection)
{
    const QList<int> pictures = picturesOf(project, selection);
    if (pictures.isEmpty())
        return;
    Project::EditStep step(project, QStringLiteral("Transition Effect"));
    for (const int index : pictures)
        project.setStyle(index, style);
    project.setModified(true);
}

bool assignCatalogueChoice(Project& project, int iconIndex, const QList<int>& selection)
{
    switch (iconIndex) {
    case transitions::kGroupNode:
        return false;
    case transitions::kRandomNode:
        assignTransitions(project, TransitionAssignment::Random, selection);
        return true;
    case transitions::kSerialNode:
        assignTransitions(project, TransitionAssignment::Serial, selection);
        return true;
    // Every other index, negative ones included, is used directly as the fixed style.
    default:
        assignStyle(project, iconIndex, selection);
        return true;
    }
}

} // namespace lumetta
