/*
 * Shows the pictures as a wrapping grid of same-size cells and handles dragging them. A press on a
 * thumbnail records its row. Moving past the drag distance, or double-clicking, starts a drag that
 * carries the row; the same view accepts it and emits moveRequested with the target from
 * dropTargetAt. Dropped local files are emitted as paths, and while a drag hovers near the top or
 * bottom edge a 40-millisecond timer scrolls by the step followDragEdge sets.
 */
#include "windows/thumbnail_view.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "windows/picture_list_model.h"

namespace lumetta {

ThumbnailView::ThumbnailView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("ThumbnailView1"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view starts its own drags; Qt's item drag-and-drop stays off.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    m_edgeScrollTimer.setInterval(40);
    connect(&m_edgeScrollTimer, &QTimer::timeout, this, &ThumbnailView::scrollTowardsEdge);
}

void ThumbnailView::followDragEdge(QPoint point)
{
    // The step grows with depth into the 32-pixel band and is at least 4: y 10 gives -(22)/2 - 4 =
    // -15 pixels per tick, and y 31 gives -4.
    const int margin = 32;
    const int height = viewport()->height();
    if (point.y() < margin)
        m_edgeScrollPixels = -(margin - point.y()) / 2 - 4;
    else if (point.y() > height - margin)
        m_edgeScrollPixels = (point.y() - (height - margin)) / 2 + 4;
    else
        m_edgeScrollPixels = 0;
    // A running timer is left alone, so each move changes only the step, not the tick timing.
    if (m_edgeScrollPixels != 0 && !m_edgeScrollTimer.isActive())
        m_edgeScrollTimer.start();
    else if (m_edgeScrollPixels == 0)
        m_edgeScrollTimer.stop();
}

void ThumbnailView::scrollTowardsEdge()
{
    verticalScrollBar()->setValue(verticalScrollBar()->value() + m_edgeScrollPixels);
}

int ThumbnailView::dropTargetAt(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    // With no model, the target is 0.
    return index.isValid() ? index.row() : (model() != nullptr ? model()->rowCount() : 0);
}

void ThumbnailView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // The hint is drawn only when there is no model or no row, over the base painting.
    if (model() != nullptr && model()->rowCount() > 0)
        return;
    // An empty show says how to start one.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
                     Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Click Add, or drop pictures here from your file manager."));
}

void ThumbnailView::mousePressEvent(QMouseEvent* event)
{
    // The base handles the selection first; the row is kept only for a left press on a thumbnail,
    // and is -1 otherwise.
    QListView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    m_pressPoint = event->position().toPoint();
}

void ThumbnailView::mouseMoveEvent(QMouseEvent* event)
{
    // The drag starts at the application's drag distance, measured as Manhattan length from the
    // press point; until then a press on a thumbnail skips the base move handling.
    if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton) != 0 &&
        (event->position().toPoint() - m_pressPoint).manhattanLength() >=
            QApplication::startDragDistance()) {
        const int row = m_pressRow;
        // Cleared first, so further moves of this press do not start another drag.
        m_pressRow = -1;
        startPictureDrag(row);
        return;
    }
    // Without a thumbnail under the press, a drag draws the selection rectangle.
    if (m_pressRow < 0)
        QListView::mouseMoveEvent(event);
}

void ThumbnailView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    m_pressRow = -1;
    // The double-clicked thumbnail becomes current before its drag starts; the base handler is
    // skipped for it.
    setCurrentIndex(index);
    startPictureDrag(index.row());
}

void ThumbnailView::startPictureDrag(int row)
{
    auto* mime = new QMimeData;
    // The row travels as decimal text in the view's own format, and dropEvent reads it back.
    mime->setData(pictureMimeType(), QByteArray::number(row));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QImage thumbnail =
        model()->index(row, 0).data(PictureListModel::ThumbnailRole).value<QImage>();
    if (!thumbnail.isNull()) {
        // The drag image fits within 64x64 with its centre under the cursor; without a thumbnail,
        // Qt's default drag image is used.
        QPixmap pixmap = QPixmap::fromImage(
            thumbnail.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    }
    // Blocks until the drop or cancel; only a move is offered.
    drag->exec(Qt::MoveAction);
}

bool ThumbnailView::acceptsDrag(const QDropEvent* event) const
{
    const QMimeData* mime = event->mimeData();
    // Only this view's own thumbnails can be moved; other views' drags are refused.
    if (mime->hasFormat(pictureMimeType()))
        return event->source() == this;
    // Any URL list is accepted here; non-local ones are dropped in dropEvent.
    return mime->hasUrls();
}

void ThumbnailView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbnailView::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrag(event)) {
        event->acceptProposedAction();
        followDragEdge(event->position().toPoint());
    } else {
        event->ignore();
    }
}

void ThumbnailView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Leaving, like dropping, stops the edge scrolling that dragMoveEvent started.
    m_edgeScrollTimer.stop();
    QListView::dragLeaveEvent(event);
}

void ThumbnailView::dropEvent(QDropEvent* event)
{
    m_edgeScrollTimer.stop();
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(pictureMimeType())) {
        bool ok = false;
        const int from = mime->data(pictureMimeType()).toInt(&ok);
        event->acceptProposedAction();
        // An unreadable row is still accepted but emits nothing.
        if (ok)
            emit moveRequested(from, dropTargetAt(event->position().toPoint()));
        return;
    }
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    // A drop of only non-local URLs is accepted but emits nothing.
    if (!paths.isEmpty())
        emit filesDropped(paths);
}

} // namespace lumetta
