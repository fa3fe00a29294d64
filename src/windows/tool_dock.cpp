#include "windows/tool_dock.h"

#include <QCloseEvent>

namespace lumetta {

ToolDock::ToolDock(const QString& title, QWidget* content, RefusalNotice refusalNotice,
                   QWidget* parent)
    : QDockWidget(title, parent), m_refusalNotice(std::move(refusalNotice))
{
    // No close button: the title bar offers only float and re-dock.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setWidget(content);
}

void ToolDock::closeEvent(QCloseEvent* event)
{
    if (m_closing == Closing::Allowed) {
        QDockWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_refusalNotice)
        m_refusalNotice(this, refusalText());
}

} // namespace lumetta
