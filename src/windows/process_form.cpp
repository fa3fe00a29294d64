/*
 * Builds and runs the conversion progress window: a TransitionView showing each finished frame,
 * above a fixed-height panel with the progress bar, the time label and the cancel button. The run
 * calls showForFrameSize to size and place the window, then feeds it frames and percentages, runs
 * the one-second clock, and calls finish. finish sets m_finishing, so that closeEvent lets the
 * close through. Any other close, the Escape key and the button all end up as cancelRequested. An
 * event filter on the view turns a left-button drag on the picture into a window move.
 */
#include "windows/process_form.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "project/project.h"
#include "windows/transition_view.h"

namespace lumetta {

namespace {

// Room the window needs around a frame: the frame's width plus 8, its height plus the bottom
// panel plus 30.
constexpr int kExtraWidth = 8;
constexpr int kExtraHeight = 30;
// What the window system adds around the window: its caption bar and borders.
constexpr int kDecorationWidth = 16;
constexpr int kDecorationHeight = 40;
// HD frames are shown reduced at most to this size.
constexpr QSize kLargestFrame(960, 540);

} // namespace

// No modality is set, so the other windows stay usable while the window stays above them.
ProcessForm::ProcessForm(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("processForm"));
    setWindowTitle(QStringLiteral("Processing.."));

    m_view = new TransitionView(this);
    m_view->setObjectName(QStringLiteral("TransitionView1"));
    m_view->setColor(Qt::black);
    // The view's mouse events pass through eventFilter first, for dragging the window.
    m_view->installEventFilter(this);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(kBottomPanelHeight);

    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);

    auto* timeCaption = new QLabel(QStringLiteral("Time Used:"), panel);
    timeCaption->setObjectName(QStringLiteral("Label1"));
    m_timeLabel = new QLabel(panel);
    m_timeLabel->setObjectName(QStringLiteral("Label2"));

    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), panel);
    m_cancelButton->setObjectName(QStringLiteral("Button1"));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProcessForm::cancelRequested);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 4, 2);
    row->setSpacing(4);
    row->addWidget(timeCaption);
    row->addWidget(m_timeLabel);
    row->addStretch(1);
    row->addWidget(m_cancelButton);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(m_progressBar);
    // The row takes the panel's spare height; the progress bar keeps its 6 pixels at the top.
    panelLayout->addLayout(row, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The view takes all the height above the fixed panel.
    layout->addWidget(m_view, 1);
    layout->addWidget(panel);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ProcessForm::tick);
    // The label shows zero time from the start, before any clock has run.
    showElapsedTime();
}

ProcessForm::~ProcessForm() = default;

QSize ProcessForm::displaySizeFor(QSize frameSize, double pixelAspect, QSize available)
{
    // An empty frame size is returned as it is; the window is then only the extras.
    if (frameSize.isEmpty())
        return frameSize;
    // The frame as the television shows it: a disc frame's pixels are not square.
    QSize shown = frameSize;
    // For example, 720x576 with a pixel aspect of about 1.0667 gives 768x576. A zero or negative
    // aspect keeps the frame's width.
    if (pixelAspect > 0.0)
        shown.setWidth(std::max(1, static_cast<int>(std::lround(frameSize.width() * pixelAspect))));
    // HD frames are reduced in any case; disc frames only where the screen is small.
    QSize room = frameSize.width() > 1024 ? kLargestFrame : shown;
    if (!available.isEmpty()) {
        // On a 1024x600 free area the room is 1000x497, so 768x576 becomes 662x497 and 1920x1080
        // becomes 883x497.
        room = room.boundedTo(
            QSize(available.width() - kExtraWidth - kDecorationWidth,
                  available.height() - kBottomPanelHeight - kExtraHeight - kDecorationHeight));
    }
    if (shown.width() > room.width() || shown.height() > room.height())
        shown.scale(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    return shown.expandedTo(QSize(1, 1));
}

void ProcessForm::showForFrameSize(QSize frameSize, double pixelAspect, const QWidget* near)
{
    const QScreen* screen = near != nullptr ? near->screen() : QGuiApplication::primaryScreen();
    // Without a screen the free area is empty, and displaySizeFor then applies no screen bound.
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    m_displaySize = displaySizeFor(frameSize, pixelAspect, available.size());
    // The window system's decoration is left out here, since it is added around this size.
    const QSize size(m_displaySize.width() + kExtraWidth,
                     m_displaySize.height() + kBottomPanelHeight + kExtraHeight);
    setFixedSize(size);
    if (screen != nullptr) {
        QRect frame(QPoint(0, 0), size);
        // Centred on the free area, and then the top is kept at least 30 pixels below the free
        // area's top.
        frame.moveCenter(available.center());
        // The caption bar stays on the screen.
        frame.moveTop(std::max(frame.top(), available.top() + kDecorationHeight - 10));
        move(frame.topLeft());
    }
    // Resets whatever a previous run left: progress 0, cancel enabled, and m_finishing cleared so
    // that a close by hand cancels again.
    m_progressBar->setValue(0);
    m_cancelButton->setEnabled(true);
    m_finishing = false;
    show();
}

void ProcessForm::finish()
{
    // Set before close(), so that closeEvent accepts this close.
    m_finishing = true;
    close();
}

void ProcessForm::showFrame(const QImage& frame)
{
    if (frame.isNull())
        return;
    // The frame is finished already: the view shows it at once, without a transition.
    m_view->stop();
    // The display size already has the frame's shown shape, so the stretch ignores aspect; for
    // example, 720x576 becomes 768x576 with wider pixels.
    if (m_displaySize.isValid() && frame.size() != m_displaySize)
        m_view->setPicture(
            frame.scaled(m_displaySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        m_view->setPicture(frame);
    // Starting and jumping at once to progress 100 puts the frame on screen with no animation.
    m_view->execute();
    m_view->setProgress(100);
    m_view->stop();
}

void ProcessForm::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape is taken; one with modifiers goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // With the button disabled, Escape is still consumed and does nothing.
        if (m_cancelButton->isEnabled())
            m_cancelButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProcessForm::setProgress(int percent)
{
    m_progressBar->setValue(percent);
}

void ProcessForm::startClock()
{
    // The count restarts from zero at each start.
    m_elapsedSeconds = 0;
    showElapsedTime();
    m_timer.start();
}

void ProcessForm::stopClock()
{
    m_timer.stop();
}

void ProcessForm::tick()
{
    ++m_elapsedSeconds;
    showElapsedTime();
}

void ProcessForm::showElapsedTime()
{
    m_timeLabel->setText(formatDuration(m_elapsedSeconds));
}

void ProcessForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing starts blank, without the previous run's last frame.
    m_view->stop();
    m_view->clear();
    m_view->show();
}

void ProcessForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_view->stop();
    m_view->hide();
    // A hide ends a drag by hand, so a later mouse move does not move the window.
    m_dragging = false;
}

void ProcessForm::closeEvent(QCloseEvent* event)
{
    // Only the end of the conversion closes the window; closing it by hand is a cancel.
    if (m_finishing) {
        event->accept();
        return;
    }
    // Ignoring keeps the window open; only finish closes it.
    event->ignore();
    emit cancelRequested();
}

bool ProcessForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            break;
        // Dragging the picture moves the window like dragging its caption bar.
        QWindow* window = windowHandle();
        // startSystemMove lets the window system move the window itself; if it returns false, the
        // window is moved by hand below.
        if (window != nullptr && window->startSystemMove())
            return true;
        m_dragging = true;
        // The offset from the frame's top-left corner to the cursor keeps the grabbed point under
        // the cursor while moving.
        m_dragOffset = press->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumetta
