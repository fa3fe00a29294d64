#include "app/dock_site.h"

#include <algorithm>

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QStyle>

namespace lumetta {

DockSite::DockSite(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Widget);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
}

void DockSite::arrange(QDockWidget* left, QDockWidget* main, QDockWidget* right, int leftWidth,
                       int rightWidth)
{
    m_main = main;
    m_left = Side{left, leftWidth};
    m_right = Side{right, rightWidth};
    addDockWidget(Qt::LeftDockWidgetArea, left);
    splitDockWidget(left, main, Qt::Horizontal);
    splitDockWidget(main, right, Qt::Horizontal);
    // The list fills what the side windows leave.
    main->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QDockWidget* side : {left, right})
        side->installEventFilter(this);
    keepMainWidest();
}

bool DockSite::besideMain(const QDockWidget* dock) const
{
    return dock != nullptr && !dock->isFloating() && !dock->isHidden() &&
           dockWidgetArea(const_cast<QDockWidget*>(dock)) == dockWidgetArea(m_main) &&
           tabifiedDockWidgets(const_cast<QDockWidget*>(dock)).isEmpty();
}

void DockSite::resizeEvent(QResizeEvent* event)
{
    // The layout has already shared out the new width its own way; put it right.
    QMainWindow::resizeEvent(event);
    keepMainWidest();
}

void DockSite::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    keepMainWidest();
    // Coming back into view (a page switch) the layout shares out the room once more, after
    // this event; arrange again once it is done.
    QMetaObject::invokeMethod(this, &DockSite::keepMainWidest, Qt::QueuedConnection);
}

bool DockSite::eventFilter(QObject* watched, QEvent* event)
{
    // A side window that changes width under the mouse while the site keeps its own was
    // dragged by the user: that is its width from now on.
    if (event->type() == QEvent::Resize && !m_arranging && isVisible() &&
        width() == m_arrangedWidthPx && QGuiApplication::mouseButtons() != Qt::NoButton) {
        for (Side* side : {&m_left, &m_right}) {
            if (watched == side->dock && besideMain(side->dock))
                side->widthPx = side->dock->width();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void DockSite::keepMainWidest()
{
    if (m_main == nullptr || m_arranging || !besideMain(m_main))
        return;
    m_arranging = true;
    QList<QDockWidget*> docks;
    QList<int> widths;
    const int maxSideWidth = width() * sideSharePercent / 100;
    int mainWidth = width();
    for (const Side& side : {m_left, m_right}) {
        if (!besideMain(side.dock))
            continue;
        const int sideWidth =
            std::min(side.widthPx, std::max(maxSideWidth, side.dock->minimumSizeHint().width()));
        docks.append(side.dock);
        widths.append(sideWidth);
        mainWidth -=
            sideWidth + style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    }
    if (mainWidth > 0) {
        docks.append(m_main);
        widths.append(mainWidth);
        resizeDocks(docks, widths, Qt::Horizontal);
        m_arrangedWidthPx = width();
    }
    m_arranging = false;
}

} // namespace lumetta
