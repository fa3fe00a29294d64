// The picture window and the chooser inside the main window: opening a project, clicking
// thumbnails, the menu commands and the totals.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "app/main_window.h"
#include "project/project.h"
#include "windows/image2_form.h"
#include "windows/listview_form.h"
#include "windows/quick_preview_view.h"
#include "windows/seconds_edit.h"

namespace lumetta {
namespace {

class PictureWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testing::testApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_window = std::make_unique<MainWindow>(
            m_project, testing::windowEnvironment(m_dialogs, m_player, m_dir));
    }

    // A saved project of pictures whose times all differ.
    QString saveVariedProject(int pictures)
    {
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

    QString times(int index) const
    {
        return QStringLiteral("%1+%2")
            .arg(m_project.picture(index).transitionSeconds)
            .arg(m_project.picture(index).intervalSeconds);
    }

    Image2Form& pictureWindow() const { return *m_window->image2Form(); }

    QTemporaryDir m_dir;
    testing::FakeDialogs m_dialogs;
    testing::FakeSoundPlayer m_player;
    Project m_project;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(PictureWindowTest, OpeningAProjectAndClickingThroughItKeepsEveryTime)
{
    const QString path = saveVariedProject(5);
    ASSERT_TRUE(pictureWindow().applyToAllBox()->isChecked());
    m_window->openProjectFile(path);
    ASSERT_EQ(m_project.pictureCount(), 5);
    // The last picture is shown after opening.
    EXPECT_EQ(pictureWindow().transitionEdit()->value(), 5);
    EXPECT_EQ(pictureWindow().intervalEdit()->value(), 8);

    for (const int index : {0, 3, 1, 4, 2}) {
        m_window->listviewForm()->selectPicture(index);
        EXPECT_EQ(pictureWindow().transitionEdit()->value(), 1 + index);
        EXPECT_EQ(pictureWindow().intervalEdit()->value(), 2 * index);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(times(i), QStringLiteral("%1+%2").arg(1 + i).arg(2 * i)) << i;
    EXPECT_FALSE(m_project.projectModified());

    // The user's own edit still goes to every picture.
    pictureWindow().transitionEdit()->editor()->setText(QStringLiteral("7"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_project.picture(i).transitionSeconds, 7) << i;
    EXPECT_EQ(times(0), QStringLiteral("7+0"));
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("Panel11"))->text(),
              QStringLiteral("00:00:55")); // 5 * 7 + 0 + 2 + 4 + 6 + 8
}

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
    m_project.setStyle(0, 0);
    pictureWindow().playButton()->click(); // style 0: the picture at once
    QuickPreviewView* view = pictureWindow().view();
    const QPoint centre = view->rect().center();
    EXPECT_EQ(view->grab().toImage().pixelColor(centre), QColor(200, 80, 40));

    m_window->clearPictures();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->grab().toImage().pixelColor(centre), QColor(Qt::black));
}

} // namespace
} // namespace lumetta
