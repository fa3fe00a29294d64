#pragma once

#include <QWidget>

class QToolButton;

namespace lumetta {

class DockSite;

// The main window's Image page: its tool bar and, below it, the docking site of the transition
// chooser, the picture list and the picture window. The buttons only announce themselves; the
// main window runs the commands and docks the tool windows.
class ImagePage : public QWidget
{
    Q_OBJECT

public:
    explicit ImagePage(QWidget* parent = nullptr);

    DockSite* dockSite() const { return m_dockSite; }
    // "first frame": its picture shows whether the show has a still first frame.
    QToolButton* firstFrameButton() const { return m_firstFrameButton; }

signals:
    void addRequested();
    void removeRequested();
    void clearRequested();
    void refreshRequested();
    void firstFrameRequested();

private:
    DockSite* m_dockSite = nullptr;
    QToolButton* m_firstFrameButton = nullptr;
};

} // namespace lumetta
