/*
 * Wraps a transition engine in a widget. Setters pass straight to the engine; execute() records
 * where the frame buffer lies, and setProgress() repaints just that area, synchronously, when the
 * frame actually changed. Painting composes into an off-screen buffer filled with the background
 * colour, with the engine's screen drawn at the picture's top-left, then copies only the exposed
 * part to the widget.
 */
#include "windows/transition_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "media/bitmap_image.h"

namespace lumetta {

namespace {

std::uint32_t engineColor(const QColor& color)
{
    // QColor::rgb() holds alpha in the top byte; masking leaves 0x00RRGGBB, so opaque black
    // becomes 0.
    return static_cast<std::uint32_t>(color.rgb()) & 0x00FFFFFFU;
}

} // namespace

TransitionView::TransitionView(QWidget* parent) : QWidget(parent)
{
    // The view paints every pixel of its area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_engine.setColor(engineColor(m_color));
}

TransitionView::~TransitionView()
{
    m_engine.stop();
}

void TransitionView::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_engine.setColor(engineColor(color));
    update();
}

void TransitionView::setPicture(const QImage& picture)
{
    m_engine.setPicture(picture.isNull() ? transitions::Bitmap() : bitmapFromImage(picture));
}

void TransitionView::setProgress(int progress)
{
    // Comparing progress before and after skips the repaint when the engine did not move, as when
    // it is idle or given the same value.
    const int before = m_engine.progress();
    m_engine.setProgress(progress);
    if (m_engine.progress() == before)
        return;
    // repaint() rather than update() puts the frame on screen before this returns. The area is
    // clipped to the widget and skipped while hidden.
    const QRect changed = m_pictureRect.intersected(rect());
    if (!changed.isEmpty() && isVisible())
        repaint(changed);
}

void TransitionView::execute()
{
    // When busy or without a picture nothing starts, and m_pictureRect keeps its earlier value.
    if (m_engine.busy() || m_engine.picture().isEmpty())
        return;
    m_engine.execute();
    m_pictureRect = QRect(0, 0, m_engine.picture().width(), m_engine.picture().height());
}

void TransitionView::clear()
{
    if (m_engine.busy() || m_engine.screen().isEmpty())
        return;
    m_engine.clear();
    update();
}

QImage TransitionView::screenImage() const
{
    const transitions::Bitmap& screen = m_engine.screen();
    return screen.isEmpty() ? QImage() : imageFromBitmap(screen);
}

void TransitionView::paintEvent(QPaintEvent* event)
{
    // Stops a nested paint event from drawing into the buffer while it is in use.
    if (m_painting)
        return;
    m_painting = true;
    // The buffer is reallocated only on a size change. A zero size yields a null image, and then
    // nothing is painted.
    if (m_paintBuffer.size() != size())
        m_paintBuffer = QImage(size(), QImage::Format_RGB32);
    if (!m_paintBuffer.isNull()) {
        QPainter composer(&m_paintBuffer);
        composer.fillRect(m_paintBuffer.rect(), m_color);
        const transitions::Bitmap& screen = m_engine.screen();
        if (!screen.isEmpty())
            composer.drawImage(m_pictureRect.topLeft(), imageFromBitmap(screen));
        composer.end();
        QPainter painter(this);
        painter.drawImage(event->rect(), m_paintBuffer, event->rect());
    }
    m_painting = false;
}

void TransitionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_engine.picture().isEmpty() && !m_engine.screen().isEmpty())
        update();
}

} // namespace lumetta
