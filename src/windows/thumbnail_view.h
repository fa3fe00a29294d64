#pragma once

#include <QListView>
#include <QPoint>
#include <QStringList>
#include <QTimer>

namespace lumetta {

// The grid of picture thumbnails. Besides selecting, it lets the user drag a thumbnail onto
// another one to move the picture there (a plain drag, or a double-click that starts the drag at
// once), and it takes picture files dropped from a file manager.
class ThumbnailView : public QListView
{
    Q_OBJECT

public:
    static QString pictureMimeType()
    {
        return QStringLiteral("application/x-lumetta-picture-index");
    }

    explicit ThumbnailView(QWidget* parent = nullptr);

    // The drop target under `point` (viewport coordinates): the row of the thumbnail cell there,
    // or the row count when the point lies past the last thumbnail or between cells.
    int dropTargetAt(QPoint point) const;

signals:
    // A thumbnail of this view was dropped: move picture `from` to `to` (`to` may be the row
    // count when dropped past the last thumbnail).
    void moveRequested(int from, int to);
    void filesDropped(const QStringList& paths);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startPictureDrag(int row);
    // Scrolls while a dragged thumbnail is held near the top or bottom edge, so that a picture
    // can be carried to any place of a long show.
    void followDragEdge(QPoint point);
    void scrollTowardsEdge();
    bool acceptsDrag(const QDropEvent* event) const;

    QPoint m_pressPoint;
    int m_pressRow = -1;
    QTimer m_edgeScrollTimer;
    int m_edgeScrollPixels = 0; // per tick; negative scrolls up
};

} // namespace lumetta
