#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QTimer>

#include "project/project_data.h"

class QCheckBox;
class QPushButton;

namespace lumetta {

class Project;
class QuickPreviewView;
class SoundPlayer;
class UserDialogs;

// The waits of the slide-show preview: each picture's transition plus interval. The program
// waits on a timer in the window's event loop; tests drive a clock of their own.
class ShowClock
{
public:
    virtual ~ShowClock() = default;
    // Calls `elapsed` from the event loop `durationMs` from now. A newer wait replaces one that
    // has not elapsed yet.
    virtual void wait(int durationMs, std::function<void()> elapsed) = 0;
    // Forgets the wait in progress: its `elapsed` is not called.
    virtual void cancel() = 0;
};

class TimerShowClock final : public ShowClock
{
public:
    TimerShowClock();
    void wait(int durationMs, std::function<void()> elapsed) override;
    void cancel() override;

private:
    QTimer m_timer;
    std::function<void()> m_elapsed;
};

// "Ready For Preview": the one choice made before the show, whether the music stops with the
// last picture.
class ReadyForPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReadyForPreviewDialog(bool stopMusicAtEnd, QWidget* parent = nullptr);
    bool stopMusicAtEnd() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_stopMusicAtEnd = nullptr;
};

// "Preview The Slideshow": plays the show once in real time with its music. Each picture comes
// in with its style's quick effect over its transition time and then holds for its interval;
// the soundtrack's files play one after another, each starting when the one before ends. When
// the pictures are over, the window closes; with stopMusicAtEnd off and music still to play the
// last picture stays until the music ends, as in the converted video. "&Close", Escape and a
// close request end the show and the music at once.
class PreviewWindow : public QDialog
{
    Q_OBJECT

public:
    // `show` is the slide show as it was when the preview started; `clock` defaults to a timer.
    PreviewWindow(ProjectData show, bool stopMusicAtEnd, SoundPlayer& player,
                  QWidget* parent = nullptr, ShowClock* clock = nullptr);
    ~PreviewWindow() override;

    QuickPreviewView* view() const { return m_view; }
    // The picture being shown (-1 before the first one), and whether the pictures are over.
    int currentPicture() const { return m_picture; }
    bool picturesOver() const { return m_picturesOver; }
    int soundTrackIndex() const { return m_soundTrackIndex; }

public slots:
    // Ends the show and the music at once and closes the window.
    void closePreview();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startShow();
    void showPicture(int index);
    void pictureElapsed();
    void playTrack(int index);
    void trackEnded();
    void finish();

    ProjectData m_show;
    bool m_stopMusicAtEnd = true;
    SoundPlayer& m_player;
    std::unique_ptr<ShowClock> m_ownClock;
    ShowClock* m_clock = nullptr;
    QuickPreviewView* m_view = nullptr;
    QPushButton* m_closeButton = nullptr;

    bool m_started = false;
    bool m_stopRequested = false;
    bool m_picturesOver = false;
    bool m_musicOver = false;
    int m_picture = -1;
    int m_soundTrackIndex = 0;
};

// What the preview command works with.
struct SlideShowPreviewContext
{
    QWidget* parent = nullptr;
    Project* project = nullptr;
    SoundPlayer* player = nullptr;
    UserDialogs* dialogs = nullptr;
    bool* stopMusicAtEnd = nullptr;      // the choice lasts for the run
    std::function<void()> showAudioPage; // where the user adds music
};

// The preview command: refuses an empty soundtrack, asks "Ready For Preview" and plays the show
// in a modal PreviewWindow.
void runSlideShowPreview(const SlideShowPreviewContext& context);

} // namespace lumetta
