/*
 * Plays a slide show once in a modal preview window. runSlideShowPreview refuses a project without
 * soundtrack, asks ReadyForPreviewDialog whether the music stops with the pictures, then runs
 * PreviewWindow on a snapshot. The window advances pictures through ShowClock waits and tracks
 * through the player's track-end callback. Three flags decide when it closes: m_stopRequested,
 * m_picturesOver and m_musicOver. finish() accepts only once both pictures and music are done, or
 * when the music is to stop with the pictures; closePreview() cancels the clock, clears the view
 * and stops the player.
 */
#include "windows/slide_show_preview.h"

#include <algorithm>
#include <limits>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "gui_support/sound_player.h"
#include "gui_support/user_dialogs.h"
#include "project/project.h"
#include "windows/quick_preview_view.h"

namespace lumetta {

namespace {

// Multiplies in 64 bits and clamps to [0, INT_MAX], so a huge count gives INT_MAX rather than
// overflowing int; 3 gives 3000 and -2 gives 0.
int secondsToMs(qint64 seconds)
{
    return static_cast<int>(std::clamp<qint64>(seconds * 1000, 0, std::numeric_limits<int>::max()));
}

void centreOnDesktop(QWidget& window)
{
    const QScreen* desktop = window.screen();
    if (desktop == nullptr)
        return;
    // frameGeometry includes the window's frame, so the whole window is centred in the screen's
    // available area; with no screen the window stays where it is.
    QRect frame = window.frameGeometry();
    frame.moveCenter(desktop->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace

// --- Clock ----------------------------------------------------------------------------------

TimerShowClock::TimerShowClock()
{
    // Single-shot, so each wait fires at most once; the precise timer keeps picture timing to the
    // millisecond.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The callback may start the next wait, which replaces m_elapsed.
        const std::function<void()> elapsed = std::move(m_elapsed);
        m_elapsed = nullptr;
        if (elapsed)
            elapsed();
    });
}

void TimerShowClock::wait(int durationMs, std::function<void()> elapsed)
{
    m_elapsed = std::move(elapsed);
    // A negative duration becomes 0 and fires on the next pass of the event loop; starting a
    // running timer restarts it, so the newer callback and duration replace the old ones.
    m_timer.start(std::max(0, durationMs));
}

void TimerShowClock::cancel()
{
    // Stopping first and dropping the callback means a cancelled wait never calls back, even if
    // the timer had already expired.
    m_timer.stop();
    m_elapsed = nullptr;
}

// --- "Ready For Preview" --------------------------------------------------------------------

ReadyForPreviewDialog::ReadyForPreviewDialog(bool stopMusicAtEnd, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Ready For Preview"));

    auto* group = new QGroupBox(QStringLiteral(" Time Match"), this);
    m_stopMusicAtEnd = new QCheckBox(QStringLiteral("Stop when the picture no more"), group);
    m_stopMusicAtEnd->setObjectName(QStringLiteral("CheckBox1"));
    m_stopMusicAtEnd->setChecked(stopMusicAtEnd);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_stopMusicAtEnd);

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ReadyForPreviewDialog::stopMusicAtEnd() const
{
    return m_stopMusicAtEnd->isChecked();
}

void ReadyForPreviewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnDesktop(*this);
}

// --- Preview window -------------------------------------------------------------------------

PreviewWindow::PreviewWindow(ProjectData show, bool stopMusicAtEnd, SoundPlayer& player,
                             QWidget* parent, ShowClock* clock)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_show(std::move(show)), m_stopMusicAtEnd(stopMusicAtEnd), m_player(player)
{
    // Without a given clock the window owns a TimerShowClock; m_clock then points into m_ownClock,
    // which lives as long as the window.
    if (clock == nullptr) {
        m_ownClock = std::make_unique<TimerShowClock>();
        clock = m_ownClock.get();
    }
    m_clock = clock;

    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Preview The Slideshow"));
    resize(397, 358);

    m_view = new QuickPreviewView(this);
    m_view->setObjectName(QStringLiteral("PictureView1"));
    m_view->installEventFilter(this);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(33);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), panel);
    m_closeButton->setObjectName(QStringLiteral("Button1"));
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::clicked, this, &PreviewWindow::closePreview);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    panelLayout->addStretch();
    panelLayout->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(panel);

    // The end of a track may be reported from inside play(); it is handled from the event loop
    // so that the next track never starts inside the call that started the last one.
    m_player.setOnTrackEnded([this] {
        QMetaObject::invokeMethod(this, &PreviewWindow::trackEnded, Qt::QueuedConnection);
    });
}

PreviewWindow::~PreviewWindow()
{
    // Removes the callback and the pending wait, both of which capture `this`, so neither runs
    // after the window is gone.
    m_player.setOnTrackEnded(nullptr);
    m_clock->cancel();
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent can come again after the window is hidden and shown; the show starts only once.
    if (m_started)
        return;
    m_started = true;
    centreOnDesktop(*this);
    // The show starts once the window is on screen and laid out.
    QTimer::singleShot(1, this, &PreviewWindow::startShow);
}

void PreviewWindow::startShow()
{
    if (m_stopRequested)
        return;
    m_soundTrackIndex = 0;
    if (m_show.soundtrack.isEmpty())
        m_musicOver = true;
    else
        playTrack(0);
    showPicture(0);
}

void PreviewWindow::showPicture(int index)
{
    if (m_stopRequested)
        return;
    // Past the last picture. finish() may still keep the window open while music plays.
    if (index >= m_show.pictures.size()) {
        m_picturesOver = true;
        finish();
        return;
    }
    m_picture = index;
    const PictureEntry& picture = m_show.pictures.at(index);
    // Negative seconds count as 0. For transition 2 s and interval 5 s: transitionMs 2000, holdMs
    // 7000, and the motion runs 5000 ms after the effect. The sum is formed in 64 bits before
    // clamping.
    const int transitionMs = secondsToMs(std::max(0, picture.transitionSeconds));
    const int holdMs = secondsToMs(static_cast<qint64>(std::max(0, picture.transitionSeconds)) +
                                   std::max(0, picture.intervalSeconds));
    // The effect runs on its own; the wait is measured from its start.
    m_view->setMotion(picture.motion, holdMs - transitionMs);
    m_view->showPicture(picture.path, picture.style, transitionMs);
    // The next picture comes when the whole hold has elapsed; this wait replaces any earlier one.
    m_clock->wait(holdMs, [this] { pictureElapsed(); });
}

void PreviewWindow::pictureElapsed()
{
    showPicture(m_picture + 1);
}

void PreviewWindow::playTrack(int index)
{
    m_soundTrackIndex = index;
    m_player.play(m_show.soundtrack.at(index).path);
}

void PreviewWindow::trackEnded()
{
    // Once the music is over (also with an empty soundtrack), later track ends are ignored.
    if (m_stopRequested || m_musicOver)
        return;
    // With 2 tracks, the end of track 1 gives 2 >= 2, so the music is over.
    if (m_soundTrackIndex + 1 >= m_show.soundtrack.size()) {
        // The last track is over: the pictures not yet shown go on without music.
        m_musicOver = true;
        m_player.stop();
        // The pictures ended earlier but finish() returned while music played; it is called again
        // now.
        if (m_picturesOver)
            finish();
        return;
    }
    playTrack(m_soundTrackIndex + 1);
}

void PreviewWindow::finish()
{
    if (m_stopRequested)
        return;
    // Music that outlasts the pictures keeps the last one on screen until it ends, unless it is
    // to stop with them.
    if (!m_musicOver && !m_stopMusicAtEnd)
        return;
    // Setting the flag makes later clock and track-end callbacks do nothing; accept() ends the
    // modal exec().
    m_stopRequested = true;
    if (!m_musicOver)
        m_player.stop();
    accept();
}

void PreviewWindow::closePreview()
{
    // A second close only closes the window; the show is stopped once.
    if (!m_stopRequested) {
        m_stopRequested = true;
        m_clock->cancel();
        m_view->clear();
        m_player.stop();
    }
    // Calls the base class because reject() is overridden to come here.
    QDialog::reject();
}

// Escape and a close request from the desktop end up here, and end the show like "&Close".
void PreviewWindow::reject()
{
    closePreview();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Dragging the picture moves the window, as its caption bar would.
    if (watched == m_view && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            // Returning true consumes the press, so the view gets no click.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- The command ----------------------------------------------------------------------------

void runSlideShowPreview(const SlideShowPreviewContext& context)
{
    const Project& project = *context.project;
    // The show needs at least one track; showAudioPage is optional and called only when set.
    if (project.soundtrackCount() == 0) {
        context.dialogs->showMessage(
            context.parent, MessageKind::Information,
            QStringLiteral("You must add at least 1 music or sound track."));
        if (context.showAudioPage)
            context.showAudioPage();
        return;
    }

    {
        // Scoped so the dialog is gone before the preview opens; on Cancel the stored choice stays
        // as it was.
        ReadyForPreviewDialog ready(*context.stopMusicAtEnd, context.parent);
        if (ready.exec() != QDialog::Accepted)
            return;
        *context.stopMusicAtEnd = ready.stopMusicAtEnd();
    }

    // No clock is passed, so the window waits on its own timer; exec() returns when finish()
    // accepts or a close rejects.
    PreviewWindow window(project.snapshot(), *context.stopMusicAtEnd, *context.player,
                         context.parent);
    window.exec();
}

} // namespace lumetta
