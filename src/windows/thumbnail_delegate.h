#pragma once

#include <QStyledItemDelegate>

namespace lumetta {

class TransitionIcons;

// Paints one picture cell: the thumbnail fitted into its box, the transition icon of the
// picture's style on the box's top-left corner, the info label over the box's lower edge and
// the lower label on its pale background underneath.
class ThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Windows colour 15724496 (red 208, green 239, blue 239).
    static QColor lowerLabelBackground() { return QColor(208, 239, 239); }

    ThumbnailDelegate(const TransitionIcons& icons, QSize thumbnailSize, QObject* parent = nullptr);

    // The size of every cell; the view lays its grid out with it.
    QSize cellSize(const QFontMetrics& metrics) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static int labelHeight(const QFontMetrics& metrics);

    const TransitionIcons& m_icons;
    QSize m_thumbnailSize;
};

} // namespace lumetta
