// The picture window and the chooser inside the main window: opening a project, clicking
// thumbnails, the menu commands and the totals.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "app/main_window.h"
#include "project/project.h"
#include "project/project_file.h"
#include "windows/image2_form.h"
#include "windows/listview_form.h"
#include "windows/quick_preview_view.h"
#include "windows/seconds_edit.h"
#include "windows/thumbnail_view.h"

namespace lumetta {
namespace {

// Each test builds a fresh MainWindow over m_project, the fake dialogs and player, and the
// temporary folder. m_window is declared last, so it is destroyed first, while everything it was
// given still exists.
class PictureWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testing::testApplication(); }

    // A fatal failure here makes gtest skip the test body, so no test runs against a window whose
    // folder could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_window = std::make_unique<MainWindow>(
            m_project, testing::windowEnvironment(m_dialogs, m_player, m_dir));
    }

    // A saved project of pictures whose times all differ.
    QString saveVariedProject(int pictures)
    {
        // The picture at index i gets style 10*i+1, transition 1+i and interval 2*i. With five
        // pictures that is 1+0, 2+2, 3+4, 4+6 and 5+8, so times written into the wrong picture
        // show up. The project is saved through its own Project, and m_project sees it only by
        // opening the file. A failed save is reported, but the path is still returned.
        Project saved;
        ProjectData data;
        for (int i = 0; i < pictures; ++i) {
            PictureEntry picture;
            picture.path = testing::writePicture(m_dir, QStringLiteral("v%1.png").arg(i));
            picture.style = 10 * i + 1;
            picture.transitionSeconds = 1 + i;
            picture.intervalSeconds = 2 * i;
            data.pictures.append(picture);
        }
        saved.replaceData(data);
        const QString path = m_dir.filePath(QStringLiteral("varied.psp"));
        EXPECT_TRUE(saved.save(path).ok());
        return path;
    }

    // Writes picture index's times as "transition+interval"; picture 2 of the varied project gives
    // "3+4".
    QString times(int index) const
    {
        return QStringLiteral("%1+%2")
            .arg(m_project.picture(index).transitionSeconds)
            .arg(m_project.picture(index).intervalSeconds);
    }

    Image2Form& pictureWindow() const { return *m_window->image2Form(); }

    // A left click on thumbnail `index`, as the mouse makes it.
    void clickThumbnail(int index) const
    {
        // scrollTo brings the item into the viewport so that its visualRect centre can be hit. The
        // press carries LeftButton as the held button and the release carries none, as a real
        // click does. sendEvent delivers both events at once, so the selection has changed when
        // this returns.
        ThumbnailView* view = m_window->listviewForm()->view();
        const QModelIndex item = view->model()->index(index, 0);
        view->scrollTo(item);
        const QPoint point = view->visualRect(item).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &event);
        }
    }

    // Lists times() for every picture in order, for a comparison against the expected list as a
    // whole.
    QStringList allTimes() const
    {
        QStringList all;
        for (int i = 0; i < m_project.pictureCount(); ++i)
            all.append(times(i));
        return all;
    }
    // Formats the two edits' shownValue exactly like times(), so the window's display can be
    // compared with a picture's stored times.
    QString edits() const
    {
        return QStringLiteral("%1+%2")
            .arg(pictureWindow().transitionEdit()->shownValue())
            .arg(pictureWindow().intervalEdit()->shownValue());
    }
    // Reads the label named Panel11, which the tests compare against totals such as "00:00:25".
    QString videoTotal() const
    {
        return m_window->findChild<QLabel*>(QStringLiteral("Panel11"))->text();
    }

    QTemporaryDir m_dir;
    testing::FakeDialogs m_dialogs;
    testing::FakeSoundPlayer m_player;
    Project m_project;
    std::unique_ptr<MainWindow> m_window;
};

// Picture index i has transition 1+i and interval 2*i. Opening the project shows the last one,
// 5+8.
TEST_F(PictureWindowTest, OpeningAProjectAndClickingThroughItKeepsEveryTime)
{
    const QString path = saveVariedProject(5);
    // Apply-to-all starts checked, so only showing a picture must not spread that picture's times
    // to the others.
    ASSERT_TRUE(pictureWindow().applyToAllBox()->isChecked());
    m_window->openProjectFile(path);
    ASSERT_EQ(m_project.pictureCount(), 5);
    // The last picture is shown after opening.
    EXPECT_EQ(pictureWindow().transitionEdit()->value(), 5);
    EXPECT_EQ(pictureWindow().intervalEdit()->value(), 8);

    // The out-of-order selection means each picture follows one that has different times.
    for (const int index : {0, 3, 1, 4, 2}) {
        m_window->listviewForm()->selectPicture(index);
        EXPECT_EQ(pictureWindow().transitionEdit()->value(), 1 + index);
        EXPECT_EQ(pictureWindow().intervalEdit()->value(), 2 * index);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(times(i), QStringLiteral("%1+%2").arg(1 + i).arg(2 * i)) << i;
    // Opening and selecting alone must leave the project unmodified.
    EXPECT_FALSE(m_project.projectModified());

    // The user's own edit still goes to every picture.
    pictureWindow().transitionEdit()->editor()->setText(QStringLiteral("7"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_project.picture(i).transitionSeconds, 7) << i;
    EXPECT_EQ(times(0), QStringLiteral("7+0"));
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("Panel11"))->text(),
              QStringLiteral("00:00:55")); // 5 * 7 + 0 + 2 + 4 + 6 + 8
}

// Browsing by mouse once wrote each picture's times into the picture selected before it, and
// a 0-second transition read from the file was shown as 1 and written back.
TEST_F(PictureWindowTest, ClickingThroughThumbnailsWithTheMouseLeavesEveryTimeAsRead)
{
    // The transitions sum to 11 and the intervals to 14, which gives the 25 seconds expected
    // below. Picture 5 has the 0-second transition.
    const QList<std::pair<int, int>> read = {{2, 3}, {3, 2}, {1, 4}, {2, 2}, {3, 0}, {0, 3}};
    ProjectData data;
    QStringList asRead;
    for (int i = 0; i < read.size(); ++i) {
        PictureEntry picture;
        picture.path = testing::writePicture(m_dir, QStringLiteral("t%1.png").arg(i));
        picture.transitionSeconds = read.at(i).first;
        picture.intervalSeconds = read.at(i).second;
        data.pictures.append(picture);
        asRead.append(QStringLiteral("%1+%2").arg(read.at(i).first).arg(read.at(i).second));
    }
    // A single 20-second soundtrack row gives Synchronize a length to fit the show to.
    data.soundtrack = {SoundtrackRow{testing::writeWav(m_dir, QStringLiteral("m.wav"), 20), 20}};
    const QString file = m_dir.filePath(QStringLiteral("timed.psp"));
    // writeProject puts the file on disk without going through a Project.
    ASSERT_TRUE(writeProject(file, data).ok());

    // The window is sized and shown so the thumbnails get real visual rects to click.
    m_window->resize(1000, 700);
    m_window->show();
    m_window->openProjectFile(file);
    ASSERT_EQ(m_project.pictureCount(), 6);
    EXPECT_EQ(edits(), QStringLiteral("0+3")); // the last picture, shown as it is
    EXPECT_EQ(allTimes(), asRead);
    EXPECT_FALSE(m_project.projectModified());
    EXPECT_FALSE(m_window->windowTitle().startsWith(QLatin1Char('*')));
    EXPECT_EQ(videoTotal(), QStringLiteral("00:00:25"));

    // Each click on pictures 0 to 4 must show that picture's times as read. The later click on 5
    // comes back to the picture shown after opening.
    for (int index = 0; index < 5; ++index) {
        clickThumbnail(index);
        EXPECT_EQ(m_window->listviewForm()->selectedPictures(), QList<int>{index});
        EXPECT_EQ(edits(), asRead.at(index)) << index;
    }
    clickThumbnail(5);
    EXPECT_EQ(edits(), QStringLiteral("0+3"));
    EXPECT_EQ(allTimes(), asRead);
    EXPECT_FALSE(m_project.projectModified());
    EXPECT_FALSE(m_project.hasUnsavedChanges());
    EXPECT_FALSE(m_window->windowTitle().startsWith(QLatin1Char('*')));
    EXPECT_EQ(videoTotal(), QStringLiteral("00:00:25"));
    // Browsing must record no undo step.
    EXPECT_FALSE(m_window->undoItem()->isEnabled());

    // Synchronize spreads the 20 seconds; clicking a thumbnail afterwards changes nothing.
    pictureWindow().synchronizeButton()->click();
    const QStringList synchronized = allTimes();
    EXPECT_EQ(synchronized.last(), QStringLiteral("3+2"));
    EXPECT_EQ(videoTotal(), QStringLiteral("00:00:20"));
    EXPECT_EQ(edits(), QStringLiteral("3+2"));
    clickThumbnail(0);
    // Picture 0 shows its synchronized 2+1, and the click on 5 must not write that value into
    // picture 5.
    EXPECT_EQ(edits(), QStringLiteral("2+1"));
    clickThumbnail(5);
    EXPECT_EQ(allTimes(), synchronized);
    EXPECT_EQ(videoTotal(), QStringLiteral("00:00:20"));

    // And it is one step back to the show as read, which is the saved one.
    EXPECT_EQ(m_window->undoItem()->text(), QStringLiteral("&Undo Synchronize"));
    // A single undo restores all the times as read and the 25-second total. The title loses its
    // '*' because the show again matches the saved file.
    m_window->undoItem()->trigger();
    EXPECT_EQ(allTimes(), asRead);
    EXPECT_EQ(videoTotal(), QStringLiteral("00:00:25"));
    EXPECT_FALSE(m_window->windowTitle().startsWith(QLatin1Char('*')));
}

// An edit goes to the picture shown when it was made, and typing is one step.
TEST_F(PictureWindowTest, TypedTimesGoToTheShownPictureAndUndoInOneStep)
{
    // With apply-to-all off, an edit changes only the picture being shown.
    m_window->openProjectFile(saveVariedProject(3));
    pictureWindow().applyToAllBox()->setChecked(false);
    m_window->resize(1000, 700);
    m_window->show();
    clickThumbnail(1);
    SecondsEdit* transition = pictureWindow().transitionEdit();
    // The two setText calls stand for typing "1" and then "12". Picture 1 started at 2+2, and
    // pictures 0 and 2 keep 1+0 and 3+4.
    transition->editor()->setText(QStringLiteral("1"));
    transition->editor()->setText(QStringLiteral("12"));
    EXPECT_EQ(times(1), QStringLiteral("12+2"));
    EXPECT_EQ(times(0), QStringLiteral("1+0"));
    EXPECT_EQ(times(2), QStringLiteral("3+4"));
    EXPECT_TRUE(m_window->windowTitle().startsWith(QLatin1Char('*')));

    // One undo takes picture 1 back to 2+2 and leaves nothing more to undo, so both keystrokes
    // made a single step.
    m_window->undoItem()->trigger();
    EXPECT_EQ(times(1), QStringLiteral("2+2"));
    EXPECT_FALSE(m_window->undoItem()->isEnabled());
    EXPECT_EQ(m_window->redoItem()->text(), QStringLiteral("&Redo Transition Time"));
    EXPECT_FALSE(m_window->windowTitle().startsWith(QLatin1Char('*')));
    m_window->redoItem()->trigger();
    EXPECT_EQ(times(1), QStringLiteral("12+2"));
}

// After selecting all, Serial1 sets the styles to 1, 2 and 3 in place of the saved 1, 11 and 21.
// None1 then sets every style to 0.
TEST_F(PictureWindowTest, MenuCommandsAssignToTheSelectedPictures)
{
    m_window->openProjectFile(saveVariedProject(3));
    m_window->listviewForm()->selectAllPictures();
    m_window->findChild<QAction*>(QStringLiteral("Serial1"))->trigger();
    EXPECT_EQ(m_project.picture(0).style, 1);
    EXPECT_EQ(m_project.picture(1).style, 2);
    EXPECT_EQ(m_project.picture(2).style, 3);
    EXPECT_TRUE(m_project.projectModified());
    m_window->findChild<QAction*>(QStringLiteral("None1"))->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_project.picture(i).style, 0) << i;
}

TEST_F(PictureWindowTest, RemovingTheLastPictureLeavesTheViewBlack)
{
    m_window->openProjectFile(saveVariedProject(1));
    EXPECT_TRUE(pictureWindow().view()->isAnimating()); // style 1 has a quick effect
    m_window->resize(1000, 700);
    m_window->show();
    // With style 0 and the play button pressed, the picture is drawn at once, so the centre pixel
    // can be checked right away.
    m_project.setStyle(0, 0);
    pictureWindow().playButton()->click(); // style 0: the picture at once
    QuickPreviewView* view = pictureWindow().view();
    const QPoint centre = view->rect().center();
    EXPECT_EQ(view->grab().toImage().pixelColor(centre), QColor(200, 80, 40));

    // Clearing removes the only picture. The centre pixel that showed the picture's colour must
    // then be black, and the view must stop animating.
    m_window->clearPictures();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->grab().toImage().pixelColor(centre), QColor(Qt::black));
}

} // namespace
} // namespace lumetta
