#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include "transitions/transition_engine.h"

namespace lumetta {

// The transition engine in a window. The view fills its area with its background colour and
// draws the engine's frame buffer unscaled at its top-left corner; all painting is composed off
// screen first and the background is never erased separately, so frames do not flicker.
//
// The engine's own outgoing picture (its last frame, the background colour elsewhere) is exactly
// what the view last painted where the picture lies, because the view paints nothing else and
// keeps the engine's background colour equal to its own.
//
// Use per picture as with the engine: stop() if busy, optionally clear(), setPicture(),
// setStyle(), setStep(), execute(), then setProgress() for each frame. setProgress() renders the
// frame and repaints the picture's area before it returns.
class TransitionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransitionView(QWidget* parent = nullptr);
    ~TransitionView() override;

    // The engine itself, for its frame events and style names.
    transitions::TransitionEngine& engine() { return m_engine; }
    const transitions::TransitionEngine& engine() const { return m_engine; }

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    int style() const { return m_engine.style(); }
    void setStyle(int style) { m_engine.setStyle(style); }
    int step() const { return m_engine.step(); }
    void setStep(int step) { m_engine.setStep(step); }

    // The incoming picture of the next execute(); a null image empties it. Changes nothing on
    // screen by itself.
    void setPicture(const QImage& picture);

    int progress() const { return m_engine.progress(); }
    // Renders the frame for `progress` (0 to 100) when busy and it differs from the current one,
    // and has it on screen when this returns.
    void setProgress(int progress);

    bool busy() const { return m_engine.busy(); }
    void execute();
    void stop() { m_engine.stop(); }
    // When idle, empties the frame buffer so that only the background shows.
    void clear();

    // The frame buffer as an image (null when empty).
    QImage screenImage() const;
    // Where the frame buffer lies in the view: (0, 0, picture width, picture height).
    QRect pictureRect() const { return m_pictureRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    transitions::TransitionEngine m_engine;
    QColor m_color = Qt::black;
    QRect m_pictureRect;
    QImage m_paintBuffer; // the whole client area, composed before it goes to the screen
    bool m_painting = false;
};

} // namespace lumetta
