// The motion editor of the picture window: presets for the selected pictures and dragging the
// rectangles, each one step of the undo history.

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "project/project.h"
#include "windows/listview_form.h"
#include "windows/motion_editor.h"
#include "windows/thumbnail_view.h"
#include "windows/transition_icons.h"

namespace lumetta {
namespace {

class MotionEditorTest : public testing::WithTransitionIcons
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ProjectData data;
        // A landscape, a portrait and a panorama.
        const QSize sizes[] = {{160, 120}, {90, 160}, {300, 100}};
        for (int i = 0; i < 3; ++i) {
            PictureEntry picture;
            picture.path = testing::writePicture(m_dir, QStringLiteral("p%1.png").arg(i),
                                                 sizes[i].width(), sizes[i].height());
            data.pictures.append(picture);
        }
        m_project.replaceData(data);
        m_list = std::make_unique<ListviewForm>(m_project, *s_icons);
        m_editor = std::make_unique<MotionEditor>(m_project, *m_list);
        m_editor->resize(400, 330);
        m_editor->show();
        QApplication::processEvents();
    }

    void select(const QList<int>& indexes) const
    {
        QItemSelectionModel* selection = m_list->view()->selectionModel();
        selection->clearSelection();
        for (const int index : indexes)
            selection->select(m_list->view()->model()->index(index, 0),
                              QItemSelectionModel::Select);
    }

    void drag(QPointF from, QPointF to) const
    {
        QWidget* canvas = m_editor->canvas();
        const auto send = [canvas](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(canvas, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    QTemporaryDir m_dir;
    Project m_project;
    std::unique_ptr<ListviewForm> m_list;
    std::unique_ptr<MotionEditor> m_editor;
};

// A preset goes to every selected picture, shaped for each, as one step; "None" stills them.
TEST_F(MotionEditorTest, PresetGoesToTheSelectedPicturesAsOneStep)
{
    select({0, 2});
    m_editor->applyPreset(MotionPreset::PanLeftToRight);
    EXPECT_EQ(m_project.picture(0).motion,
              presetMotion(MotionPreset::PanLeftToRight, {160, 120}, defaultFrameShape));
    EXPECT_EQ(m_project.picture(2).motion,
              presetMotion(MotionPreset::PanLeftToRight, {300, 100}, defaultFrameShape));
    EXPECT_FALSE(m_project.picture(1).motion.has_value());
    EXPECT_EQ(m_project.undoName(), QStringLiteral("Motion Preset"));

    m_project.undo();
    EXPECT_FALSE(m_project.picture(0).motion.has_value());
    EXPECT_FALSE(m_project.picture(2).motion.has_value());
    m_project.redo();
    select({2});
    m_editor->applyPreset(MotionPreset::None);
    EXPECT_TRUE(m_project.picture(0).motion.has_value());
    EXPECT_FALSE(m_project.picture(2).motion.has_value());
}

// Dragging inside a rectangle moves it, never out of the picture; dragging a corner resizes it
// with its shape kept. Each drag is one step.
TEST_F(MotionEditorTest, DraggingMovesAndResizesTheRectangles)
{
    m_project.setMotion(0, PictureMotion{{0.25, 0.25, 0.5, 0.5}, {0, 0, 1, 1}});
    m_project.endMerging();
    select({0});
    m_editor->canvas()->showPicture(0);
    MotionCanvas* canvas = m_editor->canvas();
    const QRectF area = canvas->pictureArea();
    ASSERT_FALSE(area.isEmpty());

    // The start rectangle, 40 % of the area's width to the right: it stops at the edge.
    const QRectF start = canvas->onScreen(m_project.picture(0).motion->start);
    drag(start.center() + QPointF(0, 0.1 * start.height()),
         start.center() + QPointF(0.4 * area.width(), 0.1 * start.height()));
    const MotionRect moved = m_project.picture(0).motion->start;
    EXPECT_DOUBLE_EQ(moved.x, 0.5);
    EXPECT_DOUBLE_EQ(moved.y, 0.25);
    EXPECT_EQ(m_project.picture(0).motion->end, (MotionRect{0, 0, 1, 1}));

    // Its top-left corner dragged inwards: smaller, same shape, the bottom-right corner kept.
    const QRectF shown = canvas->onScreen(moved);
    drag(shown.topLeft(), shown.topLeft() + QPointF(0.1 * area.width(), 0.02 * area.height()));
    const MotionRect resized = m_project.picture(0).motion->start;
    EXPECT_LT(resized.width, moved.width);
    EXPECT_NEAR(resized.height / resized.width, moved.height / moved.width, 1e-9);
    EXPECT_NEAR(resized.x + resized.width, moved.x + moved.width, 1e-9);
    EXPECT_NEAR(resized.y + resized.height, moved.y + moved.height, 1e-9);

    m_project.undo();
    EXPECT_EQ(m_project.picture(0).motion->start, moved);
    m_project.undo();
    EXPECT_EQ(m_project.picture(0).motion->start, (MotionRect{0.25, 0.25, 0.5, 0.5}));
}

} // namespace
} // namespace lumetta
