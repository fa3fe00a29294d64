// The chooser and the picture window working on the pictures of the list, as the user meets
// them: choosing effects in the tree, selecting thumbnails, typing times, "Synchronize".

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "project/project.h"
#include "windows/image2_form.h"
#include "windows/listview_form.h"
#include "windows/picture_list_model.h"
#include "windows/quick_preview_view.h"
#include "windows/seconds_edit.h"
#include "windows/thumbnail_view.h"
#include "windows/transition_form.h"
#include "windows/transition_icons.h"

namespace lumetta {
namespace {

// Per-picture values that addPictures writes; a brace list such as {10} sets only the style and
// leaves both times at 3.
struct PictureSetup
{
    int style = 0;
    int transitionSeconds = 3;
    int intervalSeconds = 3;
};

// The fixture wires three windows: the list over the project, the transition chooser over the
// list, and the picture window over both, so each is built after what it takes. Quick-preview
// requests from the chooser are recorded with picture index and style, and each timesChanged
// signal from the picture window is counted.
class PictureEditingTest : public testing::WithTransitionIcons
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_list = std::make_unique<ListviewForm>(m_project, *s_icons);
        m_chooser = std::make_unique<TransitionForm>(m_project, *s_icons, *m_list);
        m_picture = std::make_unique<Image2Form>(m_project, *m_list, *m_chooser);
        // Only the chooser is shown here; tests that need the picture window's geometry or view
        // show it themselves.
        m_chooser->resize(250, 600);
        m_chooser->show();
        QObject::connect(m_chooser.get(), &TransitionForm::quickPreviewRequested,
                         [this](int index, int style) {
                             m_previews.append({index, style});
                         });
        QObject::connect(m_picture.get(), &Image2Form::timesChanged,
                         [this] { ++m_totalsRefreshed; });
    }

    // Real picture files with the given styles and times; the project starts unmodified.
    void addPictures(const QList<PictureSetup>& setups)
    {
        // replaceData puts all pictures in at once; clearing the flag afterwards lets tests see
        // whether an action modified the project.
        ProjectData data;
        for (int i = 0; i < setups.size(); ++i) {
            PictureEntry picture;
            picture.path = testing::writePicture(m_dir, QStringLiteral("p%1.png").arg(i));
            picture.style = setups.at(i).style;
            picture.transitionSeconds = setups.at(i).transitionSeconds;
            picture.intervalSeconds = setups.at(i).intervalSeconds;
            data.pictures.append(picture);
        }
        m_project.replaceData(data);
        m_project.setModified(false);
    }

    // count pictures with the default setup: style 0 and 3+3 seconds.
    void addPictures(int count) { addPictures(QList<PictureSetup>(count)); }

    // The node "Group/label" ("Fade" for a node of the first level, "Effects" for the root).
    QTreeWidgetItem* node(const QString& path) const
    {
        // The root matches only by its own exact text; any other path is searched from the root's
        // children, one part per level.
        QTreeWidgetItem* item = m_chooser->tree()->topLevelItem(0);
        if (path == item->text(0))
            return item;
        const QStringList parts = path.split(QLatin1Char('/'));
        for (const QString& part : parts) {
            QTreeWidgetItem* child = nullptr;
            for (int i = 0; i < item->childCount() && child == nullptr; ++i) {
                if (item->child(i)->text(0) == part)
                    child = item->child(i);
            }
            // A missing part is reported with the full path and ends the search with nullptr.
            EXPECT_NE(child, nullptr) << path.toStdString();
            if (child == nullptr)
                return nullptr;
            item = child;
        }
        return item;
    }

    // A left click on the node, as the user makes it.
    void click(const QString& path) const
    {
        QTreeWidget* tree = m_chooser->tree();
        QTreeWidgetItem* item = node(path);
        ASSERT_NE(item, nullptr);
        // Scrolling first makes visualItemRect valid for the item, so the click lands on it.
        tree->scrollToItem(item);
        const QPoint point = tree->visualItemRect(item).center();
        // Press and release go to the viewport as a real click would, so the chooser reacts
        // through its click handling even when the node is already current.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, tree->viewport()->mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &event);
        }
    }

    QString currentNode() const
    {
        const QTreeWidgetItem* item = m_chooser->tree()->currentItem();
        if (item == nullptr)
            return {};
        const QTreeWidgetItem* parent = item->parent();
        // Root and first-level nodes are named alone and deeper nodes as "parent/label", matching
        // what node() accepts.
        if (parent == nullptr || parent->parent() == nullptr)
            return item->text(0);
        return parent->text(0) + QLatin1Char('/') + item->text(0);
    }

    // Thumbnails selected one after the other, as with Ctrl+click.
    void selectInOrder(const QList<int>& indexes) const
    {
        QItemSelectionModel* selection = m_list->view()->selectionModel();
        // Clearing first and then selecting one by one fixes the order that the list reports as
        // the selection order.
        selection->clearSelection();
        for (const int index : indexes)
            selection->select(m_list->view()->model()->index(index, 0),
                              QItemSelectionModel::Select);
    }

    // Styles of all pictures in list order.
    QList<int> styles() const
    {
        QList<int> result;
        for (int i = 0; i < m_project.pictureCount(); ++i)
            result.append(m_project.picture(i).style);
        return result;
    }

    // "transition+interval" of every picture.
    QStringList times() const
    {
        QStringList result;
        for (int i = 0; i < m_project.pictureCount(); ++i)
            result.append(QStringLiteral("%1+%2")
                              .arg(m_project.picture(i).transitionSeconds)
                              .arg(m_project.picture(i).intervalSeconds));
        return result;
    }

    QString edits() const
    {
        return QStringLiteral("%1+%2")
            .arg(m_picture->transitionEdit()->shownValue())
            .arg(m_picture->intervalEdit()->shownValue());
    }

    // Text typed over the whole content of an edit, without leaving it.
    static void type(SecondsEdit* edit, const QString& text) { edit->editor()->setText(text); }

    struct Preview
    {
        int picture = 0;
        int style = 0;
        // Defaulted equality lets whole QList<Preview> values be compared in EXPECT_EQ.
        friend bool operator==(const Preview&, const Preview&) = default;
    };

    QTemporaryDir m_dir;
    Project m_project;
    std::unique_ptr<ListviewForm> m_list;
    std::unique_ptr<TransitionForm> m_chooser;
    std::unique_ptr<Image2Form> m_picture;
    QList<Preview> m_previews;
    // Tests reset this counter before acting, so only refreshes caused by the action are seen.
    int m_totalsRefreshed = 0;
};

TEST_F(PictureEditingTest, TheTreeShowsEveryNodeExpanded)
{
    QTreeWidget* tree = m_chooser->tree();
    EXPECT_EQ(tree->objectName(), QStringLiteral("TreeView1"));
    EXPECT_EQ(tree->indentation(), 19);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Effects"));
    int nodes = 0;
    // Every node is counted, and any node with children must be expanded.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        ++nodes;
        if ((*it)->childCount() > 0) {
            EXPECT_TRUE((*it)->isExpanded()) << (*it)->text(0).toStdString();
        }
    }
    EXPECT_EQ(nodes, 178);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("None"));
    EXPECT_EQ(tree->topLevelItem(0)->child(3)->text(0), QStringLiteral("Appear and contract"));
}

TEST_F(PictureEditingTest, ChoosingAssignsToTheSelectedPicturesInTheirOrder)
{
    addPictures({{10}, {11}, {149}, {13}});
    // Picture 1 becomes the current picture but is left out of the selection that follows, so it
    // keeps its style of 11.
    m_list->selectPicture(1); // the current picture
    selectInOrder({2, 0, 3});
    m_previews.clear();

    click(QStringLiteral("Serial"));
    // Serial from the first selected picture: picture 2 keeps 149, picture 0 gets 150 and picture
    // 3 wraps to 0.
    EXPECT_EQ(styles(), (QList<int>{150, 11, 149, 0}));
    EXPECT_TRUE(m_project.projectModified());
    // The current picture is previewed with the style of the first selected picture.
    EXPECT_EQ(m_previews, (QList<Preview>{{1, 149}}));

    click(QStringLiteral("Expand out/from left"));
    EXPECT_EQ(styles(), (QList<int>{17, 11, 17, 17})); // the style of "Build in up/from left"

    m_project.setModified(false);
    m_previews.clear();
    // Neither of these clicks assigns a style or requests a preview, and the project stays
    // unmodified.
    click(QStringLiteral("Bar in"));
    click(QStringLiteral("Effects"));
    EXPECT_EQ(styles(), (QList<int>{17, 11, 17, 17}));
    EXPECT_FALSE(m_project.projectModified());
    EXPECT_TRUE(m_previews.isEmpty());

    // Nothing selected: nothing assigned, nothing previewed.
    selectInOrder({});
    click(QStringLiteral("Fade"));
    EXPECT_EQ(styles(), (QList<int>{17, 11, 17, 17}));
    EXPECT_TRUE(m_previews.isEmpty());
}

TEST_F(PictureEditingTest, SelectingAThumbnailShowsItsStyleWithoutAssigningIt)
{
    addPictures({{17}, {5}, {0}, {9}});
    m_list->selectPicture(0);
    // Selecting a picture moves the tree's current node to the node of its style without assigning
    // anything.
    EXPECT_EQ(currentNode(), QStringLiteral("Build in up/from left")); // the first node of 17
    m_list->selectPicture(1);
    EXPECT_EQ(currentNode(), QStringLiteral("Reveal/from left"));
    EXPECT_EQ(styles(), (QList<int>{17, 5, 0, 9}));
    EXPECT_FALSE(m_project.projectModified());
    EXPECT_TRUE(m_previews.isEmpty()); // the picture window previews, not the chooser

    // The next click in the tree is the user's choice again.
    click(QStringLiteral("Fade"));
    // Fade goes to picture 1, the picture selected through selectPicture, as style 118.
    EXPECT_EQ(styles(), (QList<int>{17, 118, 0, 9}));

    // A style without a node leaves the tree as it was; the next choice still assigns.
    m_list->selectPicture(3);
    // Style 9 has no node, so the tree keeps Fade as its current node.
    EXPECT_EQ(currentNode(), QStringLiteral("Fade"));
    EXPECT_EQ(styles(), (QList<int>{17, 118, 0, 9}));
    click(QStringLiteral("Push/Up"));
    EXPECT_EQ(styles(), (QList<int>{17, 118, 0, 133}));

    // Clicking the node the tree already shows gives that style to the selected pictures.
    m_list->selectPicture(2);
    EXPECT_EQ(currentNode(), QStringLiteral("None"));
    selectInOrder({2, 0});
    // None is already the current node, yet the click still gives style 0 to pictures 2 and 0.
    click(QStringLiteral("None"));
    EXPECT_EQ(styles(), (QList<int>{0, 118, 0, 133}));
}

TEST_F(PictureEditingTest, SelectingAPictureShowsItsTimesAndItsQuickEffect)
{
    addPictures({{0, 4, 7}, {1, 12, 0}});
    m_picture->resize(240, 300);
    m_picture->show();
    // Selecting a picture fills both edits with its transition and interval and makes it the
    // project's current picture.
    m_list->selectPicture(0);
    EXPECT_EQ(edits(), QStringLiteral("4+7"));
    EXPECT_EQ(m_project.currentPicture(), 0);
    EXPECT_FALSE(m_picture->view()->isAnimating()); // style 0: shown at once
    m_list->selectPicture(1);
    EXPECT_EQ(edits(), QStringLiteral("12+0"));
    EXPECT_EQ(m_project.currentPicture(), 1);
    // Picture 1 has style 1, so its quick preview animates.
    EXPECT_TRUE(m_picture->view()->isAnimating());
    // "Apply to all" is checked, yet showing a picture copies its times nowhere.
    EXPECT_TRUE(m_picture->applyToAllBox()->isChecked());
    EXPECT_EQ(times(), (QStringList{QStringLiteral("4+7"), QStringLiteral("12+0")}));
    EXPECT_FALSE(m_project.projectModified());
}

TEST_F(PictureEditingTest, ZeroRuleForTheSelectedPicture)
{
    addPictures({{0, 3, 3}, {0, 5, 0}, {0, 6, 0}});
    // With Apply to all off, typing changes only the selected picture.
    m_picture->applyToAllBox()->setChecked(false);
    m_list->selectPicture(1);
    m_totalsRefreshed = 0;

    // Transition 0 over an interval of 0 would leave picture 1 with no time at all, so its
    // interval becomes 1 and the interval edit follows; the label then reads [0-1].
    type(m_picture->transitionEdit(), QStringLiteral("0"));
    EXPECT_EQ(times(),
              (QStringList{QStringLiteral("3+3"), QStringLiteral("0+1"), QStringLiteral("6+0")}));
    EXPECT_EQ(m_picture->intervalEdit()->value(), 1);
    EXPECT_TRUE(m_project.projectModified());
    EXPECT_GT(m_totalsRefreshed, 0);
    EXPECT_EQ(m_list->view()
                  ->model()
                  ->index(1, 0)
                  .data(PictureListModel::LowerLabelRole)
                  .toString()
                  .left(5),
              QStringLiteral("[0-1]"));

    // Leaving the edit brings it back to its minimum, which is a change as well.
    m_picture->transitionEdit()->interpretText();
    // interpretText treats the text as final: a transition below its minimum of 1 becomes 1,
    // giving 1+1.
    EXPECT_EQ(m_picture->transitionEdit()->value(), 1);
    EXPECT_EQ(times().at(1), QStringLiteral("1+1"));

    // Text that is no number counts as the edit's minimum.
    type(m_picture->intervalEdit(), QString());
    // Empty interval text takes the interval edit's minimum, 0, so picture 1 ends at 1+0.
    EXPECT_EQ(times().at(1), QStringLiteral("1+0"));

    // Without a selected picture an edit changes no picture.
    m_list->unselectAllPictures();
    // With nothing selected the typed 9 reaches no picture, and all three keep their times.
    type(m_picture->transitionEdit(), QStringLiteral("9"));
    EXPECT_EQ(times(),
              (QStringList{QStringLiteral("3+3"), QStringLiteral("1+0"), QStringLiteral("6+0")}));
}

TEST_F(PictureEditingTest, ApplyToAllWritesEveryPictureAndEveryLabel)
{
    addPictures({{0, 1, 2}, {0, 3, 4}, {0, 5, 0}, {0, 7, 8}});
    m_list->selectPicture(1);
    ASSERT_TRUE(m_picture->applyToAllBox()->isChecked());

    // Apply to all copies the typed transition to every picture and keeps each interval, so every
    // label's times start with "[5-".
    type(m_picture->transitionEdit(), QStringLiteral("5"));
    EXPECT_EQ(times(), (QStringList{QStringLiteral("5+2"), QStringLiteral("5+4"),
                                    QStringLiteral("5+0"), QStringLiteral("5+8")}));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(m_list->view()
                        ->model()
                        ->index(row, 0)
                        .data(PictureListModel::LowerLabelRole)
                        .toString()
                        .startsWith(QStringLiteral("[5-")))
            << row;

    // 0 while typing: pictures left with no time at all get a second of interval; the shown
    // picture's interval stays what it is, and so does the edit.
    type(m_picture->transitionEdit(), QStringLiteral("0"));
    // Only picture 2 had interval 0, so only it becomes 0+1; the shown picture 1 keeps interval 4.
    EXPECT_EQ(times(), (QStringList{QStringLiteral("0+2"), QStringLiteral("0+4"),
                                    QStringLiteral("0+1"), QStringLiteral("0+8")}));
    EXPECT_EQ(m_picture->intervalEdit()->value(), 4);

    type(m_picture->intervalEdit(), QStringLiteral("6"));
    // Typing the interval with Apply to all on sets 6 on all four pictures.
    EXPECT_EQ(times(), (QStringList{QStringLiteral("0+6"), QStringLiteral("0+6"),
                                    QStringLiteral("0+6"), QStringLiteral("0+6")}));
}

// One row of the parameterized Synchronize test: soundtrack length in seconds, picture count,
// selected picture, and the expected "transition+interval" of the first picture, the last picture
// and the edits; pictures between first and last must match firstTimes.
struct SynchronizeCase
{
    int audioSeconds = 0;
    int pictures = 0;
    int selected = 0;
    QString firstTimes; // of the first picture after "Synchronize"
    QString lastTimes;
    QString edits;
};

class SynchronizeTest : public PictureEditingTest,
                        public ::testing::WithParamInterface<SynchronizeCase>
{
};

TEST_P(SynchronizeTest, SpreadsTheMusicAndShowsTheSelectedPicturesTimes)
{
    const SynchronizeCase& test = GetParam();
    // Every picture starts at 4+9, and the soundtrack is then replaced by a single row of the
    // case's length.
    addPictures(QList<PictureSetup>(test.pictures, PictureSetup{0, 4, 9}));
    ProjectData data = m_project.snapshot();
    data.soundtrack = {SoundtrackRow{QStringLiteral("/music/a.mp3"), test.audioSeconds}};
    m_project.replaceData(data);
    m_project.setModified(false);
    m_list->selectPicture(test.selected);
    m_totalsRefreshed = 0;

    m_picture->synchronizeButton()->click();
    // Synchronize turns Apply to all off and marks the project in every case.
    EXPECT_FALSE(m_picture->applyToAllBox()->isChecked());
    EXPECT_TRUE(m_project.projectModified());
    const QStringList after = times();
    EXPECT_EQ(after.first(), test.firstTimes);
    EXPECT_EQ(after.last(), test.lastTimes);
    for (int i = 1; i < test.pictures - 1; ++i)
        EXPECT_EQ(after.at(i), test.firstTimes) << i;
    EXPECT_EQ(edits(), test.edits);
    // Totals must refresh only when the times actually changed from 4+9.
    if (test.firstTimes != u"4+9") {
        EXPECT_GT(m_totalsRefreshed, 0);
    }
}

// 100 s over 8 pictures: seven of 6+6 take 84 s and the last, 8+8, takes the remaining 16. 61 s
// over 2 pictures leaves both at 4+9. 5 s over 8 pictures: seven of 0+0 and the last 3+2, which is
// also the selected picture shown in the edits.
INSTANTIATE_TEST_SUITE_P(
    MusicOverPictures, SynchronizeTest,
    ::testing::Values(SynchronizeCase{100, 8, 0, QStringLiteral("6+6"), QStringLiteral("8+8"),
                                      QStringLiteral("6+6")},
                      SynchronizeCase{61, 2, 1, QStringLiteral("4+9"), QStringLiteral("4+9"),
                                      QStringLiteral("4+9")},
                      SynchronizeCase{5, 8, 7, QStringLiteral("0+0"), QStringLiteral("3+2"),
                                      QStringLiteral("3+2")}));

TEST_F(PictureEditingTest, ControlsStandOnFourRowsWhenDockedNarrow)
{
    // Docked beside the picture list the window may be narrow; nothing is cut off then.
    EXPECT_LT(m_picture->minimumSizeHint().width(), 230);
    // Equal y positions mean the two time edits share a row.
    const auto sameRow = [this] {
        return m_picture->transitionEdit()->y() == m_picture->intervalEdit()->y();
    };
    const auto allVisible = [this] {
        const QRect area = m_picture->rect();
        for (QWidget* control : {static_cast<QWidget*>(m_picture->transitionEdit()),
                                 static_cast<QWidget*>(m_picture->intervalEdit()),
                                 static_cast<QWidget*>(m_picture->applyToAllBox()),
                                 static_cast<QWidget*>(m_picture->playButton()),
                                 static_cast<QWidget*>(m_picture->synchronizeButton())}) {
            const QRect shown(control->mapTo(m_picture.get(), QPoint(0, 0)), control->size());
            // A control fails if any part lies outside the window or if it got less width than its
            // minimum size hint.
            if (!area.contains(shown) || control->width() < control->minimumSizeHint().width())
                return false;
        }
        return true;
    };
    m_picture->show();
    // At minimum width the time edits must sit on separate rows, and at 700 pixels on one row,
    // with every control fitting both times.
    m_picture->resize(m_picture->minimumSizeHint().width(), 400);
    QApplication::processEvents();
    EXPECT_FALSE(sameRow());
    EXPECT_TRUE(allVisible());
    m_picture->resize(700, 400);
    QApplication::processEvents();
    EXPECT_TRUE(sameRow());
    EXPECT_TRUE(allVisible());
}

TEST_F(PictureEditingTest, PlayPreviewsTheSelectedPicture)
{
    addPictures({{0}, {0}});
    m_list->selectPicture(0);
    m_list->selectPicture(1);
    // Setting the current picture back to 0 separates it from the selection, so Play must follow
    // the selected picture 1.
    m_project.setCurrentPicture(0);
    m_picture->playButton()->click();
    EXPECT_EQ(m_project.currentPicture(), 1);
}

// The quick preview of a picture (a style chosen, Play) runs from the picture before it, black
// before the first, also while the view already shows the picture itself.
TEST_F(PictureEditingTest, QuickPreviewRunsFromThePreviousPicture)
{
    ProjectData data;
    for (const QColor& colour : {QColor(255, 0, 0), QColor(0, 200, 0)}) {
        PictureEntry picture;
        // The colour's name without its leading '#' gives each file a distinct name, and both
        // pictures get style 1.
        picture.path = testing::writePicture(m_dir, colour.name().mid(1) + QStringLiteral(".png"),
                                             64, 48, colour);
        picture.style = 1;
        data.pictures.append(picture);
    }
    m_project.replaceData(data);
    m_picture->resize(240, 300);
    m_picture->show();
    QuickPreviewView* view = m_picture->view();
    const auto centre = [view] {
        return view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
    };
    // The view first shows the green picture itself, the case in which the preview must still
    // start from the picture before.
    view->showPicture(data.pictures.at(1).path, 0, 0);
    ASSERT_EQ(centre(), QColor(0, 200, 0));

    m_picture->quickPreview(1, 1, 60000);
    EXPECT_TRUE(view->isAnimating());
    // Previewing picture 1 starts from picture 0, so red fills the centre.
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    m_picture->quickPreview(0, 1, 60000);
    // Picture 0 has no picture before it, so its preview starts from black.
    EXPECT_EQ(centre(), QColor(Qt::black));
}

} // namespace
} // namespace lumetta
