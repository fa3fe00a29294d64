#pragma once

#include <QWidget>

#include "project/transition_assignment.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace lumetta {

class ListviewForm;
class Project;
class TransitionIcons;

// The "Transition Effects" chooser: a tree of named effects. Choosing a node gives its effect
// (or Random, or a series) to the pictures selected in the picture list, in the order they were
// selected, and shows a quick preview of the current picture in the picture window.
class TransitionForm : public QWidget
{
    Q_OBJECT

public:
    TransitionForm(Project& project, const TransitionIcons& icons, ListviewForm& pictures,
                   QWidget* parent = nullptr);
    ~TransitionForm() override;

    // Wide enough to read every label without scrolling sideways.
    QSize sizeHint() const override { return {m_readableWidth, 300}; }

    QTreeWidget* tree() const { return m_tree; }

    // Selects the first node, in tree order, that stands for `style`, without assigning it: the
    // picture window shows the style of the picture it shows. Without such a node the tree stays
    // as it is. The next choice of the user assigns as usual.
    void showStyle(int style);

    // While on, a choice in the tree also asks for a quick preview of the current picture. The
    // picture window turns it off while it selects a node itself. On at start.
    void setFollowingChooser(bool on) { m_followingChooser = on; }

    // The "None", "Random" and "Serial" commands of the menus, on the selected pictures.
    void assignToSelection(TransitionAssignment assignment);

signals:
    // Show `picture` in the picture window with the quick effect of `style`.
    void quickPreviewRequested(int picture, int style);

private:
    enum class Echo
    {
        Idle,
        Armed, // the next selection change is the program's own, not the user's choice
    };

    void buildTree();
    // The width at which the tree shows its longest label whole.
    int widthForLabels() const;
    void choose(QTreeWidgetItem* node);
    void repaintThumbnails();

    Project& m_project;
    const TransitionIcons& m_icons;
    ListviewForm& m_pictures;
    QTreeWidget* m_tree = nullptr;
    Echo m_echo = Echo::Idle;
    bool m_followingChooser = true;
    int m_readableWidth = 180;
};

} // namespace lumetta
