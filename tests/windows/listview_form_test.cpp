/*
 * Tests the picture list window and its helpers. Free functions come first: the lower label of a
 * thumbnail and the table of transition icons. The ListviewForm fixture builds a fresh form over
 * its own Project for each test. The tests then check that moves, drops, selection and project
 * changes reach the PictureListModel row by row. They also check that the form's cache scales
 * thumbnails in the background and signals them per file, and that damaged files are reported. The
 * last test reads the order in which thumbnails were selected and hands it to assignTransitions.
 */
#include <algorithm>

#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "project/caption_record.h"
#include "project/project.h"
#include "project/transition_assignment.h"
#include "transitions/random.h"
#include "windows/listview_form.h"
#include "windows/picture_list_model.h"
#include "windows/thumbnail_cache.h"
#include "windows/thumbnail_label.h"
#include "windows/thumbnail_view.h"
#include "windows/transition_icons.h"

namespace lumetta {
namespace {

TEST(ThumbnailLabel, TimesAndCaption)
{
    // With no caption the times are padded to 25 characters; with one, two spaces and the caption
    // cut or padded to 11 characters follow, so "Summer holidays" becomes "Summer holi" and "Hi"
    // gets 9 trailing spaces.
    const QString spaces20(20, QLatin1Char(' '));
    EXPECT_EQ(thumbnailLowerLabel(3, 3, QString()), QStringLiteral("[3-3]") + spaces20);
    EXPECT_EQ(thumbnailLowerLabel(3, 3, QStringLiteral("Hi")),
              QStringLiteral("[3-3]  Hi") + QString(9, QLatin1Char(' ')));
    EXPECT_EQ(thumbnailLowerLabel(3, 3, QStringLiteral("Summer holidays")),
              QStringLiteral("[3-3]  Summer holi"));
    EXPECT_EQ(thumbnailLowerLabel(12, 0, QString()),
              QStringLiteral("[12-0]") + QString(19, QLatin1Char(' ')));
}

TEST(TransitionIcons, OneSixteenPixelIconPerStyleDrawnFromTheEffects)
{
    testing::testApplication();
    // A fixed seed lets the check after construction see whether building the icons consumed
    // random numbers.
    transitions::setRandomSeed(1234);
    const TransitionIcons icons;
    EXPECT_EQ(transitions::randomSeed(), 1234u); // drawing the icons leaves the generator alone
    ASSERT_EQ(icons.count(), 154);
    QSet<QByteArray> distinct;
    for (int i = 0; i < icons.count(); ++i) {
        EXPECT_EQ(icons.icon(i).size(), QSize(16, 16)) << i;
        const QImage image = icons.icon(i).convertToFormat(QImage::Format_ARGB32);
        // Each icon's raw ARGB32 bytes serve as a set key, so the set counts icons that differ in
        // at least one pixel.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()),
                                   static_cast<qsizetype>(image.sizeInBytes())));
    }
    // Mirror-image effects differ, so nearly every style has a picture of its own.
    EXPECT_GT(distinct.size(), 100);
}

class ListviewFormTest : public ::testing::Test
{
protected:
    // The test application is created once for the whole suite rather than before each test.
    static void SetUpTestSuite() { testing::testApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // m_form is declared after m_project and m_icons, so it is destroyed first and never
        // outlives what it was built on.
        m_form = std::make_unique<ListviewForm>(m_project, m_icons);
        m_form->resize(400, 300);
    }

    // Four pictures with their own style, times, caption and size.
    void addFour()
    {
        // Picture i is (40+i) by (30+i) pixels, with style 10+i, transition 1+i, interval 5+i and
        // caption "ci"; picture 0 is thus 40 by 30 with times 1 and 5.
        for (int i = 0; i < 4; ++i) {
            const QString path =
                testing::writePicture(m_dir, QStringLiteral("p%1.png").arg(i), 40 + i, 30 + i);
            ASSERT_TRUE(m_project.appendPicture(path).ok());
            m_project.setStyle(i, 10 + i);
            m_project.setTransitionSeconds(i, 1 + i);
            m_project.setIntervalSeconds(i, 5 + i);
            m_project.setCaptionRecord(i, captionRecordWithText(QStringLiteral("c%1").arg(i)));
        }
    }

    QAbstractItemModel* model() const { return m_form->view()->model(); }

    // The project and the view agree item by item.
    void expectViewMatchesProject() const
    {
        // The row count is asserted first because the loop below indexes the model by project row.
        ASSERT_EQ(model()->rowCount(), m_project.pictureCount());
        for (int row = 0; row < m_project.pictureCount(); ++row) {
            const PictureEntry& picture = m_project.picture(row);
            const QModelIndex index = model()->index(row, 0);
            EXPECT_EQ(index.data(PictureListModel::PathRole).toString(), picture.path);
            EXPECT_EQ(index.data(PictureListModel::InfoLabelRole).toString(), picture.infoLabel);
            EXPECT_EQ(index.data(PictureListModel::StyleRole).toInt(), picture.style);
            // The expected label is rebuilt from the project's own fields with
            // thumbnailLowerLabel, so the check follows any change of label format.
            EXPECT_EQ(index.data(PictureListModel::LowerLabelRole).toString(),
                      thumbnailLowerLabel(picture.transitionSeconds, picture.intervalSeconds,
                                          captionTextOf(picture.captionRecord)));
        }
    }

    QTemporaryDir m_dir;
    Project m_project;
    TransitionIcons m_icons;
    std::unique_ptr<ListviewForm> m_form;
};

TEST_F(ListviewFormTest, MovingFirstToLastAndBackKeepsEveryField)
{
    addFour();
    const ProjectData before = m_project.snapshot();
    // Clearing the flag lets the test see that the move itself marks the project.
    m_project.setModified(false);

    // Moving row 0 to 3 shifts rows 1 to 3 up by one; the moved picture keeps every field and
    // stays selected.
    m_form->movePicture(0, 3);
    EXPECT_EQ(m_project.picture(3), before.pictures.at(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_project.picture(i), before.pictures.at(i + 1));
    EXPECT_EQ(m_form->selectedPicture(), 3);
    EXPECT_TRUE(m_project.projectModified());
    expectViewMatchesProject();
    // Picture 0 had transition 1, interval 5 and caption "c0", giving "[1-5]  c0" padded to 18
    // characters.
    EXPECT_EQ(model()->index(3, 0).data(PictureListModel::LowerLabelRole).toString(),
              QStringLiteral("[1-5]  c0") + QString(9, QLatin1Char(' ')));
    EXPECT_EQ(model()->index(3, 0).data(PictureListModel::InfoLabelRole).toString(),
              QStringLiteral("40x30x24b"));

    m_form->movePicture(3, 0);
    // Moving back restores the snapshot exactly, so a round trip loses nothing.
    EXPECT_EQ(m_project.snapshot(), before);
    EXPECT_EQ(m_form->selectedPicture(), 0);
    expectViewMatchesProject();
}

TEST_F(ListviewFormTest, DropPastTheLastPictureChangesNothing)
{
    addFour();
    const ProjectData before = m_project.snapshot();
    m_project.setModified(false);
    // The form must be shown and events processed before visualRect reports real item geometry.
    m_form->show();
    QApplication::processEvents();

    const QRect last = m_form->view()->visualRect(model()->index(3, 0));
    const QPoint pastTheEnd(last.right() + 5, last.center().y());
    const QPoint farBelow(5, m_form->view()->viewport()->height() - 2);
    EXPECT_EQ(m_form->view()->dropTargetAt(last.center()), 3);
    // A point right of the last item or below all items maps to 4, the position after the last
    // picture.
    EXPECT_EQ(m_form->view()->dropTargetAt(pastTheEnd), 4);
    EXPECT_EQ(m_form->view()->dropTargetAt(farBelow), 4);

    // Dropping at the past-the-end target is ignored: the order and the modified flag stay as they
    // were.
    m_form->movePicture(1, m_form->view()->dropTargetAt(farBelow));
    EXPECT_EQ(m_project.snapshot(), before);
    EXPECT_FALSE(m_project.projectModified());
    m_form->hide();
}

TEST_F(ListviewFormTest, SelectionFollowsTheProject)
{
    addFour();
    EXPECT_EQ(m_form->selectedPicture(), 3); // the newly added picture is selected
    m_form->selectPicture(1);
    EXPECT_EQ(m_project.currentPicture(), 1);

    m_form->selectAllPictures();
    EXPECT_EQ(m_form->selectedPictures(), (QList<int>{0, 1, 2, 3}));
    m_form->unselectAllPictures();
    EXPECT_TRUE(m_form->selectedPictures().isEmpty());
    EXPECT_EQ(m_form->selectedPicture(), -1);

    // Removing rows 0 and 2 leaves two rows that must still line up with the project.
    m_project.removePictures({0, 2});
    expectViewMatchesProject();
    m_project.clearPictures();
    EXPECT_EQ(model()->rowCount(), 0);
}

TEST_F(ListviewFormTest, AFinishedThumbnailRepaintsEveryRowOfItsFileAsTheListChanges)
{
    const QString a = testing::writePicture(m_dir, QStringLiteral("a.png"));
    const QString b = testing::writePicture(m_dir, QStringLiteral("b.png"));
    int resets = 0;
    int insertions = 0;
    // Counting resets and insertions shows that replaceData reaches the model as one reset and no
    // row insertions.
    QObject::connect(model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QList<int> repainted;
    // Only dataChanged signals carrying ThumbnailRole count as a repaint, and the row of the first
    // index is recorded.
    QObject::connect(model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex&, const QList<int>& roles) {
                         if (roles.contains(PictureListModel::ThumbnailRole))
                             repainted.append(first.row());
                     });
    // Emitting thumbnailReady by hand plays the cache's part; the rows are sorted because only
    // which rows repaint is checked, not their order.
    const auto rowsRepaintedFor = [&](const QString& path) {
        repainted.clear();
        emit m_form->thumbnails().thumbnailReady(path);
        std::sort(repainted.begin(), repainted.end());
        return repainted;
    };

    // A whole show arrives as one reset, however many pictures it has.
    ProjectData data;
    for (const QString& path : {a, b, a}) {
        PictureEntry entry;
        entry.path = path;
        data.pictures.append(entry);
    }
    // Three pictures with two of them on file a give rows 0 and 2 for a.
    m_project.replaceData(data);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(insertions, 0);
    EXPECT_EQ(rowsRepaintedFor(a), (QList<int>{0, 2}));

    m_form->movePicture(0, 1); // b a a
    EXPECT_EQ(rowsRepaintedFor(a), (QList<int>{1, 2}));
    EXPECT_EQ(rowsRepaintedFor(b), (QList<int>{0}));
    ASSERT_TRUE(m_project.appendPicture(b).ok()); // b a a b
    EXPECT_EQ(rowsRepaintedFor(b), (QList<int>{0, 3}));
    m_project.removePictures({0}); // a a b
    EXPECT_EQ(rowsRepaintedFor(b), (QList<int>{2}));
    EXPECT_EQ(rowsRepaintedFor(a), (QList<int>{0, 1}));
    m_project.clearPictures();
    // After clearing, a finished thumbnail for a repaints no row.
    EXPECT_TRUE(rowsRepaintedFor(a).isEmpty());
}

TEST_F(ListviewFormTest, ThumbnailsAreMadeSmallInTheBackground)
{
    const QString large = testing::writePicture(m_dir, QStringLiteral("large.jpg"), 1600, 1200);
    ASSERT_TRUE(m_project.appendPicture(large).ok());
    const QModelIndex index = model()->index(0, 0);
    // Reading the role starts the background scaling; waitForDone and then processEvents let the
    // result reach the model.
    index.data(PictureListModel::ThumbnailRole); // asks for it
    m_form->thumbnails().waitForDone();
    QApplication::processEvents();

    const QImage thumbnail = index.data(PictureListModel::ThumbnailRole).value<QImage>();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.width(), 120);
    EXPECT_LE(thumbnail.height(), 90);
    // 1600 by 1200 is 4:3, the same shape as the 120 by 90 box, so the width reaches 120 exactly.
    EXPECT_EQ(thumbnail.width(), 120); // 4:3 fills the box
}

TEST_F(ListviewFormTest, AnUnreadablePictureGetsNoThumbnailAndNoRetry)
{
    const QString path = testing::writePicture(m_dir, QStringLiteral("broken.png"));
    ASSERT_TRUE(m_project.appendPicture(path).ok());
    QFile file(path);
    // Rewriting the file after it was appended leaves the project holding a path whose content
    // cannot be decoded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\x89PNG\r\n\x1a\n broken");
    file.close();

    const QModelIndex index = model()->index(0, 0);
    index.data(PictureListModel::ThumbnailRole);
    m_form->thumbnails().waitForDone();
    QApplication::processEvents();
    // ThumbnailFailedRole records the failure, and the thumbnail stays null instead of being
    // requested again.
    EXPECT_TRUE(index.data(PictureListModel::ThumbnailFailedRole).toBool());
    EXPECT_TRUE(index.data(PictureListModel::ThumbnailRole).value<QImage>().isNull());
}

// A JPEG cut short gets the thumbnail of what could be decoded, and the file is reported once.
TEST_F(ListviewFormTest, ADamagedPictureIsShownAsFarAsItGoesAndReported)
{
    const QString path =
        testing::writePicture(m_dir, QStringLiteral("cut.jpg"), 320, 240, QColor(0, 200, 0));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray jpeg = file.readAll();
    // Halving the file keeps the start of the JPEG data and drops the rest.
    ASSERT_TRUE(file.resize(jpeg.size() / 2));
    file.close();
    ASSERT_TRUE(m_project.appendPicture(path).ok());
    QList<QStringList> reports;
    QObject::connect(m_form.get(), &ListviewForm::picturesDamaged,
                     [&reports](const QStringList& messages) { reports.append(messages); });

    const QModelIndex index = model()->index(0, 0);
    index.data(PictureListModel::ThumbnailRole);
    m_form->thumbnails().waitForDone();
    // The report comes a moment after the thumbnail; give up waiting after a generous while.
    const QDeadlineTimer giveUp(10000);
    // Polling for up to 10000 ms, processing events every 10 ms, because the report arrives after
    // the thumbnail.
    while (reports.isEmpty() && !giveUp.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_EQ(reports.size(), 1);
    const QImage thumbnail = index.data(PictureListModel::ThumbnailRole).value<QImage>();
    ASSERT_FALSE(thumbnail.isNull());
    // A pixel near the top centre must be green, showing that the decoded first part was kept.
    EXPECT_GT(qGreen(thumbnail.pixel(thumbnail.width() / 2, 2)), 150);
    const QStringList messages = reports.front();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(path));
    EXPECT_TRUE(messages.front().contains(QStringLiteral("damaged")));
}

} // namespace
} // namespace lumetta

namespace lumetta {
namespace {

TEST_F(ListviewFormTest, TransitionCommandsFollowTheSelectionOrder)
{
    addFour();
    m_project.setStyle(2, 149);
    m_project.setModified(false);
    QItemSelectionModel* selection = m_form->view()->selectionModel();
    selection->clearSelection();
    // Selecting rows 2, 0 and 3 in that order is what selectionOrder must report, not the row
    // order.
    for (const int row : {2, 0, 3})
        selection->select(model()->index(row, 0), QItemSelectionModel::Select);
    ASSERT_EQ(m_form->selectionOrder(), (QList<int>{2, 0, 3}));

    assignTransitions(m_project, TransitionAssignment::Serial, m_form->selectionOrder());
    EXPECT_EQ(m_project.picture(2).style, 149);
    // Serial starts at the first selected picture's style and counts up: 149, then 150, then 0 for
    // the third, wrapping round.
    EXPECT_EQ(m_project.picture(0).style, 150);
    EXPECT_EQ(m_project.picture(3).style, 0);
    EXPECT_EQ(m_project.picture(1).style, 11); // not selected
    EXPECT_TRUE(m_project.projectModified());

    // Reseeding with the same value makes assignTransitions draw the same two numbers, given in
    // list order to pictures 3 and 1.
    transitions::setRandomSeed(77);
    const int first = transitions::random(150);
    const int second = transitions::random(150);
    transitions::setRandomSeed(77);
    assignTransitions(m_project, TransitionAssignment::Random, {3, 1});
    EXPECT_EQ(m_project.picture(3).style, first);
    EXPECT_EQ(m_project.picture(1).style, second);

    m_form->selectAllPictures();
    // Select all yields rows in ascending order.
    EXPECT_EQ(m_form->selectionOrder(), (QList<int>{0, 1, 2, 3}));
    // None sets style 0 on every listed picture.
    assignTransitions(m_project, TransitionAssignment::None, m_form->selectionOrder());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_project.picture(i).style, 0);
}

} // namespace
} // namespace lumetta
