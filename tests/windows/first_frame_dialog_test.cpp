/*
 * Tests the dialog that picks the project's first-frame picture. The dialog keeps a pending choice
 * that Load and Clear change, and only Ok writes it into the Project, marking the project modified
 * just when the choice differs. Load takes its file from FakeDialogs, whose filesToOpen list is
 * what the dialog receives; an empty list acts as a cancelled file dialog. Buttons are found by
 * caption and clicked directly, and the picture view is found by its object name. The last test
 * goes through MainWindow, whose tool button opens the dialog modally and swaps its glyph between
 * two bitmaps of the data folder.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "app/main_window.h"
#include "project/project.h"
#include "windows/first_frame_dialog.h"
#include "test_paths.h"

namespace lumetta {
namespace {

class FirstFrameDialogTest : public ::testing::Test
{
protected:
    // Each test starts from a project whose first frame is an 80 by 60 picture, with a 60 by 80
    // picture ready to load; clearing the modified flag last lets the tests see whether the dialog
    // set it.
    void SetUp() override
    {
        testing::testApplication();
        ASSERT_TRUE(m_dir.isValid());
        m_first = testing::writePicture(m_dir, QStringLiteral("first.png"), 80, 60);
        m_other = testing::writePicture(m_dir, QStringLiteral("other.png"), 60, 80);
        m_project.setFirstFrameFile(m_first);
        m_project.setModified(false);
    }
    void click(const FirstFrameDialog& dialog, const QString& caption)
    {
        // Captions carry the mnemonic ampersand, so "&Ok" must be passed, not "Ok"; a missing
        // button fails the test without stopping it.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
    bool showsPicture(const FirstFrameDialog& dialog)
    {
        // The picture counts as shown only when the label named PictureView1 exists and holds a
        // non-null pixmap; text in the label does not count.
        const auto* view = dialog.findChild<QLabel*>(QStringLiteral("PictureView1"));
        return view != nullptr && !view->pixmap().isNull();
    }
    QTemporaryDir m_dir;
    QString m_first;
    QString m_other;
    Project m_project;
    testing::FakeDialogs m_dialogs;
};

TEST_F(FirstFrameDialogTest, OkAtOnceKeepsTheFirstFrame)
{
    FirstFrameDialog dialog(m_project, m_dialogs);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set the first frame of the mpeg file"));
    EXPECT_TRUE(showsPicture(dialog));
    // Before any button is pressed, the pending choice is the project's current first frame.
    EXPECT_EQ(dialog.pendingChoice(), m_first);
    click(dialog, QStringLiteral("&Ok"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_project.firstFrameFile(), m_first);
    // Ok with nothing changed leaves the project unmodified.
    EXPECT_FALSE(m_project.projectModified());
}

TEST_F(FirstFrameDialogTest, ClearThenOkRemovesTheFirstFrame)
{
    FirstFrameDialog dialog(m_project, m_dialogs);
    click(dialog, QStringLiteral("&Clear"));
    EXPECT_FALSE(showsPicture(dialog));
    EXPECT_EQ(m_project.firstFrameFile(), m_first); // only Ok commits
    click(dialog, QStringLiteral("&Ok"));
    EXPECT_EQ(m_project.firstFrameFile(), QString());
    // The first frame is saved with the project: the change must not be lost unasked.
    EXPECT_TRUE(m_project.projectModified());
}

TEST_F(FirstFrameDialogTest, LoadThenCancelKeepsTheFirstFrame)
{
    FirstFrameDialog dialog(m_project, m_dialogs);
    m_dialogs.filesToOpen = {m_other};
    click(dialog, QStringLiteral("&Load"));
    EXPECT_EQ(dialog.pendingChoice(), m_other);
    EXPECT_TRUE(showsPicture(dialog));
    click(dialog, QStringLiteral("&Cancel"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(m_project.firstFrameFile(), m_first);
    EXPECT_FALSE(m_project.projectModified());
}

// A file that cannot be shown is still the choice; the view says why it is empty. A cancelled
// file dialog changes nothing.
TEST_F(FirstFrameDialogTest, LoadTakesTheChoiceEvenWhenThePictureCannotBeShown)
{
    m_project.setFirstFrameFile(QString());
    FirstFrameDialog dialog(m_project, m_dialogs);
    EXPECT_FALSE(showsPicture(dialog));
    // An empty list makes Load behave as a cancelled file dialog, so the pending choice stays
    // empty.
    m_dialogs.filesToOpen.clear();
    click(dialog, QStringLiteral("&Load"));
    EXPECT_EQ(dialog.pendingChoice(), QString());

    const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    m_dialogs.filesToOpen = {broken};
    click(dialog, QStringLiteral("&Load"));
    EXPECT_FALSE(showsPicture(dialog));
    // With no pixmap to show, the view's text names the file that could not be shown.
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("PictureView1"))->text().contains(broken));
    click(dialog, QStringLiteral("&Ok"));
    EXPECT_EQ(m_project.firstFrameFile(), broken);
}

// The main window's "first frame" button opens the dialog, and its glyph follows the choice.
TEST_F(FirstFrameDialogTest, TheMainWindowButtonOpensItAndShowsTheChoice)
{
    testing::FakeSoundPlayer player;
    MainWindowEnvironment environment;
    environment.dialogs = &m_dialogs;
    environment.soundPlayer = &player;
    environment.programFolder = QStringLiteral(LUMETTA_SOURCE_DIR "/data/");
    MainWindow window(m_project, environment);
    auto* button = window.findChild<QToolButton*>(QStringLiteral("SpeedButton1"));
    ASSERT_NE(button, nullptr);
    // The icon and the data bitmaps are both converted to RGB32, so the comparison is on pixels
    // and not on image formats.
    const auto glyph = [button] {
        return button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto file = [](const char* name) {
        return QImage(QStringLiteral(LUMETTA_SOURCE_DIR "/data/") + QString::fromLatin1(name))
            .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(glyph(), file("first1.bmp"));

    bool shown = false;
    // The zero timer fires only when events are processed; shown being true after click() returns
    // proves it ran inside the modal dialog's loop, where it clears the choice and accepts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<FirstFrameDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        click(*dialog, QStringLiteral("&Clear"));
        click(*dialog, QStringLiteral("&Ok"));
    });
    button->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_project.firstFrameFile(), QString());
    // With the first frame cleared, the button shows first0.bmp instead of first1.bmp.
    EXPECT_EQ(glyph(), file("first0.bmp"));
}

} // namespace
} // namespace lumetta
