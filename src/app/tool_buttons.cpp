/*
 * Creates tool bar buttons and their icons. addToolButton uses a given icon first; otherwise it
 * looks up a theme icon by name through themeIcon, with the Qt standard picture from fallbackFor,
 * and requests it at one and a half times the tool bar's icon size before scaling it down to fit.
 * paintedIcon runs a drawing callback on a 32 x 32 grid at five pixmap sizes and collects them in
 * one QIcon, and previewIcon and authoringIcon supply those callbacks.
 */
#include "app/tool_buttons.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QToolBar>
#include <QToolButton>

namespace lumetta {

namespace {

// Maps a theme icon name to the Qt standard picture that replaces it when the desktop theme has no
// icon of that name.
QStyle::StandardPixmap fallbackFor(const QString& iconName)
{
    if (iconName == u"document-new")
        return QStyle::SP_FileIcon;
    if (iconName == u"document-open")
        return QStyle::SP_DialogOpenButton;
    if (iconName == u"document-save")
        return QStyle::SP_DialogSaveButton;
    if (iconName == u"media-playback-start")
        return QStyle::SP_MediaPlay;
    if (iconName == u"media-playback-stop")
        return QStyle::SP_MediaStop;
    if (iconName == u"media-optical")
        return QStyle::SP_DriveDVDIcon;
    if (iconName == u"list-add")
        return QStyle::SP_FileDialogNewFolder;
    // Both names share one picture.
    if (iconName == u"list-remove" || iconName == u"edit-clear")
        return QStyle::SP_TrashIcon;
    if (iconName == u"view-refresh")
        return QStyle::SP_BrowserReload;
    if (iconName == u"audio-volume-muted")
        return QStyle::SP_MediaVolumeMuted;
    if (iconName == u"media-record")
        return QStyle::SP_MediaSeekForward;
    // Any name not listed above gets the generic file picture.
    return QStyle::SP_FileIcon;
}

// Draws a picture at several sizes so that it stays sharp wherever it is shown.
template <typename Draw> QIcon paintedIcon(Draw draw)
{
    QIcon icon;
    // Each size gets its own pixmap, and the QIcon picks the closest one for the size it is asked
    // to draw.
    for (const int sizePx : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(sizePx, sizePx);
        // A transparent fill lets the tool bar show through around the round pictures.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // At 16 px the scale is 0.5, so the disc's rectangle (2, 2, 28, 28) covers pixels 1 to 15;
        // at 64 px the scale is 2.
        painter.scale(sizePx / 32.0, sizePx / 32.0); // drawn on a 32 x 32 grid
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon themeIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    // QIcon::fromTheme returns the second argument when the theme lacks the name; that picture
    // comes from the application's current style.
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

QIcon previewIcon()
{
    // A green disc with a white play triangle.
    return paintedIcon([](QPainter& painter) {
        // The gradient's centre lies up and to the left of the disc's centre (16, 16), so the
        // light falls on the top left.
        QRadialGradient disc(QPointF(12, 10), 22);
        disc.setColorAt(0, QColor(120, 220, 110));
        disc.setColorAt(1, QColor(30, 140, 50));
        painter.setPen(QPen(QColor(20, 100, 40), 1.2));
        painter.setBrush(disc);
        // The 2-unit inset keeps the 1.2-wide outline inside the 32 x 32 grid.
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        QPainterPath triangle;
        // The triangle's points are centred on y = 16, the disc's middle, and it points right.
        triangle.moveTo(12.5, 9);
        triangle.lineTo(23.5, 16);
        triangle.lineTo(12.5, 23);
        triangle.closeSubpath();
        // With no pen the triangle's edges get no outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(triangle);
    });
}

QIcon authoringIcon()
{
    // A disc with a rainbow sheen and a clear hole in the middle.
    return paintedIcon([](QPainter& painter) {
        QLinearGradient sheen(QPointF(2, 2), QPointF(30, 30));
        sheen.setColorAt(0.0, QColor(120, 180, 255));
        sheen.setColorAt(0.35, QColor(240, 240, 250));
        sheen.setColorAt(0.55, QColor(255, 190, 120));
        sheen.setColorAt(0.75, QColor(190, 140, 255));
        sheen.setColorAt(1.0, QColor(90, 150, 230));
        QPainterPath disc;
        // Both ellipses go into one path; the path's default odd-even fill leaves the inner circle
        // unpainted, which makes the hole.
        disc.addEllipse(QRectF(2, 2, 28, 28));
        disc.addEllipse(QRectF(12.5, 12.5, 7, 7));
        painter.setPen(QPen(QColor(70, 90, 130), 1.2));
        painter.setBrush(sheen);
        painter.drawPath(disc);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(150, 160, 180), 1.0));
        // An unfilled ring around the hole.
        painter.drawEllipse(QRectF(10, 10, 12, 12));
    });
}

// The button is a child of the tool bar, which owns it; the same hint serves as tool tip and
// status tip.
QToolButton* addToolButton(QToolBar* toolBar, const QString& name, const QString& caption,
                           const QString& hint, const QString& iconName, const QIcon& icon)
{
    auto* button = new QToolButton(toolBar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    // Style and icon size are copied from the tool bar at the time of the call.
    button->setToolButtonStyle(toolBar->toolButtonStyle());
    button->setIconSize(toolBar->iconSize());
    if (!icon.isNull()) {
        button->setIcon(icon);
    } else if (!iconName.isEmpty()) {
        // Themes often lack some sizes; taking the large picture and scaling it down keeps all
        // the icons of a tool bar the same size.
        const QSize size = toolBar->iconSize();
        // With a 24 x 24 icon size this asks for 36 x 36; a result wider than 24 is smoothly
        // scaled to 24, a smaller one is used as it is.
        const QPixmap large = themeIcon(iconName, fallbackFor(iconName)).pixmap(size * 3 / 2);
        button->setIcon(QIcon(large.width() > size.width() ? large.scaled(size, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)
                                                           : large));
    }
    toolBar->addWidget(button);
    return button;
}

} // namespace lumetta
