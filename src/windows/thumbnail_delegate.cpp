/*
 * Paints a picture cell from the model's roles and gives every cell the same size. The cell runs
 * top to bottom as a gap, the thumbnail box, a gap, the lower label and a gap. The transition
 * icon, the moving mark and the info strip are painted over the box, and the selection frame is
 * drawn last.
 */
#include "windows/thumbnail_delegate.h"

#include <QPainter>

#include "windows/picture_list_model.h"
#include "windows/transition_icons.h"

namespace lumetta {

namespace {

constexpr int kGapPixels = 3;        // above and below the thumbnail box
constexpr int kSideMarginPixels = 6; // left and right of the box

} // namespace

ThumbnailDelegate::ThumbnailDelegate(const TransitionIcons& icons, QSize thumbnailSize,
                                     QObject* parent)
    : QStyledItemDelegate(parent), m_icons(icons), m_thumbnailSize(thumbnailSize)
{}

int ThumbnailDelegate::labelHeight(const QFontMetrics& metrics)
{
    return metrics.height() + 4;
}

QSize ThumbnailDelegate::cellSize(const QFontMetrics& metrics) const
{
    // With a 100x75 thumbnail and a 16-pixel font, the cell is 100+12 = 112 wide and 3+75+3+20+3 =
    // 104 high.
    return {m_thumbnailSize.width() + 2 * kSideMarginPixels,
            kGapPixels + m_thumbnailSize.height() + kGapPixels + labelHeight(metrics) + kGapPixels};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The index is ignored: all cells share one size, which matches the view's uniform item sizes.
    return cellSize(option.fontMetrics);
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The pens and brushes set below are undone by restore() at the end, so they do not leak into
    // the view's later painting.
    painter->save();
    const QRect cell = option.rect;
    const QPalette& palette = option.palette;
    const bool selected = (option.state & QStyle::State_Selected) != 0;

    const QRect box(cell.left() + kSideMarginPixels, cell.top() + kGapPixels,
                    m_thumbnailSize.width(), m_thumbnailSize.height());
    // box.bottom() is the box's last pixel row, so the label starts exactly kGapPixels below the
    // box.
    const QRect label(box.left(), box.bottom() + 1 + kGapPixels, box.width(),
                      labelHeight(option.fontMetrics));

    if (selected)
        painter->fillRect(cell.adjusted(1, 1, -1, -1), palette.color(QPalette::Highlight));

    // The thumbnail, centred in its box on a neutral background while it is being made.
    painter->fillRect(box, QColor(64, 64, 64));
    const QImage thumbnail = index.data(PictureListModel::ThumbnailRole).value<QImage>();
    if (!thumbnail.isNull()) {
        // A 200x100 image in a 100x75 box becomes 100x50 and is drawn (75-50)/2 = 12 pixels below
        // the box top.
        const QSize fitted = thumbnail.size().scaled(box.size(), Qt::KeepAspectRatio);
        const QRect target(box.left() + (box.width() - fitted.width()) / 2,
                           box.top() + (box.height() - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter->drawImage(target, thumbnail);
    } else {
        // A null image with the failed role reads "cannot read"; otherwise the thumbnail is taken
        // as still being made.
        const bool failed = index.data(PictureListModel::ThumbnailFailedRole).toBool();
        painter->setPen(QColor(200, 200, 200));
        painter->drawText(box, Qt::AlignCenter,
                          failed ? QStringLiteral("cannot read") : QStringLiteral("..."));
    }

    // The transition icon of the picture's style at the box's top-left corner.
    const int style = index.data(PictureListModel::StyleRole).toInt();
    painter->drawImage(box.topLeft(), m_icons.icon(style));

    // A moving picture: a small frame with an arrow at the box's top-right corner.
    if (index.data(PictureListModel::MovingRole).toBool()) {
        // The 16x12 mark ends two pixels inside the box's right edge.
        const QRect mark(box.right() - 17, box.top() + 2, 16, 12);
        painter->fillRect(mark, QColor(0, 0, 0, 160));
        painter->setPen(QColor(255, 210, 60));
        painter->drawRect(mark.adjusted(0, 0, -1, -1));
        painter->drawText(mark, Qt::AlignCenter, QStringLiteral("\u2197"));
    }

    // The info label over the lower edge of the box.
    const QString info = index.data(PictureListModel::InfoLabelRole).toString();
    if (!info.isEmpty()) {
        const int infoHeight = option.fontMetrics.height();
        // The strip's bottom row is the box's, so it covers the lowest line of the thumbnail.
        const QRect infoRect(box.left(), box.bottom() + 1 - infoHeight, box.width(), infoHeight);
        painter->fillRect(infoRect, QColor(0, 0, 0, 140));
        painter->setPen(Qt::white);
        painter->drawText(infoRect, Qt::AlignCenter, info);
    }

    // The lower label on its pale background.
    painter->fillRect(label, lowerLabelBackground());
    painter->setPen(Qt::black);
    const QString text = index.data(PictureListModel::LowerLabelRole).toString();
    // The elision width equals the inset text rectangle, three pixels in from each side.
    painter->drawText(label.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, label.width() - 6));

    if (selected) {
        QPen pen(palette.color(QPalette::Highlight).darker(130));
        pen.setWidth(2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Drawn last, so the frame lies over the icon and the info strip at the box's edges.
        painter->drawRect(box.adjusted(-1, -1, 1, 1));
    }
    painter->restore();
}

} // namespace lumetta
