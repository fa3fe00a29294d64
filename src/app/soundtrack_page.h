#pragma once

#include <QWidget>

class QTableWidget;

namespace lumetta {

class Project;

// The main window's Audio page: its tool bar, the note on "No Sound" and the soundtrack list,
// which follows the project. The buttons only announce themselves; the main window runs the
// commands.
class SoundtrackPage : public QWidget
{
    Q_OBJECT

public:
    explicit SoundtrackPage(const Project& project, QWidget* parent = nullptr);

    QTableWidget* list() const { return m_list; }
    // The selected row, -1 when none.
    int selectedRow() const;
    // The list keeps one selected row, so selecting all leaves the last one selected.
    void selectAllRows();
    void unselectAllRows();

signals:
    void addRequested();
    void removeRequested();
    void clearRequested();
    void silenceRequested();
    void playRequested();
    void stopRequested();
    void contextMenuRequested(const QPoint& globalPosition);

private:
    void fillList();

    const Project& m_project;
    QTableWidget* m_list = nullptr;
};

} // namespace lumetta
