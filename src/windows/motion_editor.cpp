/*
 * Edits a picture's motion: a start and an end rectangle given as shares of the picture.
 * MotionCanvas decodes the shown picture at about its own size and draws it fitted between black
 * bars with both rectangles. A left drag moves a rectangle, or resizes it by a corner with its
 * shape kept. Each step of a drag goes to Project::setMotion under one merge key, and endMerging
 * at press and release makes the whole drag one undo step. MotionEditor puts the canvas over a
 * preset list, points it at the selected or current picture, and gives the chosen preset to the
 * selected pictures.
 */
#include "windows/motion_editor.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "convert/moving_picture.h"
#include "media/picture_decoder.h"
#include "project/project.h"
#include "windows/listview_form.h"

namespace lumetta {

namespace {

// Distance in pixels within which a press takes a corner.
constexpr double gripRadius = 6.0;
// Same key for every move of a drag, so the project can merge the moves.
const QString dragMergeKey = QStringLiteral("motion drag");

} // namespace

MotionCanvas::MotionCanvas(Project& project, QWidget* parent) : QWidget(parent), m_project(project)
{
    setObjectName(QStringLiteral("MotionCanvas"));
    setMouseTracking(true);
    setMinimumSize(120, 90);
    // Redraws only for changes to the picture on the canvas.
    connect(&m_project, &Project::pictureChanged, this, [this](int index) {
        if (index == m_index)
            update();
    });
    connect(&m_project, &Project::picturesReset, this, [this] { showPicture(-1); });
}

void MotionCanvas::showPicture(int index)
{
    // Out-of-range indexes become -1, an empty canvas; any drag in progress is dropped.
    m_index = index >= 0 && index < m_project.pictureCount() ? index : -1;
    m_dragRect = -1;
    loadPicture();
    update();
}

void MotionCanvas::loadPicture()
{
    const QString path = m_index >= 0 ? m_project.picture(m_index).path : QString();
    // Skips decoding when this path is already loaded or when there is none; a path whose decode
    // failed is tried again.
    if (path == m_loadedPath && (!m_picture.isNull() || path.isEmpty()))
        return;
    m_loadedPath = path;
    m_picture = QImage();
    m_pictureSize = QSize();
    if (path.isEmpty())
        return;
    // Before the widget has a size, its size hint stands in as the target area.
    const QSize area = size().isEmpty() ? sizeHint() : size();
    const Result<DecodedPicture> decoded = decodePicture(
        path, [area](QSize upright) { return upright.scaled(area, Qt::KeepAspectRatio); });
    if (!decoded)
        return;
    m_picture = decoded->image;
    m_pictureSize = decoded->fullSize;
}

QRectF MotionCanvas::pictureArea() const
{
    if (m_pictureSize.isEmpty())
        return {};
    // Example: a 4000 by 3000 picture in a 200 by 100 canvas fits as 133.3 by 100 at x 33.3, with
    // bars left and right.
    const QSizeF fitted = QSizeF(m_pictureSize).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

QRectF MotionCanvas::onScreen(const MotionRect& rect) const
{
    const QRectF area = pictureArea();
    // Example: in that area, a rectangle at x 0.25 with width 0.5 spans screen x 66.7 to 133.3.
    return {area.x() + rect.x * area.width(), area.y() + rect.y * area.height(),
            rect.width * area.width(), rect.height * area.height()};
}

void MotionCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRectF area = pictureArea();
    if (m_picture.isNull() || area.isEmpty()) {
        painter.setPen(Qt::gray);
        painter.drawText(rect(), Qt::AlignCenter,
                         m_index < 0 ? QString() : QStringLiteral("cannot read the picture"));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, m_picture);
    const std::optional<PictureMotion>& motion = m_project.picture(m_index).motion;
    if (!motion) {
        painter.setPen(Qt::white);
        painter.drawText(area.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Still (choose a motion below)"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Start is drawn first and End second, so End lies on top where they overlap. Each gets four
    // 6-pixel corner squares and its name in opposite corners.
    const MotionRect rects[] = {motion->start, motion->end};
    const QColor colours[] = {QColor(60, 220, 60), QColor(240, 70, 60)};
    const QString names[] = {QStringLiteral("Start"), QStringLiteral("End")};
    for (int i = 0; i < 2; ++i) {
        const QRectF shown = onScreen(rects[i]);
        QPen pen(colours[i]);
        pen.setWidthF(2.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(shown);
        painter.setBrush(colours[i]);
        for (const QPointF corner :
             {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()})
            painter.drawRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)));
        painter.drawText(shown.adjusted(5, 3, -5, -3),
                         i == 0 ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignBottom,
                         names[i]);
    }
}

void MotionCanvas::mousePressEvent(QMouseEvent* event)
{
    // Any press clears the previous drag state first; a right click or a still picture starts
    // nothing.
    m_dragRect = -1;
    if (m_index < 0 || event->button() != Qt::LeftButton)
        return;
    const std::optional<PictureMotion>& motion = m_project.picture(m_index).motion;
    if (!motion)
        return;
    const QPointF at = event->position();
    // Corners first (of either rectangle), then the inside of one.
    for (int i = 0; i < 2 && m_dragRect < 0; ++i) {
        const QRectF shown = onScreen(i == 0 ? motion->start : motion->end);
        const std::pair<QPointF, Grip> corners[] = {{shown.topLeft(), Grip::TopLeft},
                                                    {shown.topRight(), Grip::TopRight},
                                                    {shown.bottomLeft(), Grip::BottomLeft},
                                                    {shown.bottomRight(), Grip::BottomRight}};
        for (const auto& [corner, grip] : corners) {
            if (QLineF(corner, at).length() <= gripRadius) {
                m_dragRect = i;
                m_grip = grip;
                break;
            }
        }
    }
    // Inside both, the smaller one is taken: the larger can still be held by its corners or
    // where it shows beyond the smaller.
    if (m_dragRect < 0) {
        const QRectF start = onScreen(motion->start);
        const QRectF end = onScreen(motion->end);
        const bool inStart = start.contains(at);
        const bool inEnd = end.contains(at);
        if (inStart || inEnd) {
            const bool startSmaller = start.width() * start.height() <= end.width() * end.height();
            // Example: a press inside both, with Start 0.2 by 0.2 and End 0.5 by 0.5, takes Start;
            // a press inside End only takes End.
            m_dragRect = inStart && (!inEnd || startSmaller) ? 0 : 1;
            m_grip = Grip::Move;
        }
    }
    if (m_dragRect < 0)
        return;
    m_dragStart = at;
    // The press point and the rectangle at press are kept, so each move is computed from them
    // rather than added up step by step.
    m_rectAtStart = m_dragRect == 0 ? motion->start : motion->end;
    // Ends any earlier merge so this drag becomes an undo step of its own.
    m_project.endMerging();
}

void MotionCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragRect < 0 || m_index < 0)
        return;
    std::optional<PictureMotion> motion = m_project.picture(m_index).motion;
    const QRectF area = pictureArea();
    if (!motion || area.isEmpty())
        return;
    // The pointer's travel is turned into shares of the fitted picture.
    const QPointF moved = event->position() - m_dragStart;
    const double dx = moved.x() / area.width();
    const double dy = moved.y() / area.height();
    MotionRect rect = m_rectAtStart;
    if (m_grip == Grip::Move) {
        // Moving keeps the size and clamps the position so the rectangle stays on the picture,
        // e.g. width 0.4 lets x reach at most 0.6.
        rect.x = std::clamp(rect.x + dx, 0.0, 1.0 - rect.width);
        rect.y = std::clamp(rect.y + dy, 0.0, 1.0 - rect.height);
    } else {
        // The corner opposite the one held stays; the size follows the pointer with the shape
        // kept, at least a tenth of the picture and never beyond its edges.
        const bool left = m_grip == Grip::TopLeft || m_grip == Grip::BottomLeft;
        const bool top = m_grip == Grip::TopLeft || m_grip == Grip::TopRight;
        const double anchorX = left ? rect.x + rect.width : rect.x;
        const double anchorY = top ? rect.y + rect.height : rect.y;
        const double ratio = rect.height / rect.width; // in shares of the picture
        double width = rect.width + (left ? -dx : dx);
        const double widthFromHeight = (rect.height + (top ? -dy : dy)) / ratio;
        // The larger of the widths asked for by the horizontal and the vertical travel wins.
        width = std::max(width, widthFromHeight);
        const double roomX = left ? anchorX : 1.0 - anchorX;
        const double roomY = (top ? anchorY : 1.0 - anchorY) / ratio;
        // Example: x 0.2, y 0.2, width 0.4, height 0.3, held at bottom right, gives ratio 0.75. A
        // travel of 0.1 right and none down asks widths 0.5 and 0.4, so 0.5. The room is 0.8
        // across and 1.067 down in widths, so the rectangle becomes 0.5 by 0.375 from the same top
        // left. Where the room is under 0.1, the lower bound drops to the room.
        width = std::clamp(width, std::min(0.1, std::min(roomX, roomY)), std::min(roomX, roomY));
        rect.width = width;
        rect.height = width * ratio;
        rect.x = left ? anchorX - width : anchorX;
        rect.y = top ? anchorY - rect.height : anchorY;
    }
    rect = clippedRect(rect);
    if (m_dragRect == 0)
        motion->start = rect;
    else
        motion->end = rect;
    // Writes the whole motion at each step under the drag's merge key.
    m_project.setMotion(m_index, motion, dragMergeKey);
}

void MotionCanvas::mouseReleaseEvent(QMouseEvent*)
{
    // Only a real drag ends the merge on release.
    if (m_dragRect >= 0)
        m_project.endMerging();
    m_dragRect = -1;
}

void MotionCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Decoded again for a larger area, so the picture stays sharp.
    if (!m_picture.isNull() && (m_picture.width() < width() / 2 || m_picture.height() < height() / 2)) {
        m_loadedPath.clear();
        loadPicture();
    }
}

MotionEditor::MotionEditor(Project& project, ListviewForm& pictures, QWidget* parent)
    : QWidget(parent), m_project(project), m_pictures(pictures),
      m_canvas(new MotionCanvas(project)), m_presets(new QComboBox)
{
    setObjectName(QStringLiteral("MotionEditor"));
    m_presets->setObjectName(QStringLiteral("MotionPresets"));
    // Items are added in MotionPreset order, so the activated handler casts the combo's row number
    // back to the preset.
    for (int preset = 0; preset < motionPresetCount; ++preset)
        m_presets->addItem(motionPresetName(static_cast<MotionPreset>(preset)));
    m_presets->setToolTip(
        QStringLiteral("Give the selected pictures this motion (start and end over the picture)"));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Motion")));
    row->addWidget(m_presets, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_canvas, 1);
    layout->addLayout(row);

    // activated fires on the user's choice, so picking the same preset again applies it again.
    connect(m_presets, &QComboBox::activated, this,
            [this](int preset) { applyPreset(static_cast<MotionPreset>(preset)); });
    // The canvas follows both the list's selection and the project's current picture.
    connect(&m_pictures, &ListviewForm::pictureSelected, m_canvas, &MotionCanvas::showPicture);
    connect(&m_project, &Project::currentPictureChanged, m_canvas, &MotionCanvas::showPicture);
    // After a removal, the canvas shows whatever the project now calls current.
    connect(&m_project, &Project::pictureRemoved, this,
            [this] { m_canvas->showPicture(m_project.currentPicture()); });
}

void MotionEditor::applyPreset(MotionPreset preset)
{
    QList<int> indexes = m_pictures.selectedPictures();
    // With nothing selected, the preset goes to the picture on the canvas.
    if (indexes.isEmpty() && m_canvas->shownPicture() >= 0)
        indexes.append(m_canvas->shownPicture());
    QList<std::optional<PictureMotion>> motions;
    for (const int index : std::as_const(indexes)) {
        // None clears the motion, leaving the picture still.
        if (preset == MotionPreset::None) {
            motions.append(std::nullopt);
            continue;
        }
        const QSize size = uprightPictureSize(m_project.picture(index).path);
        // A picture whose size cannot be read keeps its present motion, so indexes and motions
        // stay the same length and in step.
        motions.append(size.isEmpty() ? m_project.picture(index).motion
                                      : presetMotion(preset, size, defaultFrameShape));
    }
    m_project.setMotions(indexes, motions);
}

} // namespace lumetta
