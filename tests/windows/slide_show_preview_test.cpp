/*
 * Tests the slide show preview window and the command that opens it, with time and music driven by
 * hand. ManualClock holds the one pending wait until a test calls elapse(), and RecordingPlayer
 * records what is played and ends tracks when finishTrack() is called. Each test builds a
 * ProjectData of pictures and soundtrack rows in a temporary folder and constructs a PreviewWindow
 * with these fakes, or with the real timer where no clock is passed. It then waits until picture 0
 * is current and checks the waits, visibility, dialog result and tracks played. The command tests
 * queue their dialog answers before the call, because the dialogs are modal and are answered from
 * inside their own event loop.
 */
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "app/main_window.h"
#include "gui_support/sound_player.h"
#include "project/project.h"
#include "windows/quick_preview_view.h"
#include "windows/slide_show_preview.h"

namespace lumetta {
namespace {

// A clock the test moves on by hand: each wait is recorded and elapses when the test says so.
class ManualClock final : public ShowClock
{
public:
    // Each duration passed to wait, in call order; the tests sum them, e.g. 5000 + 1000 + 4000 =
    // 10000 ms for the three-picture show.
    QList<int> waits;
    int cancels = 0;

    // Only one callback is kept, so a new wait replaces a pending one without calling it.
    void wait(int durationMs, std::function<void()> elapsed) override
    {
        waits.append(durationMs);
        m_pending = std::move(elapsed);
    }
    void cancel() override
    {
        ++cancels;
        m_pending = nullptr;
    }
    bool waiting() const { return static_cast<bool>(m_pending); }
    void elapse()
    {
        // ASSERT_TRUE in a void function returns from elapse only, so elapsing with nothing
        // pending fails the test and calls nothing.
        ASSERT_TRUE(waiting());
        // The slot is cleared before the callback runs, so a wait the callback itself asks for,
        // such as the next picture's, stays pending instead of being wiped afterwards.
        const std::function<void()> elapsed = std::move(m_pending);
        m_pending = nullptr;
        elapsed();
    }

private:
    std::function<void()> m_pending;
};

// Records what is played; the test ends tracks as the real player would.
class RecordingPlayer final : public SoundPlayer
{
public:
    QStringList played;
    int stops = 0;

    void play(const QString& path) override { played.append(path); }
    void stop() override { ++stops; }
    // After this, tests call processPendingEvents before checking the next track, so any reaction
    // that was posted rather than run at once has taken place.
    void finishTrack() { reportTrackEnded(); }
};

// Polls `done` every 5 ms in a local loop that also quits after limitMs. No loop runs if `done`
// already holds, and the final call decides the result, so a timeout returns false.
template <typename Predicate> bool processEventsUntil(Predicate done, int limitMs = 5000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(5);
    if (!done())
        loop.exec();
    return done();
}

// Runs one round of pending events and then dispatches events that are still posted, without
// waiting for new ones.
void processPendingEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Reads the middle pixel of the widget's rendering; for a 100x100 grab that is (50, 50).
QColor centreColour(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class SlideShowPreviewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testing::testApplication(); }
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes a 64x48 picture of one colour under `name` and returns an entry with the given style
    // and timings.
    PictureEntry picture(const QString& name, QColor colour, int style, int transitionSeconds,
                         int intervalSeconds)
    {
        PictureEntry entry;
        entry.path = testing::writePicture(m_dir, name, 64, 48, colour);
        entry.style = style;
        entry.transitionSeconds = transitionSeconds;
        entry.intervalSeconds = intervalSeconds;
        return entry;
    }

    // Pictures of 2 + 3, 1 + 0 and 0 + 4 seconds, and two music files.
    ProjectData threePictureShow()
    {
        ProjectData show;
        show.pictures = {picture(QStringLiteral("a.png"), QColor(255, 0, 0), 118, 2, 3),
                         picture(QStringLiteral("b.png"), QColor(0, 255, 0), 1, 1, 0),
                         picture(QStringLiteral("c.png"), QColor(0, 0, 255), 118, 0, 4)};
        // These music files are never written; RecordingPlayer only records their paths.
        show.soundtrack = {SoundtrackRow{m_dir.filePath(QStringLiteral("one.mp3")), 30},
                           SoundtrackRow{m_dir.filePath(QStringLiteral("two.wav")), 30}};
        return show;
    }

    // Shows the window and waits until the show has started.
    static void start(PreviewWindow& window)
    {
        window.show();
        ASSERT_TRUE(processEventsUntil([&] { return window.currentPicture() == 0; }));
    }

    QTemporaryDir m_dir;
    RecordingPlayer m_player;
    ManualClock m_clock;
};

TEST_F(SlideShowPreviewTest, EachPictureTakesItsTransitionPlusIntervalAndTheWindowCloses)
{
    // The `true` argument is the stop-at-end choice: the window closes when the last picture's
    // time is over. With `false`, it waits for the music instead.
    PreviewWindow window(threePictureShow(), true, m_player, nullptr, &m_clock);
    start(window);
    EXPECT_EQ(m_player.played, QStringList{m_dir.filePath(QStringLiteral("one.mp3"))});

    // The first picture fades in over 2 s; the show waits 2 + 3 s from the start of the effect.
    EXPECT_EQ(m_clock.waits, QList<int>{5000});
    EXPECT_TRUE(window.view()->isAnimating());

    // The 5000 ms wait ends, so picture 1 starts, and its 1 + 0 s gives the next wait of 1000 ms.
    m_clock.elapse();
    EXPECT_EQ(window.currentPicture(), 1);
    EXPECT_EQ(m_clock.waits.last(), 1000);
    EXPECT_TRUE(window.view()->isAnimating());

    // A transition of 0 s is a cut: the third picture is there at once and holds 4 s.
    m_clock.elapse();
    EXPECT_EQ(window.currentPicture(), 2);
    EXPECT_EQ(m_clock.waits.last(), 4000);
    EXPECT_FALSE(window.view()->isAnimating());
    EXPECT_EQ(centreColour(*window.view()), QColor(0, 0, 255));
    EXPECT_TRUE(window.isVisible());

    const int stopsBefore = m_player.stops;
    // This ends the third picture's 0 + 4 s wait, the last one, so with stop at end the window
    // closes as accepted.
    m_clock.elapse();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_GT(m_player.stops, stopsBefore); // the music stops with the pictures

    int totalMs = 0;
    for (const int waitMs : m_clock.waits)
        totalMs += waitMs;
    EXPECT_EQ(totalMs, 10000);
    EXPECT_EQ(m_player.played.size(), 1);
}

TEST_F(SlideShowPreviewTest, TracksFollowOneAnotherAndThePicturesGoOnWhenTheMusicIsOver)
{
    PreviewWindow window(threePictureShow(), true, m_player, nullptr, &m_clock);
    start(window);

    // An MP3 track that ends starts the WAV track, which ends in turn: the last track.
    m_player.finishTrack();
    processPendingEvents();
    EXPECT_EQ(m_player.played, (QStringList{m_dir.filePath(QStringLiteral("one.mp3")),
                                            m_dir.filePath(QStringLiteral("two.wav"))}));
    EXPECT_EQ(window.soundTrackIndex(), 1);
    // There is no third track, so nothing new is played, and the window stays open because
    // pictures remain.
    m_player.finishTrack();
    processPendingEvents();
    EXPECT_EQ(m_player.played.size(), 2);
    EXPECT_TRUE(window.isVisible());

    // The remaining pictures are still shown, without music.
    m_clock.elapse();
    m_clock.elapse();
    EXPECT_TRUE(window.isVisible());
    m_clock.elapse();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(m_player.played.size(), 2);
}

TEST_F(SlideShowPreviewTest, WithoutStopAtEndTheLastPictureStaysUntilTheMusicEnds)
{
    PreviewWindow window(threePictureShow(), false, m_player, nullptr, &m_clock);
    start(window);
    // Three elapses use up the waits of 5000, 1000 and 4000 ms, so every picture has been shown.
    m_clock.elapse();
    m_clock.elapse();
    m_clock.elapse();
    EXPECT_TRUE(window.picturesOver());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(centreColour(*window.view()), QColor(0, 0, 255));

    // The first track ending starts two.wav. The second ending, with the pictures over, closes the
    // window as accepted.
    m_player.finishTrack();
    processPendingEvents();
    EXPECT_EQ(m_player.played.size(), 2);
    EXPECT_TRUE(window.isVisible());
    m_player.finishTrack();
    processPendingEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(SlideShowPreviewTest, CloseEscapeOrACloseRequestDuringATransitionEndEverythingAtOnce)
{
    // Each ending is run on a fresh window and player, so the counts below start from zero every
    // time.
    const std::vector<std::pair<const char*, std::function<void(PreviewWindow&)>>> endings = {
        {"&Close",
         [](PreviewWindow& window) {
             auto* close = window.findChild<QPushButton*>(QStringLiteral("Button1"));
             ASSERT_NE(close, nullptr);
             EXPECT_EQ(close->text(), QStringLiteral("&Close"));
             close->click();
         }},
        {"Escape",
         [](PreviewWindow& window) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&window, &press);
         }},
        {"close request",
         [](PreviewWindow& window) {
             window.close();
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        RecordingPlayer player;
        // The real timer: the show must not go on waiting for its 20 + 3 seconds.
        ProjectData show = threePictureShow();
        // A 20 s transition keeps the first picture animating while the show is ended. No clock is
        // passed, so the window uses a real timer, which must be cancelled.
        show.pictures[0].transitionSeconds = 20;
        PreviewWindow window(show, false, player);
        start(window);
        ASSERT_TRUE(window.view()->isAnimating());

        end(window);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_FALSE(window.view()->isAnimating());
        // Exactly one stop, so ending the show stops the music once and nothing stops it again.
        EXPECT_EQ(player.stops, 1);

        // A track that ends afterwards starts nothing, and no picture follows.
        player.finishTrack();
        processPendingEvents();
        EXPECT_EQ(player.played.size(), 1);
        // Still 0: no pending wait advanced the show after it was ended.
        EXPECT_EQ(window.currentPicture(), 0);
    }
}

TEST_F(SlideShowPreviewTest, RealTimerEndsTheShowByItselfAndAMissingPictureShowsBlack)
{
    ProjectData show;
    PictureEntry missing;
    missing.path = m_dir.filePath(QStringLiteral("gone.png"));
    // A 0 + 1 s picture gives one real 1000 ms wait, well inside the 20000 ms limit below.
    missing.transitionSeconds = 0;
    missing.intervalSeconds = 1;
    show.pictures = {missing};
    show.soundtrack = {SoundtrackRow{m_dir.filePath(QStringLiteral("one.wav")), 1}};
    PreviewWindow window(show, true, m_player);
    start(window);
    EXPECT_EQ(centreColour(*window.view()), QColor(Qt::black));
    EXPECT_TRUE(processEventsUntil([&] { return !window.isVisible(); }, 20000));
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// Answers the next modal dialog of type T with `answer`, from the event loop.
template <typename T> void whenModal(std::function<void(T&)> answer)
{
    // The timer has no parent and outlives this function; it deletes itself with deleteLater once
    // a matching dialog has been found.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        // qobject_cast gives null when no modal widget is active or it is of another type, so
        // polling goes on every 10 ms.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping first keeps the timer from firing again while `answer` runs, which may
            // itself wait in an event loop.
            poll->stop();
            poll->deleteLater();
            answer(*dialog);
        }
    });
    poll->start(10);
}

TEST_F(SlideShowPreviewTest, CommandAsksReadyForPreviewAndKeepsTheChoice)
{
    Project project;
    ProjectData show = threePictureShow();
    project.replaceData(show);
    testing::FakeDialogs dialogs;
    bool stopMusicAtEnd = true;
    int audioPageShown = 0;
    const SlideShowPreviewContext context{.parent = nullptr,
                                          .project = &project,
                                          .player = &m_player,
                                          .dialogs = &dialogs,
                                          .stopMusicAtEnd = &stopMusicAtEnd,
                                          .showAudioPage = [&] {
                                              ++audioPageShown;
                                          }};

    // "&Cancel" starts nothing and keeps the choice.
    whenModal<ReadyForPreviewDialog>([](ReadyForPreviewDialog& ready) {
        EXPECT_EQ(ready.windowTitle(), QStringLiteral("Ready For Preview"));
        // The box is unchecked and then the dialog is cancelled, so the change must not reach
        // stopMusicAtEnd.
        ready.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
        ready.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    runSlideShowPreview(context);
    EXPECT_TRUE(stopMusicAtEnd);
    EXPECT_TRUE(m_player.played.isEmpty());

    // "&Ok" stores the check box and opens the preview, here ended with "&Close".
    whenModal<ReadyForPreviewDialog>([](ReadyForPreviewDialog& ready) {
        EXPECT_TRUE(ready.stopMusicAtEnd());
        ready.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
        ready.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    QString previewTitle;
    // Both pollers run at once. This one only matches after OK has closed the ready dialog and the
    // preview window has become the active modal widget.
    whenModal<PreviewWindow>([&](PreviewWindow& window) {
        previewTitle = window.windowTitle();
        EXPECT_TRUE(processEventsUntil([&] { return window.currentPicture() == 0; }));
        window.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    });
    runSlideShowPreview(context);
    EXPECT_FALSE(stopMusicAtEnd);
    EXPECT_EQ(previewTitle, QStringLiteral("Preview The Slideshow"));
    // Close comes while the first picture is shown, so only the first track was started.
    EXPECT_EQ(m_player.played, QStringList{show.soundtrack.at(0).path});
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(audioPageShown, 0);
}

TEST_F(SlideShowPreviewTest, MainWindowPreviewWithoutMusicSaysSoAndShowsTheAudioPage)
{
    Project project;
    ProjectData show = threePictureShow();
    // With no soundtrack rows, the preview command must refuse and send the user to the audio
    // page.
    show.soundtrack.clear();
    project.replaceData(show);
    testing::FakeDialogs dialogs;
    MainWindowEnvironment environment;
    environment.dialogs = &dialogs;
    environment.soundPlayer = &m_player;
    environment.programFolder = m_dir.path() + QLatin1Char('/');
    MainWindow window(project, environment);
    ASSERT_EQ(window.currentPage(), MainWindow::Page::Image);

    // The signal is emitted directly; no button is clicked.
    emit window.previewRequested();
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("You must add at least 1 music or sound track.")});
    EXPECT_EQ(window.currentPage(), MainWindow::Page::Audio);
    // No preview or ready dialog is left open after the message.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_player.played.isEmpty());
}

} // namespace
} // namespace lumetta
