#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumetta {

class TransitionView;

// The window a conversion runs in, "Processing..": the frames of the show as they are made, on
// black, above a 33-pixel panel with the progress bar, the time used and "&Cancel". It stays on
// top of the other windows without being modal, and it is moved by dragging its picture.
//
// The conversion run sizes and shows it (showForFrameSize), feeds it frames and progress, and
// closes it at the end. Closing it any other way while it is shown asks for a cancel instead.
class ProcessForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBottomPanelHeight = 33;

    explicit ProcessForm(QWidget* parent = nullptr);
    ~ProcessForm() override;

    TransitionView* transitionView() const { return m_view; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* timeLabel() const { return m_timeLabel; }

    // Sizes the window for frames of frameSize whose pixels are `pixelAspect` times as wide as
    // high on the screen (8 more pixels wide than the frame as shown; the panel and 30 more
    // pixels high), centres it on the screen of `near` (the primary one without it) and shows
    // it. Frames are shown in their true shape, reduced where needed so that the window fits
    // the screen's free area (a 1024 x 600 screen included) and HD frames fit 960 x 540.
    void showForFrameSize(QSize frameSize, double pixelAspect = 1.0,
                          const QWidget* near = nullptr);
    // The size frames of frameSize with that pixel shape are shown at on a screen whose free
    // area is `available`.
    static QSize displaySizeFor(QSize frameSize, double pixelAspect, QSize available);
    // Closes the window at the end of a conversion.
    void finish();

    // Shows one frame of the conversion at the top-left corner of the view, reduced for HD.
    void showFrame(const QImage& frame);
    void setProgress(int percent);

    // The time used, counted every second from 00:00:00 while the clock runs.
    void startClock();
    void stopClock();
    int elapsedSeconds() const { return m_elapsedSeconds; }

signals:
    // "&Cancel" was pressed, or the window was asked to close while converting.
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape cancels, as "&Cancel" does (and not while it is disabled).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void showElapsedTime();

    TransitionView* m_view = nullptr;
    QSize m_displaySize; // of the frames shown
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_timeLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer m_timer;
    int m_elapsedSeconds = 0;
    bool m_finishing = false;
    // Moving by hand, where the window system cannot move the window itself.
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace lumetta
