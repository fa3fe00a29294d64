/*
 * Plays the quick preview of one picture. The file is decoded at the view's size and fitted on
 * black. The transition engine then goes from the frame on screen to it, its progress stepped by a
 * precise timer at the screen's refresh rate and measured against a wall clock. When the effect
 * ends, or when there is none, previewFinished is emitted, and a motion queued earlier by
 * setMotion pans the picture at 40 ms steps. Each still picture reaches the screen by being loaded
 * into the engine at progress 100, so paintEvent draws the engine's screen bitmap plus the caption
 * scaled from frame pixels. setFrameFormat makes fitting follow the picture's place in the output
 * frame.
 */
#include "windows/quick_preview_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "convert/frame_source.h"
#include "convert/moving_picture.h"
#include "media/bitmap_image.h"
#include "media/picture_decoder.h"

namespace lumetta {

namespace {

// Used when the screen reports no usable rate, meaning 1 Hz or less.
constexpr double kFallbackRefreshRateHz = 60.0;

// `content` as large as fits in `area`, centred.
QRect centredFit(QSize content, QSize area)
{
    // For example, 400x300 in a 200x200 area gives 200x150 at (0,25).
    const QSize fitted = content.scaled(area, Qt::KeepAspectRatio);
    return {QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
            fitted};
}

} // namespace

// Returns the first style whose previewEffect has this name; an empty name or no match gives 0,
// which showPicture takes as no effect.
int previewEffectStyle(std::string_view effectName)
{
    if (effectName.empty())
        return 0;
    for (int style = 1; style <= transitions::kStyleCount; ++style) {
        if (transitions::effect(style).previewEffect == effectName)
            return style;
    }
    return 0;
}

QuickPreviewView::QuickPreviewView(QWidget* parent) : QWidget(parent)
{
    // paintEvent paints every pixel of the dirty area, so no background erase is needed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_engine.setColor(0);
    // A precise timer keeps the ticks close to the refresh period.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QuickPreviewView::advance);
    m_motionTimer.setInterval(40);
    connect(&m_motionTimer, &QTimer::timeout, this, &QuickPreviewView::advanceMotion);
}

void QuickPreviewView::setMotion(const std::optional<PictureMotion>& motion, int durationMs)
{
    // Only queued: the next showPicture moves it into m_motion.
    m_nextMotion = motion;
    m_nextMotionMs = durationMs;
}

void QuickPreviewView::startMotion()
{
    // With no motion, no duration or no picture, nothing runs.
    if (!m_motion || m_motionMs <= 0 || m_picture.isNull())
        return;
    // The first motion frame is drawn at once instead of after the first 40 ms.
    m_motionClock.start();
    m_motionTimer.start();
    advanceMotion();
}

void QuickPreviewView::advanceMotion()
{
    // The motion is drawn into a 4:3 frame as large as fits; a 500x300 view gives 400x300.
    const QSize frameSize = QSize(4, 3).scaled(size(), Qt::KeepAspectRatio);
    if (!m_motion || frameSize.isEmpty() || m_picture.isNull()) {
        m_motionTimer.stop();
        return;
    }
    // The share of the motion's duration passed, capped at 1; 1000 ms into 4000 gives 0.25.
    const double t = std::min(1.0, double(m_motionClock.elapsed()) / m_motionMs);
    // The picture as decoded for the view stands for the file: the rectangles are shares of it.
    const MovingPicture moving(bitmapFromImage(m_picture.convertToFormat(QImage::Format_RGB32)),
                               m_picture.size(), *m_motion, frameSize, 1.0);
    transitions::Bitmap view;
    moving.render(t, view);
    // A view-sized frame with the 4:3 picture centred on black, put on screen like any still
    // picture.
    QImage frame(size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.drawImage(QPoint((width() - frameSize.width()) / 2, (height() - frameSize.height()) / 2),
                      imageFromBitmap(view));
    painter.end();
    showFrame(frame);
    update();
    // At t = 1 the last frame stays on screen.
    if (t >= 1.0)
        m_motionTimer.stop();
}

QuickPreviewView::~QuickPreviewView() = default;

void QuickPreviewView::showPicture(const QString& fileName, int style, int durationMs)
{
    // A running preview ends where it is: the new one starts from the frame now shown.
    m_timer.stop();
    m_motionTimer.stop();
    // The queued motion is taken and the queue emptied, so a later showPicture without setMotion
    // has no motion.
    m_motion = std::exchange(m_nextMotion, std::nullopt);
    m_motionMs = m_nextMotionMs;
    m_engine.stop();
    // Done before decoding, so that the effect starts from a frame of the view's present size.
    refitShownFrame();

    QImage decoded = decodeForView(fileName);
    if (decoded.isNull()) {
        // clear() also drops both the running and the queued motion.
        clear();
        return;
    }
    m_picture = std::move(decoded);
    const QImage incoming = composedPicture();
    // The style selects an entry of PreviewEffectTable; a style out of range or an unknown effect
    // gives 0.
    const int effectStyle =
        style >= 0 && style <= transitions::kStyleCount
            ? previewEffectStyle(PreviewEffectTable[static_cast<std::size_t>(style)])
            : 0;
    // With no effect or no duration, the picture is shown at once, previewFinished is emitted
    // right away, and the motion starts.
    if (incoming.isNull() || effectStyle == 0 || durationMs <= 0) {
        if (!incoming.isNull())
            showFrame(incoming);
        update();
        emit previewFinished();
        startMotion();
        return;
    }

    m_engine.setPicture(bitmapFromImage(incoming));
    m_engine.setStyle(effectStyle);
    m_engine.setStep(transitions::TransitionEngine::kDefaultStep);
    m_engine.execute();
    m_durationMs = durationMs;
    m_clock.start();
    const QScreen* display = screen();
    const double rateHz = display != nullptr && display->refreshRate() > 1.0
                              ? display->refreshRate()
                              : kFallbackRefreshRateHz;
    // One refresh period per tick, at least 1 ms: 60 Hz gives 17 ms, and 144 Hz gives 7 ms.
    m_timer.start(std::max(1, static_cast<int>(std::lround(1000.0 / rateHz))));
    update();
}

void QuickPreviewView::showTransition(const QString& fromFile, const QString& fileName, int style,
                                      int durationMs)
{
    m_timer.stop();
    m_engine.stop();
    // With no start file, or one that fails to decode, the engine is cleared so the effect starts
    // from blank.
    const QImage from = fromFile.isEmpty() ? QImage() : fittedFrame(decodeForView(fromFile));
    if (from.isNull())
        m_engine.clear();
    else
        showFrame(from);
    // showPicture stops the engine again and takes the queued motion.
    showPicture(fileName, style, durationMs);
}

QImage QuickPreviewView::decodeForView(const QString& fileName) const
{
    const QSize area = size();
    DecodeTarget target;
    // The picture is decoded to fit the view with its shape kept; an empty view leaves the target
    // unset.
    if (!area.isEmpty())
        target = [area](QSize upright) {
            return upright.scaled(area, Qt::KeepAspectRatio);
        };
    Result<DecodedPicture> decoded = decodePicture(fileName, target);
    // A failed decode gives a null image, which callers take as nothing to show.
    return decoded ? std::move(decoded->image) : QImage();
}

void QuickPreviewView::clear()
{
    m_timer.stop();
    m_motionTimer.stop();
    m_motion.reset();
    m_nextMotion.reset();
    m_engine.stop();
    m_engine.clear();
    m_picture = QImage();
    update();
}

void QuickPreviewView::advance()
{
    const qint64 elapsedMs = m_clock.elapsed();
    // Time past the duration ends the effect, even when a tick comes late.
    if (elapsedMs >= m_durationMs) {
        finish();
        return;
    }
    // The engine draws progress 1 to 99 with the effect; 0 and 100 are the two pictures.
    const int progress =
        std::clamp(static_cast<int>(elapsedMs * 100 / std::max(1, m_durationMs)), 1, 99);
    m_engine.setProgress(progress);
    update();
}

void QuickPreviewView::finish()
{
    m_timer.stop();
    m_engine.setProgress(100);
    m_engine.stop();
    // After a resize during the effect the picture is fitted anew to the view's present size.
    const transitions::Bitmap& screen = m_engine.screen();
    if (screen.width() != width() || screen.height() != height()) {
        const QImage frame = composedPicture();
        if (!frame.isNull())
            showFrame(frame);
    }
    update();
    emit previewFinished();
    startMotion();
}

QImage QuickPreviewView::composedPicture() const
{
    return fittedFrame(m_picture);
}

QImage QuickPreviewView::fittedFrame(const QImage& picture) const
{
    // A view with no area gives a null frame, which callers skip.
    if (picture.isNull() || width() <= 0 || height() <= 0)
        return {};
    QImage frame(size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    const QRect target = fittedRect(picture.size());
    // A picture whose place has no area leaves a plain black frame.
    if (target.isEmpty())
        return frame;
    const QImage scaled =
        picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&frame);
    painter.drawImage(target.topLeft(), scaled);
    return frame;
}

void QuickPreviewView::showFrame(const QImage& frame)
{
    // Setting the picture and jumping to 100 makes it the engine's screen at once, with no effect.
    m_engine.stop();
    m_engine.setPicture(bitmapFromImage(frame));
    m_engine.execute();
    m_engine.setProgress(100);
    m_engine.stop();
}

void QuickPreviewView::refitShownFrame()
{
    const transitions::Bitmap& screen = m_engine.screen();
    // When nothing is shown, or the frame already has the view's size, there is nothing to refit.
    if (screen.isEmpty() || (screen.width() == width() && screen.height() == height()))
        return;
    if (width() <= 0 || height() <= 0)
        return;
    // The view was resized during an effect: what it shows is fitted to the new size, so that
    // the next effect starts from exactly what is on screen.
    const QImage shownFrame = imageFromBitmap(screen);
    QImage frame(size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.drawImage(centredFit(shownFrame.size(), size()), shownFrame);
    painter.end();
    showFrame(frame);
}

QRect QuickPreviewView::fittedRect(QSize pictureSize) const
{
    if (m_framePixels.isEmpty())
        return centredFit(pictureSize, size());
    // Where the conversion puts the picture in the frame, carried over to the frame's place.
    const QRect inFrame = fitRect(pictureSize, m_framePixels, m_pixelAspect);
    const QRect frame = frameRect();
    const double scaleX = double(frame.width()) / m_framePixels.width();
    const double scaleY = double(frame.height()) / m_framePixels.height();
    return QRectF(frame.left() + inFrame.left() * scaleX, frame.top() + inFrame.top() * scaleY,
                  inFrame.width() * scaleX, inFrame.height() * scaleY)
        .toRect();
}

QRect QuickPreviewView::frameRect() const
{
    if (m_framePixels.isEmpty())
        return rect();
    // The frame in its shown shape: 720x576 with an aspect of about 1.0667 is fitted as 768x576,
    // centred.
    return centredFit(
        QSize(std::max(1, static_cast<int>(std::lround(m_framePixels.width() * m_pixelAspect))),
              m_framePixels.height()),
        size());
}

void QuickPreviewView::setFrameFormat(QSize framePixels, double pixelAspect)
{
    if (framePixels == m_framePixels && pixelAspect == m_pixelAspect)
        return;
    m_framePixels = framePixels;
    // A zero or negative aspect is taken as square pixels.
    m_pixelAspect = pixelAspect > 0.0 ? pixelAspect : 1.0;
    // While an effect runs, the new format is not applied to the engine's frames here.
    if (!m_timer.isActive() && !m_picture.isNull()) {
        const QImage frame = composedPicture();
        if (!frame.isNull())
            showFrame(frame);
    }
    update();
}

void QuickPreviewView::setCaption(const RenderedCaption& caption)
{
    m_caption = caption;
    update();
}

void QuickPreviewView::drawCaption(QPainter& painter) const
{
    if (m_caption.image.isNull() || m_framePixels.isEmpty())
        return;
    // Drawn in the frame's pixels and shown with them, as a player shows the video's frame.
    const QRect frame = frameRect();
    const double scaleX = double(frame.width()) / m_framePixels.width();
    const double scaleY = double(frame.height()) / m_framePixels.height();
    const QRectF target(frame.left() + m_caption.origin.x() * scaleX,
                        frame.top() + m_caption.origin.y() * scaleY,
                        m_caption.image.width() * scaleX, m_caption.image.height() * scaleY);
    painter.save();
    // Clipped to the frame, so no part of the caption is drawn outside it.
    painter.setClipRect(frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_caption.image);
    painter.restore();
}

void QuickPreviewView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    const transitions::Bitmap& screen = m_engine.screen();
    if (screen.isEmpty())
        return;
    const QImage frame = imageFromBitmap(screen);
    if (frame.size() == size()) {
        // At the view's size, only the dirty part is copied.
        painter.drawImage(event->rect(), frame, event->rect());
    } else {
        // The view was resized during an effect: the frame, made for the old size, is fitted
        // in.
        painter.drawImage(centredFit(frame.size(), size()), frame);
    }
    // Drawn on top at each paint and never into the engine's frames, so setCaption needs only
    // update().
    drawCaption(painter);
}

void QuickPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A picture at rest is fitted anew; one in an effect is fitted when the effect ends.
    if (!m_timer.isActive() && !m_motionTimer.isActive() && !m_picture.isNull()) {
        const QImage frame = composedPicture();
        if (!frame.isNull())
            showFrame(frame);
    }
}

} // namespace lumetta
