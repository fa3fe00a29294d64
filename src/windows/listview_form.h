#pragma once

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

class QItemSelection;
class QMenu;
class QTimer;

namespace lumetta {

class PictureListModel;
class Project;
class ThumbnailCache;
class ThumbnailDelegate;
class ThumbnailView;
class TransitionIcons;

// The "List of Pictures" window: one thumbnail per picture in show order. Selecting a thumbnail
// makes that picture the current one; dragging a thumbnail onto another moves the picture there.
class ListviewForm : public QWidget
{
    Q_OBJECT

public:
    ListviewForm(Project& project, const TransitionIcons& icons, QWidget* parent = nullptr);
    ~ListviewForm() override;

    ThumbnailView* view() const { return m_view; }
    ThumbnailCache& thumbnails() const { return *m_thumbnails; }

    // The selected pictures in ascending order.
    QList<int> selectedPictures() const;
    // The selected pictures in the order they were selected (all in show order after "select
    // all"). The transition commands go through them in this order.
    QList<int> selectionOrder() const { return m_selectionOrder; }
    // The selected picture the view acts on (its current index), -1 when none.
    int selectedPicture() const;

    void selectPicture(int index);
    void selectAllPictures();
    void unselectAllPictures();

    // Moves the dragged picture `from` onto the thumbnail `to`: the picture ends up at `to`, the
    // ones in between shift by one, and the moved picture is selected. A drop past the last
    // thumbnail (`to` >= the picture count) changes nothing.
    void movePicture(int from, int to);

    // The menu shown on a right click in the view.
    void setContextMenu(QMenu* menu);

    // Makes every thumbnail again from its file at the next paint (after the pictures were
    // edited by another program).
    void reloadThumbnails();

signals:
    // The user selected a thumbnail (click or keyboard); the picture window shows it.
    void pictureSelected(int index);
    void filesDropped(const QStringList& paths);
    // Pictures whose files turned out damaged while their thumbnails were made: one message per
    // file, naming it. Gathered for a moment, so that a project full of them gives one report.
    void picturesDamaged(const QStringList& messages);

private:
    void selectAppendedPicture(int index);
    void followCurrentIndex();
    void trackSelectionOrder(const QItemSelection& selected, const QItemSelection& deselected);
    void resetSelectionOrder();
    void noteDamagedPicture(const QString& message);

    Project& m_project;
    ThumbnailCache* m_thumbnails = nullptr;
    PictureListModel* m_model = nullptr;
    ThumbnailDelegate* m_delegate = nullptr;
    ThumbnailView* m_view = nullptr;
    QMenu* m_contextMenu = nullptr;
    QList<int> m_selectionOrder;
    QTimer* m_damageReport = nullptr;
    QStringList m_damageToReport;
    QSet<QString> m_damageReported;
};

} // namespace lumetta
