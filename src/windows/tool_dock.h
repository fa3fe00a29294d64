#pragma once

#include <functional>

#include <QDockWidget>

namespace lumetta {

// A tool window that docks into the main window's Image page. It can be undocked, moved and
// docked again, but never closed: a close request (Alt+F4 on the floating window, the window
// manager's close button) is refused with "Can not close this window".
class ToolDock : public QDockWidget
{
    Q_OBJECT

public:
    using RefusalNotice = std::function<void(QWidget* parent, const QString& text)>;

    ToolDock(const QString& title, QWidget* content, RefusalNotice refusalNotice,
             QWidget* parent = nullptr);

    static QString refusalText() { return QStringLiteral("Can not close this window"); }

    // The main window lets its tool windows go when the program ends.
    void allowClosing() { m_closing = Closing::Allowed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Closing
    {
        Refused,
        Allowed,
    };

    RefusalNotice m_refusalNotice;
    Closing m_closing = Closing::Refused;
};

} // namespace lumetta
