#pragma once

#include <QMainWindow>

class QDockWidget;

namespace lumetta {

// The Image page's docking site: the transition chooser, the picture list and the picture window
// side by side. The picture list is the main working area: whatever room the site gains or loses,
// through resizes, maximizing and page switches alike, goes to the list, while the side windows
// keep the widths they were given or that the user dragged them to, each bounded to a share of
// the site so that the list stays the widest pane. Windows floated or stacked by the user are
// left where they are.
class DockSite : public QMainWindow
{
    Q_OBJECT

public:
    explicit DockSite(QWidget* parent = nullptr);

    // Docks `left`, `main` and `right` in a row, the side windows at the given widths.
    void arrange(QDockWidget* left, QDockWidget* main, QDockWidget* right, int leftWidth,
                 int rightWidth);

    // The largest share of the site's width a side window keeps, in percent.
    static constexpr int sideSharePercent = 28;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Side
    {
        QDockWidget* dock = nullptr;
        int widthPx = 0; // the width it keeps while the site is wide enough
    };

    // True when the window sits docked beside the main one (not floating, hidden or tabbed).
    bool besideMain(const QDockWidget* dock) const;
    void keepMainWidest();

    QDockWidget* m_main = nullptr;
    Side m_left;
    Side m_right;
    int m_arrangedWidthPx = -1; // the site width keepMainWidest last arranged for
    bool m_arranging = false;
};

} // namespace lumetta
