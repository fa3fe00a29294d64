/*
 * Drives the main window through its named actions, tool buttons, docks, drops and dialogs. A fake
 * dialog service answers in advance and records each message, and a fake sound player records what
 * it is asked to play or stop. Each fixture test gets a fresh temporary folder, fresh fakes, a
 * fresh project and a fresh window built on that project, so checks can read either the widgets or
 * the project itself. Background play time counting is awaited by pumping the event loop in
 * bounded loops. A few tests build their own window or project, with a settings store or the
 * source tree's data folder.
 */
#include <array>
#include <functional>
#include <optional>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "app/main_window.h"
#include "project/caption_record.h"
#include "project/project.h"
#include "windows/listview_form.h"
#include "windows/tool_dock.h"
#include "windows/transition_form.h"

namespace lumetta {
namespace {

using testing::FakeDialogs;
using testing::FakeSoundPlayer;

class MainWindowTest : public ::testing::Test
{
protected:
    // Only makes sure the shared application exists; each test still builds its own window in
    // SetUp.
    static void SetUpTestSuite() { testing::testApplication(); }

    void SetUp() override
    {
        // Every written file goes into this folder, and the window also uses it as its program
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        // The window keeps pointers to the fakes and the project, which are members of this
        // fixture; m_window is declared last, so it is destroyed before any of them.
        m_window = std::make_unique<MainWindow>(
            m_project, testing::windowEnvironment(m_dialogs, m_player, m_dir));
    }

    template <typename T> T* find(const char* name) const
    {
        // Children are looked up by object name, so renaming a widget or action in the window
        // breaks these lookups.
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        // A missing child is reported with its name, so a failure says which lookup went wrong.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void trigger(const char* actionName) const { find<QAction>(actionName)->trigger(); }

    // Writes picture0.png, picture1.png and so on, sets them as the fake dialog's answer and
    // clicks Add, so all the files arrive through one Add command.
    QStringList addPictures(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths.append(testing::writePicture(m_dir, QStringLiteral("picture%1.png").arg(i)));
        m_dialogs.filesToOpen = paths;
        find<QToolButton>("ImageAdd")->click();
        return paths;
    }

    // The enabled state of the Convert and Preview menu items and the Convert, Preview and Play
    // tool buttons, in a string so that a failure shows which one is off. (Qt reports a hidden
    // action such as the Play menu item as disabled whatever its own state.)
    QString projectCommandStates() const
    {
        // The order is Convert2, Preview1, ToolButton15, ToolButton13, ToolButton20, so for
        // example "11011" means ToolButton13 alone is off.
        QString states;
        for (const char* name : {"Convert2", "Preview1"})
            states += find<QAction>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        for (const char* name : {"ToolButton15", "ToolButton13", "ToolButton20"})
            states += find<QToolButton>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return states;
    }
    // True only when all five are on, and the next one only when all five are off; any mixture
    // fails both.
    bool projectCommandsEnabled() const { return projectCommandStates() == u"11111"; }
    bool projectCommandsDisabled() const { return projectCommandStates() == u"00000"; }

    QTemporaryDir m_dir;
    FakeDialogs m_dialogs;
    FakeSoundPlayer m_player;
    Project m_project;
    // Rebuilt in SetUp for each test, so no window state carries over between tests.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, StartsWithTheDescribedControls)
{
    // A fresh, untouched untitled show has the bare program name as its title, without a file name
    // or the unsaved mark.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Lumetta"));
    EXPECT_EQ(m_window->currentPage(), MainWindow::Page::Image);
    // With no pictures, every project command starts off.
    EXPECT_EQ(projectCommandStates(), QStringLiteral("00000"));
    EXPECT_TRUE(find<QAction>("Load1")->isEnabled());
    EXPECT_FALSE(find<QAction>("N3")->isEnabled());
    EXPECT_FALSE(find<QAction>("Play1")->isVisible());
    EXPECT_FALSE(find<QAction>("SaveAs1")->isVisible());
    EXPECT_FALSE(find<QProgressBar>("ProgressBar1")->isVisibleTo(m_window.get()));
    EXPECT_FALSE(find<QToolButton>("ToolButton19")->isVisibleTo(m_window.get()));
    EXPECT_FALSE(find<QToolButton>("ToolButton20")->isVisibleTo(m_window.get()));
    EXPECT_EQ(find<QToolButton>("ToolButton13")->text(), QStringLiteral("  Preview  "));
    EXPECT_EQ(find<QToolButton>("ToolButton4")->toolTip(),
              QStringLiteral("Open a new project file"));

    // The audio list, ListView2, has a file column and a time column.
    auto* list = find<QTableWidget>("ListView2");
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("File"));
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Time"));
    // The file names take the room there is and lose their middle when too long.
    m_window->resize(1200, 600);
    m_window->showPage(MainWindow::Page::Audio);
    m_window->show();
    // Column widths settle only once the shown window has laid itself out, so events are processed
    // before the widths are measured.
    QApplication::processEvents();
    // The time column keeps a width of 100 and the file column takes the rest of the viewport.
    EXPECT_EQ(list->columnWidth(1), 100);
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    // The desktop's own font, not a forced small one.
    EXPECT_EQ(m_window->font(), QApplication::font());
}

TEST_F(MainWindowTest, AddingPicturesEnablesProjectCommandsAndRemovingThemDisablesThem)
{
    // Three pictures arrive through one Add, and the five project commands turn on together.
    addPictures(3);
    EXPECT_EQ(m_project.pictureCount(), 3);
    EXPECT_EQ(projectCommandStates(), QStringLiteral("11111"));

    // Convert1 is the Edit menu's Select all, despite its name.
    trigger("Convert1"); // Edit > Select all
    trigger("Remove1");
    // Removing every selected picture empties the project and turns all five commands off again.
    EXPECT_EQ(m_project.pictureCount(), 0);
    EXPECT_EQ(projectCommandStates(), QStringLiteral("00000"));
}

TEST_F(MainWindowTest, FilesThatAreNotPicturesAreNamedAndLeftOut)
{
    // A text file with a picture extension, so the check has to look at the content and not the
    // name.
    const QString text = m_dir.filePath(QStringLiteral("notes.jpg"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    m_dialogs.filesToOpen = {text, testing::writePicture(m_dir, QStringLiteral("a.png"))};
    find<QToolButton>("ImageAdd")->click();
    // Only the real picture is added; the other file is named in the single message and is not
    // added.
    EXPECT_EQ(m_project.pictureCount(), 1);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.first().contains(text));
}

TEST_F(MainWindowTest, NewShowsEmptyTotals)
{
    addPictures(2);
    m_dialogs.filesToOpen = {testing::writeWav(m_dir, QStringLiteral("song.wav"), 4)};
    find<QToolButton>("AudioAdd")->click();
    // Pictures and music give a non-zero video total before New is used.
    EXPECT_NE(find<QLabel>("Panel11")->text(), QStringLiteral("00:00:00"));

    // Discard lets the New command go ahead past the unsaved changes question.
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Discard;
    // Load1 acts as New here: it resets totals, bars and commands and names the show untitled.psp.
    trigger("Load1");
    EXPECT_EQ(find<QLabel>("Panel11")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(find<QLabel>("Panel12")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(find<QProgressBar>("ProgressBar2")->value(), 0);
    EXPECT_EQ(find<QProgressBar>("ProgressBar3")->value(), 0);
    EXPECT_EQ(projectCommandStates(), QStringLiteral("00000"));
    EXPECT_EQ(m_project.projectFileName(), QStringLiteral("untitled.psp"));
}

TEST_F(MainWindowTest, TotalsBarsCompareVideoWithMusic)
{
    addPictures(1);
    // One picture with a 4 second transition and a 6 second interval shows a 10 second video total
    // against 30 seconds of music.
    m_project.setTransitionSeconds(0, 4);
    m_project.setIntervalSeconds(0, 6);
    m_dialogs.filesToOpen = {testing::writeWav(m_dir, QStringLiteral("song.wav"), 30)};
    find<QToolButton>("AudioAdd")->click();
    EXPECT_EQ(find<QLabel>("Panel11")->text(), QStringLiteral("00:00:10"));
    EXPECT_EQ(find<QLabel>("Panel12")->text(), QStringLiteral("00:00:30"));
    // The shorter side is a share of the longer: 10 * 100 / 30 gives 33 on the video bar, and the
    // music bar is full.
    EXPECT_EQ(find<QProgressBar>("ProgressBar2")->value(), 33);
    EXPECT_EQ(find<QProgressBar>("ProgressBar3")->value(), 100);

    // More pictures than music: the video bar is full and the audio bar shows the share.
    m_project.setIntervalSeconds(0, 56);
    // The project was changed directly, not through the window, so the totals are refreshed by
    // hand.
    m_window->refreshTotals();
    // Now the video shows 60 seconds against 30 of music, so the video bar is full and the music
    // bar is 30 * 100 / 60 = 50.
    EXPECT_EQ(find<QProgressBar>("ProgressBar2")->value(), 100);
    EXPECT_EQ(find<QProgressBar>("ProgressBar3")->value(), 50);
}

TEST_F(MainWindowTest, MusicReplacesTheSilentFileButKeepsOtherRows)
{
    // The NoSound button adds nosound.mp3 from the program folder as the only soundtrack row.
    find<QToolButton>("NoSound")->click();
    ASSERT_EQ(m_project.soundtrackCount(), 1);
    EXPECT_EQ(m_project.soundtrackRow(0).path,
              m_window->programFolder() + QStringLiteral("nosound.mp3"));

    const QString song = testing::writeWav(m_dir, QStringLiteral("song.wav"), 2);
    m_dialogs.filesToOpen = {song};
    find<QToolButton>("AudioAdd")->click();
    // A song added while the silent file is the only row replaces it instead of being appended.
    ASSERT_EQ(m_project.soundtrackCount(), 1);
    EXPECT_EQ(m_project.soundtrackRow(0).path, song);

    const QString other = testing::writeWav(m_dir, QStringLiteral("other.wav"), 1);
    m_dialogs.filesToOpen = {other};
    find<QToolButton>("AudioAdd")->click();
    // With real music in place, the next file is appended as a second row.
    EXPECT_EQ(m_project.soundtrackCount(), 2);
    auto* list = find<QTableWidget>("ListView2");
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 0)->text(), other);
    // The time column shows the play time in whole seconds, here the 1 second of the written file.
    EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("1"));
}

TEST_F(MainWindowTest, EditMenuActsOnThePageShown)
{
    const QString picture = testing::writePicture(m_dir, QStringLiteral("a.png"));
    const QString song = testing::writeWav(m_dir, QStringLiteral("song.wav"), 1);

    m_dialogs.filesToOpen = {picture};
    // Add1 on the Image page adds a picture and leaves the soundtrack alone.
    trigger("Add1");
    EXPECT_EQ(m_project.pictureCount(), 1);
    EXPECT_EQ(m_project.soundtrackCount(), 0);

    m_window->showPage(MainWindow::Page::Audio);
    m_dialogs.filesToOpen = {song};
    // The same Add1 on the Audio page adds music instead, so the Edit menu follows the page that
    // is shown.
    trigger("Add1");
    EXPECT_EQ(m_project.pictureCount(), 1);
    EXPECT_EQ(m_project.soundtrackCount(), 1);

    // The popup menu dispatches the same way: Clear empties the soundtrack, not the pictures.
    trigger("PopupClear");
    EXPECT_EQ(m_project.soundtrackCount(), 0);
    EXPECT_EQ(m_project.pictureCount(), 1);
}

TEST_F(MainWindowTest, CaptionCommandsWriteTheFileNames)
{
    // The project is filled directly, with a path that has more than one dot and backslash
    // separators.
    ProjectData data;
    PictureEntry picture;
    picture.path = QStringLiteral("C:\\pics\\my.holiday.jpg");
    data.pictures = {picture};
    m_project.replaceData(data);
    // The flag is cleared so that the check at the end shows the caption commands themselves leave
    // it unset.
    m_project.setModified(false);

    trigger("PopupNameNoExtensionAsText");
    // The name is taken after the last backslash and cut at its first dot, so my.holiday.jpg gives
    // my.
    EXPECT_EQ(parseCaptionRecord(m_project.picture(0).captionRecord)->text, QStringLiteral("my"));
    trigger("PopupNameAsText");
    // The full name keeps all its dots.
    EXPECT_EQ(parseCaptionRecord(m_project.picture(0).captionRecord)->text,
              QStringLiteral("my.holiday.jpg"));
    trigger("PopupClearText");
    // Clearing restores the default caption record text.
    EXPECT_EQ(m_project.picture(0).captionRecord, defaultCaptionRecordText());
    EXPECT_FALSE(m_project.projectModified());
}

TEST_F(MainWindowTest, PlayNeedsASelectedRow)
{
    m_window->showPage(MainWindow::Page::Audio);
    const QString song = testing::writeWav(m_dir, QStringLiteral("song.wav"), 1);
    m_dialogs.filesToOpen = {song};
    find<QToolButton>("AudioAdd")->click();
    // Unseletall1 leaves no row selected, so Play has nothing to play.
    trigger("Unseletall1");
    find<QToolButton>("AudioPlay")->click();
    // Without a selection Play shows this message and the player is never called.
    EXPECT_EQ(m_dialogs.messages,
              QStringList{QStringLiteral("You have to choose the music/sound file to play!")});
    EXPECT_TRUE(m_player.played.isEmpty());

    // With the single row selected, Play passes its path to the player and Stop reaches the player
    // once.
    trigger("Convert1"); // select all: the last row
    find<QToolButton>("AudioPlay")->click();
    EXPECT_EQ(m_player.played, QStringList{song});
    find<QToolButton>("AudioStop")->click();
    EXPECT_EQ(m_player.stops, 1);

    // A file that cannot be played, or no sound device: the player's reason in the status bar.
    m_player.failure = QStringLiteral("Cannot play %1: there is no sound device").arg(song);
    find<QToolButton>("AudioPlay")->click();
    // A play failure is reported in the status bar, not in a dialog, so the message count stays at
    // one.
    EXPECT_EQ(m_window->statusBar()->currentMessage(), m_player.failure);
    EXPECT_EQ(m_dialogs.messages.size(), 1);
}

TEST_F(MainWindowTest, OpenNamesTheFileAndItsProblems)
{
    const QString picture = testing::writePicture(m_dir, QStringLiteral("a.png"));
    const QString projectFile = m_dir.filePath(QStringLiteral("show.psp"));
    QFile file(projectFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A project file that lists two pictures: the written picture and gone.png, which does not
    // exist.
    file.write(QStringLiteral("2|\r\n%1\r\n0|3*3!\r\n%2\r\n0|3*3!\r\n0\r\n\r\n\r\n")
                   .arg(picture, m_dir.filePath(QStringLiteral("gone.png")))
                   .toUtf8());
    file.close();

    // The problems are shown over the opened show, its totals already in place.
    QString videoTotalWhenWarned;
    // The callback runs while the warning is being shown, so it records the video total as it is
    // at that moment.
    m_dialogs.whenMessageShown = [&] {
        videoTotalWhenWarned = find<QLabel>("Panel11")->text();
    };
    m_dialogs.filesToOpen = {projectFile};
    trigger("Load2");
    // The total was already filled in when the warning appeared, so the show is loaded and
    // refreshed before its problems are reported.
    EXPECT_EQ(videoTotalWhenWarned, QStringLiteral("00:00:06"));
    m_dialogs.whenMessageShown = nullptr;
    // The missing picture is left out while the existing one is kept, and the file becomes the
    // project's file.
    EXPECT_EQ(m_project.pictureCount(), 1);
    EXPECT_EQ(m_project.projectFileName(), projectFile);
    EXPECT_EQ(projectCommandStates(), QStringLiteral("11111"));
    // One message covers the whole open, naming both the project file and the missing picture.
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.first().contains(projectFile));
    EXPECT_TRUE(m_dialogs.messages.first().contains(QStringLiteral("gone.png")));

    m_dialogs.messages.clear();
    // A project file that does not exist gives one message naming it and leaves the open show as
    // it was.
    m_dialogs.filesToOpen = {m_dir.filePath(QStringLiteral("missing.psp"))};
    trigger("Load2");
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.first().contains(QStringLiteral("missing.psp")));
    EXPECT_EQ(m_project.pictureCount(), 1);
}

TEST_F(MainWindowTest, SaveWritesTheProjectOrSaysWhyNot)
{
    addPictures(1);
    // The save dialog's answer; Save1 writes there and takes it as the project file name.
    m_dialogs.fileToSave = m_dir.filePath(QStringLiteral("show.psp"));
    trigger("Save1");
    EXPECT_TRUE(m_dialogs.messages.isEmpty());
    EXPECT_TRUE(QFile::exists(m_dialogs.fileToSave));
    EXPECT_EQ(m_project.projectFileName(), m_dialogs.fileToSave);

    // A path inside folders that do not exist, so the write fails.
    m_dialogs.fileToSave = m_dir.filePath(QStringLiteral("no/such/folder/show.psp"));
    trigger("Save1");
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    // The failure message names the file that could not be written.
    EXPECT_TRUE(m_dialogs.messages.first().contains(m_dialogs.fileToSave));
    // There was no earlier file to leave alone.
    EXPECT_FALSE(m_dialogs.messages.first().contains(QStringLiteral("earlier file")));
}

TEST_F(MainWindowTest, FailedOpenAndSaveChangeNothing)
{
    addPictures(1);
    const QString saved = m_dir.filePath(QStringLiteral("show.psp"));
    // A first successful save gives the later failures an earlier file to keep.
    m_dialogs.fileToSave = saved;
    trigger("Save1");
    // Two more pictures after the save leave unsaved changes, which the title marks with a leading
    // asterisk.
    addPictures(2);
    ASSERT_EQ(m_project.pictureCount(), 3);
    const QString title = QStringLiteral("*show.psp - Lumetta");
    EXPECT_EQ(m_window->windowTitle(), title);

    const QString broken = m_dir.filePath(QStringLiteral("broken.psp"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file without the count that a project file starts with, so reading it fails.
    file.write("no count here\r\n");
    file.close();
    // Discard lets each open go ahead, so any change to the show could only come from the failing
    // open itself.
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Discard;
    for (const QString& failing : {broken, m_dir.filePath(QStringLiteral("missing.psp"))}) {
        m_dialogs.messages.clear();
        m_dialogs.filesToOpen = {failing};
        trigger("Load2");
        ASSERT_EQ(m_dialogs.messages.size(), 1);
        EXPECT_TRUE(m_dialogs.messages.first().contains(failing));
        // After each failed open the pictures, file name, title and command states are the same as
        // before it.
        EXPECT_EQ(m_project.pictureCount(), 3);
        EXPECT_EQ(m_project.projectFileName(), saved);
        EXPECT_EQ(m_window->windowTitle(), title);
        EXPECT_EQ(projectCommandStates(), QStringLiteral("11111"));
    }

    m_dialogs.messages.clear();
    // On Linux no file can be created under /proc, so this save fails.
    m_dialogs.fileToSave = QStringLiteral("/proc/lumetta-show.psp");
    trigger("Save1");
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    // The failed save keeps the earlier file name and the unsaved title.
    EXPECT_EQ(m_project.projectFileName(), saved);
    EXPECT_EQ(m_window->windowTitle(), title);
}

TEST_F(MainWindowTest, UndoAndRedoFromTheEditMenuNameTheStep)
{
    m_window->show();
    QAction* undo = find<QAction>("Undo1");
    QAction* redo = find<QAction>("Redo1");
    // The actions use the platform's standard undo and redo keys.
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(redo->shortcut(), QKeySequence(QKeySequence::Redo));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // All the files of one Add make a single undo step.
    addPictures(2); // one step for the files of one Add
    m_dialogs.filesToOpen = {testing::writeWav(m_dir, QStringLiteral("song.wav"), 4)};
    find<QToolButton>("AudioAdd")->click();
    find<QToolButton>("ImageClear")->click();
    EXPECT_EQ(projectCommandStates(), QStringLiteral("00000"));
    EXPECT_EQ(find<QLabel>("Panel11")->text(), QStringLiteral("00:00:00"));

    // The undo action's text names the step it will undo, newest first.
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Clear Pictures"));
    undo->trigger();
    EXPECT_EQ(m_project.pictureCount(), 2);
    EXPECT_EQ(projectCommandStates(), QStringLiteral("11111"));
    // Undoing the clear brings back both pictures, their video total and the project commands.
    EXPECT_EQ(find<QLabel>("Panel11")->text(), QStringLiteral("00:00:12"));
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Add Music"));
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo Clear Pictures"));
    undo->trigger();
    // Undoing the music addition empties both the music total and the audio list.
    EXPECT_EQ(find<QLabel>("Panel12")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(find<QTableWidget>("ListView2")->rowCount(), 0);
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Add Pictures"));
    undo->trigger();
    EXPECT_EQ(m_project.pictureCount(), 0);
    EXPECT_EQ(projectCommandStates(), QStringLiteral("00000"));
    // The three steps are all undone and nothing is left to undo.
    EXPECT_FALSE(undo->isEnabled());
    // Back to the untouched untitled show.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Lumetta"));

    // Redoing the three steps adds the pictures, adds the music, then clears the pictures, leaving
    // 0 pictures and 1 soundtrack.
    for (int step = 0; step < 3; ++step)
        redo->trigger();
    EXPECT_EQ(m_project.pictureCount(), 0);
    EXPECT_EQ(m_project.soundtrackCount(), 1);
    EXPECT_FALSE(redo->isEnabled());
    // The redone show has unsaved changes, though it was never saved under a name.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("*untitled.psp - Lumetta"));
}

TEST_F(MainWindowTest, UnsavedChangesAreOfferedForSavingAndShownInTheTitle)
{
    m_window->show();
    addPictures(1);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("*untitled.psp - Lumetta"));

    // Cancel keeps the program open and the show as it is, whichever command asked.
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Cancel;
    // close returns false when the question is cancelled, and the window stays visible.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    trigger("Load1");
    m_dialogs.filesToOpen = {m_dir.filePath(QStringLiteral("other.psp"))};
    trigger("Load2");
    // Close, New and Open each asked once, so there have been 3 questions.
    EXPECT_EQ(m_dialogs.unsavedChangesQuestions, 3);
    // Open was cancelled before its file dialog, so the only file dialog shown is the one from the
    // earlier Add.
    EXPECT_EQ(m_dialogs.openFilters.size(), 1); // only the Add dialog was shown
    EXPECT_EQ(m_project.pictureCount(), 1);

    // Save writes the file, clears the unsaved state though projectModified stays, and closes.
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Save;
    m_dialogs.fileToSave = m_dir.filePath(QStringLiteral("show.psp"));
    // This is the 4th question; the save succeeds, so the close goes ahead.
    EXPECT_TRUE(m_window->close());
    EXPECT_TRUE(QFile::exists(m_dialogs.fileToSave));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("show.psp - Lumetta"));
    // The project still reports modified even though the title no longer marks unsaved changes.
    EXPECT_TRUE(m_project.projectModified());

    // Nothing unsaved: no question. Then Discard drops the change.
    m_window->show();
    trigger("Load1");
    // The show was just saved, so New asks nothing and the count stays at 4.
    EXPECT_EQ(m_dialogs.unsavedChangesQuestions, 4);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Lumetta"));
    addPictures(1);
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Discard;
    trigger("Load1");
    // After a new change, New asks the 5th question, and Discard empties the show.
    EXPECT_EQ(m_dialogs.unsavedChangesQuestions, 5);
    EXPECT_EQ(m_project.pictureCount(), 0);

    // A save that fails keeps the program open with the changes.
    addPictures(1);
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Save;
    m_dialogs.fileToSave = m_dir.filePath(QStringLiteral("no/such/folder/show.psp"));
    // The save fails, so close returns false and the window stays open with the changes still
    // marked.
    EXPECT_FALSE(m_window->close());
    // The failed save's message is the only one shown in this test.
    EXPECT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_window->windowTitle().startsWith(u'*'));
}

TEST_F(MainWindowTest, ToolWindowsRefuseToClose)
{
    // These three docks must stay open both docked and floating.
    const char* docks[] = {"TransitionEffectsDock", "ListOfPicturesDock", "PictureDock"};
    m_window->show();
    for (const char* name : docks) {
        auto* dock = find<QDockWidget>(name);
        // Docks cannot be closed but can float.
        EXPECT_FALSE(dock->features().testFlag(QDockWidget::DockWidgetClosable));
        EXPECT_TRUE(dock->features().testFlag(QDockWidget::DockWidgetFloatable));
        // Each refused close shows a message.
        EXPECT_FALSE(dock->close());
        dock->setFloating(true);
        EXPECT_FALSE(dock->close());
        EXPECT_TRUE(dock->isVisible());
        dock->setFloating(false);
    }
    // Three docks, each refused once docked and once floating, give 6 messages.
    EXPECT_EQ(m_dialogs.messages.size(), 6);
    for (const QString& message : m_dialogs.messages)
        EXPECT_EQ(message, QStringLiteral("Can not close this window"));

    // Closing the main window ends the program without a question, floating tool windows
    // included.
    m_dialogs.messages.clear();
    // A floating dock is left open when the main window closes.
    find<QDockWidget>("PictureDock")->setFloating(true);
    EXPECT_TRUE(m_window->close());
    // Closing the main window with no unsaved changes gives no question and no dock message.
    EXPECT_TRUE(m_dialogs.messages.isEmpty());
}

// Remove selects the picture that followed the removed one (the new last one after the last),
// and the picture window shows it.
TEST_F(MainWindowTest, RemoveSelectsThePictureAfterTheRemovedOne)
{
    // Four pictures arrive in one Add, and the third one gets a transition time of 7 seconds that
    // can be recognised later.
    const QStringList paths = addPictures(4);
    m_project.setTransitionSeconds(2, 7);
    ListviewForm* list = m_window->listviewForm();
    // Removing the second picture moves the third up to index 1, so it is selected and its 7
    // seconds appear in SpinEdit1.
    list->selectPicture(1);
    trigger("Remove1");
    ASSERT_EQ(m_project.pictureCount(), 3);
    ASSERT_EQ(list->selectedPictures(), QList<int>{1});
    EXPECT_EQ(m_project.picture(1).path, paths.at(2));
    EXPECT_EQ(find<QSpinBox>("SpinEdit1")->value(), 7);

    // Index 2 is now the last picture; removing it leaves the new last picture, index 1, selected.
    list->selectPicture(2);
    trigger("Remove1");
    ASSERT_EQ(m_project.pictureCount(), 2);
    EXPECT_EQ(list->selectedPictures(), QList<int>{1});
    EXPECT_EQ(m_project.picture(1).path, paths.at(2));
}

// Play times of music are counted in the background: the totals and the row say
// "counting..." until they are known, a file without readable audio is named once all are
// counted, and an opened project stays unchanged meanwhile.
TEST_F(MainWindowTest, PlayTimesAreCountedInTheBackground)
{
    // Counting is turned on for this project only.
    m_project.setPlayTimeCounting(PlayTimeCounting::InBackground);
    const QString song = testing::writeWav(m_dir, QStringLiteral("song.wav"), 4);
    // 4000 bytes of 'x' under a .wav name, so no play time can be read from it.
    const QString noise = m_dir.filePath(QStringLiteral("noise.wav"));
    {
        QFile file(noise);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'x'));
    }
    // Waits up to 500 rounds of about 10 ms of event processing plus a 2 ms sleep, and reports
    // whether counting ended.
    const auto counted = [this] {
        for (int i = 0; i < 500 && m_project.countingPlayTimes(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return !m_project.countingPlayTimes();
    };

    m_window->showPage(MainWindow::Page::Audio);
    m_dialogs.filesToOpen = {song};
    find<QToolButton>("AudioAdd")->click();
    m_dialogs.filesToOpen = {noise};
    find<QToolButton>("AudioAdd")->click();
    auto* list = find<QTableWidget>("ListView2");
    // Counting may already be over on a fast machine, so the placeholder texts are only checked
    // while it is still running.
    if (m_project.countingPlayTimes()) {
        EXPECT_EQ(find<QLabel>("Panel12")->text(), QStringLiteral("counting..."));
        EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("counting..."));
    }
    // Nothing is reported before counting ends, even though one file cannot be read.
    EXPECT_TRUE(m_dialogs.messages.isEmpty());
    ASSERT_TRUE(counted());
    EXPECT_EQ(find<QLabel>("Panel12")->text(), QStringLiteral("00:00:04"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("4"));
    // The unreadable file's time cell is left empty once counting ends.
    EXPECT_EQ(list->item(1, 1)->text(), QString());
    // One message names the unreadable file after all counts are known.
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.first().contains(noise));

    const QString projectFile = m_dir.filePath(QStringLiteral("show.psp"));
    // The project is saved and cleared directly, then the file is opened through the window, so
    // its times are counted again.
    ASSERT_TRUE(m_project.save(projectFile).ok());
    m_dialogs.messages.clear();
    m_dialogs.unsavedChangesAnswer = UnsavedChangesChoice::Discard;
    m_project.newProject();
    m_window->openProjectFile(projectFile);
    ASSERT_TRUE(counted());
    EXPECT_EQ(find<QLabel>("Panel12")->text(), QStringLiteral("00:00:04"));
    // Counting the opened file's play times does not mark the project as having unsaved changes.
    EXPECT_FALSE(m_project.hasUnsavedChanges());
    // The unreadable file is named again for the opened project.
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.first().contains(noise));
}

// A project that goes while a play time is being counted gets nothing posted after it is gone;
// counting the same file for two rows gives both their time.
TEST(ProjectPlayTimes, CountsInTheBackgroundAndNeverReachAProjectThatIsGone)
{
    testing::testApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString song = testing::writeWav(dir, QStringLiteral("song.wav"), 3);
    {
        // The project is destroyed while its count may still be running.
        auto project = std::make_unique<Project>();
        project->setPlayTimeCounting(PlayTimeCounting::InBackground);
        project->appendSoundtrack(song);
        EXPECT_TRUE(project->countingPlayTimes());
        project.reset();
        // Waiting for the pool and then processing events lets any result from the destroyed
        // project's count arrive; the test only has to finish without touching the destroyed
        // project.
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
    Project project;
    project.setPlayTimeCounting(PlayTimeCounting::InBackground);
    QStringList counted;
    QObject::connect(&project, &Project::playTimeCounted,
                     [&](const QString& path, bool known) {
                         counted.append(path + (known ? QStringLiteral(" known") : QString()));
                     });
    project.appendSoundtrack(song);
    // The same song is added for two rows.
    project.appendSoundtrack(song);
    // No play time is counted into the total before counting ends.
    EXPECT_EQ(project.totalAudioSeconds(), 0);
    for (int i = 0; i < 500 && project.countingPlayTimes(); ++i) {
        // Each round waits up to 10 ms for the pool, then delivers the results it posted.
        QThreadPool::globalInstance()->waitForDone(10);
        QApplication::processEvents();
    }
    ASSERT_FALSE(project.countingPlayTimes());
    // The song is counted once and reported once, and both rows get its 3 seconds: 3 + 3 gives the
    // total of 6.
    EXPECT_EQ(counted, QStringList{song + QStringLiteral(" known")});
    EXPECT_EQ(project.totalAudioSeconds(), 6);
}

// The window opens at a size that uses the screen, and reopens where and as large as it was
// left.
TEST_F(MainWindowTest, ReopensWhereAndAsLargeAsItWasLeft)
{
    // An INI file in the temporary folder, so the test does not touch the user's own settings.
    QSettings store(m_dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    MainWindowEnvironment environment = testing::windowEnvironment(m_dialogs, m_player, m_dir);
    environment.settingsStore = &store;
    Project project;
    QRect left;
    {
        MainWindow first(project, environment);
        const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
        // A window opened with no stored geometry is at least 8/10 of the available screen in each
        // direction.
        EXPECT_GE(first.width(), screen.width() * 8 / 10);
        EXPECT_GE(first.height(), screen.height() * 8 / 10);
        first.show();
        first.setGeometry(QRect(QPoint(40, 50), QSize(700, 480)));
        QApplication::processEvents();
        // The geometry read back after processing events is what the window must reopen with.
        left = first.geometry();
        // The first window is closed and destroyed at the end of this block, before the second is
        // built with the same store.
        EXPECT_TRUE(first.close());
    }
    MainWindow second(project, environment);
    EXPECT_EQ(second.geometry(), left);
}

// Without the authoring program both the button and the menu item say so, and where the disc
// image is made instead.
TEST_F(MainWindowTest, AuthoringWithoutTheProgramSaysSo)
{
    // Both the tool button and the menu item report the missing program, which gives two messages.
    find<QToolButton>("ToolButton18")->click();
    trigger("DVDAuthoring1");
    ASSERT_EQ(m_dialogs.messages.size(), 2);
    for (const QString& message : std::as_const(m_dialogs.messages)) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("The DVD authoring program is not installed")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Make Disc Image"))) << message.toStdString();
    }
    // The button's tooltip also says the program is missing.
    EXPECT_TRUE(find<QToolButton>("ToolButton18")->toolTip().contains(u"not installed"));
}

} // namespace
} // namespace lumetta

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include "test_paths.h"

namespace lumetta {
namespace {

// Files dropped from a file manager: pictures onto the Image page, music onto the Audio page.
TEST_F(MainWindowTest, DroppedFilesGoToThePageShown)
{
    const QString picture = testing::writePicture(m_dir, QStringLiteral("a.png"));
    const QString song = testing::writeWav(m_dir, QStringLiteral("song.wav"), 1);
    // Builds a drop of file URLs and sends it like a real drag: the window must accept the drag
    // enter before the drop is sent.
    const auto drop = [this](const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        // As from a drag: the window accepts the entering drag, then takes the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        // Without an accepted drag enter, a real drop would not reach the window.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &event);
    };

    // On the Image page, a dropped picture is added and turns the project commands on.
    drop({picture});
    EXPECT_EQ(m_project.pictureCount(), 1);
    EXPECT_EQ(find<QToolButton>("ToolButton15")->isEnabled(), true);

    m_window->showPage(MainWindow::Page::Audio);
    // Odd files dropped together are named in one message: what is not music, and music
    // without a readable play time.
    const QString noise = m_dir.filePath(QStringLiteral("noise.mp3"));
    {
        QFile file(noise);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'x'));
    }
    // The song and the unreadable noise.mp3 are added as rows, the picture is left out, and one
    // message names both odd files.
    drop({song, picture, noise});
    ASSERT_EQ(m_project.soundtrackCount(), 2);
    EXPECT_EQ(m_project.soundtrackRow(0).path, song);
    EXPECT_EQ(m_project.pictureCount(), 1);
    ASSERT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_TRUE(m_dialogs.messages.first().contains(picture));
    EXPECT_TRUE(m_dialogs.messages.first().contains(noise));
    // The noise row is removed, so the saved project holds one picture and one soundtrack row.
    m_project.removeSoundtrackRow(1);

    // A project file opens, whichever page is shown.
    const QString projectFile = m_dir.filePath(QStringLiteral("show.psp"));
    ASSERT_TRUE(m_project.save(projectFile).ok());
    m_project.newProject();
    // The project is cleared first, so the counts after the drop can only come from the dropped
    // project file.
    drop({projectFile});
    EXPECT_EQ(m_project.pictureCount(), 1);
    EXPECT_EQ(m_project.soundtrackCount(), 1);
    EXPECT_EQ(m_project.projectFileName(), projectFile);
}

} // namespace
} // namespace lumetta

namespace lumetta {
namespace {

// A first run (the large-picture check is on) with the companion files of the source tree.
TEST(MainWindowFirstRun, ChecksLargePicturesAndShowsTheFirstFrameGlyph)
{
    testing::testApplication();
    QTemporaryDir dir;
    FakeDialogs dialogs;
    FakeSoundPlayer player;
    Project project;
    MainWindowEnvironment environment;
    environment.dialogs = &dialogs;
    environment.soundPlayer = &player;
    // The source tree's data folder holds the companion files the window reads, such as the
    // first-frame images.
    environment.programFolder = QStringLiteral(LUMETTA_SOURCE_DIR "/data/");
    environment.settings.checkLargePictures = true;
    MainWindow window(project, environment);

    // One 2000 x 1500 picture and one small one, so the large-picture check has a large picture to
    // look at.
    dialogs.filesToOpen = {testing::writePicture(dir, QStringLiteral("a.png"), 2000, 1500),
                           testing::writePicture(dir, QStringLiteral("b.png"))};
    window.findChild<QToolButton*>(QStringLiteral("ImageAdd"))->click();
    ASSERT_EQ(project.pictureCount(), 2); // the check changes no picture
    // The large picture is kept unchanged, and its information label gives its size and depth.
    EXPECT_EQ(project.picture(0).infoLabel, QStringLiteral("2000x1500x24b"));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // The first-frame glyph is drawn at 16 x 16 and converted to RGB32, so the comparison looks at
    // pixels and not at image formats.
    const auto glyph = [&window] {
        return window.findChild<QToolButton*>(QStringLiteral("SpeedButton1"))
            ->icon()
            .pixmap(16, 16)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto file = [](const char* name) {
        return QImage(QStringLiteral(LUMETTA_SOURCE_DIR "/data/") + QString::fromLatin1(name))
            .convertToFormat(QImage::Format_RGB32);
    };
    // first0.bmp is shown before any first frame file is set.
    EXPECT_EQ(glyph(), file("first0.bmp"));
    project.setFirstFrameFile(project.picture(1).path);
    // Setting the second picture as the first frame file switches the glyph to first1.bmp.
    EXPECT_EQ(glyph(), file("first1.bmp"));
}

} // namespace
} // namespace lumetta

namespace lumetta {
namespace {

// The picture list is the main working area: it takes the room the window gains, after page
// switches too, and the side windows keep sensible widths.
TEST_F(MainWindowTest, PageSwitchThenResizeKeepsTheListTheWidestPane)
{
    addPictures(3);
    m_window->resize(640, 463);
    m_window->show();
    // Events are processed before the dock widths are read, so the widths are those of the settled
    // layout.
    const auto widths = [this] {
        QApplication::processEvents();
        return std::array<int, 3>{find<QDockWidget>("TransitionEffectsDock")->width(),
                                  find<QDockWidget>("ListOfPicturesDock")->width(),
                                  find<QDockWidget>("PictureDock")->width()};
    };
    const std::array<int, 3> small = widths();
    // The list dock must be wider than each side dock, and each side dock must be at least 100
    // wide.
    const auto listIsWidest = [](const std::array<int, 3>& w) {
        return w[1] > w[0] && w[1] > w[2] && w[0] >= 100 && w[2] >= 100;
    };
    EXPECT_TRUE(listIsWidest(small)) << small[0] << " " << small[1] << " " << small[2];

    struct Step
    {
        const char* name;
        std::function<void()> action;
    };
    const QList<Step> steps = {
        {"page switch, large",
         [this] {
             m_window->showPage(MainWindow::Page::Audio);
             m_window->showPage(MainWindow::Page::Image);
             m_window->resize(1600, 1000);
         }},
        {"small again",
         [this] {
             m_window->resize(640, 463);
         }},
        {"large while the other page shows",
         [this] {
             m_window->showPage(MainWindow::Page::Audio);
             m_window->resize(1600, 1000);
             m_window->showPage(MainWindow::Page::Image);
         }},
        {"small while the other page shows",
         [this] {
             m_window->showPage(MainWindow::Page::Audio);
             m_window->resize(640, 463);
             m_window->showPage(MainWindow::Page::Image);
         }},
    };
    const QTreeWidget* tree = m_window->transitionForm()->tree();
    // Holds the widths from the first large step, which every later large step must match.
    std::optional<std::array<int, 3>> large;
    for (const Step& step : steps) {
        step.action();
        const std::array<int, 3> w = widths();
        EXPECT_TRUE(listIsWidest(w)) << step.name << ": " << w[0] << " " << w[1] << " " << w[2];
        // Only the 1600 x 1000 steps exceed 1000 wide; the 640 x 463 steps must come back to the
        // widths measured before any step.
        if (m_window->width() > 1000) {
            // Where there is room the chooser is as wide as its labels need, the picture window
            // stays moderate and the list takes the rest; every page switch keeps the widths.
            EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << step.name;
            EXPECT_LE(w[2], 300) << step.name;
            // The list is wider than both side docks together.
            EXPECT_GT(w[1], w[0] + w[2]) << step.name;
            if (large) {
                EXPECT_EQ(w, *large) << step.name;
            }
            large = w;
        } else {
            EXPECT_EQ(w, small) << step.name;
        }
    }
}

} // namespace
} // namespace lumetta
