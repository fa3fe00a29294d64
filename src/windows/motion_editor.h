#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "project/picture_motion.h"

class QComboBox;

namespace lumetta {

class ListviewForm;
class Project;

// The picture with its motion's start rectangle (green) and end rectangle (red) drawn over it.
// Dragging inside a rectangle moves it, dragging one of its corners resizes it with the frame's
// shape kept; the rectangle never leaves the picture. A drag is one step of the undo history.
class MotionCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit MotionCanvas(Project& project, QWidget* parent = nullptr);

    // Shows picture `index` (-1: none).
    void showPicture(int index);
    int shownPicture() const { return m_index; }
    // Where the picture lies in the widget.
    QRectF pictureArea() const;
    // A rectangle of the motion in widget coordinates.
    QRectF onScreen(const MotionRect& rect) const;

    QSize sizeHint() const override { return {240, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Grip
    {
        None,
        Move,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };
    void loadPicture();

    Project& m_project;
    int m_index = -1;
    QString m_loadedPath;
    QImage m_picture;    // decoded for the widget's size
    QSize m_pictureSize; // as the file holds it, upright
    // The drag in progress: which rectangle (0 start, 1 end), what is held, and where.
    int m_dragRect = -1;
    Grip m_grip = Grip::None;
    QPointF m_dragStart;
    MotionRect m_rectAtStart;
};

// The motion part of the picture window: the canvas and the presets, which apply to every
// selected picture as one step.
class MotionEditor : public QWidget
{
    Q_OBJECT

public:
    MotionEditor(Project& project, ListviewForm& pictures, QWidget* parent = nullptr);

    MotionCanvas* canvas() const { return m_canvas; }
    QComboBox* presetBox() const { return m_presets; }
    // Gives the selected pictures (the shown one when none is selected) the preset's motion.
    void applyPreset(MotionPreset preset);

private:
    Project& m_project;
    ListviewForm& m_pictures;
    MotionCanvas* m_canvas = nullptr;
    QComboBox* m_presets = nullptr;
};

} // namespace lumetta
