#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "convert/caption_overlay.h"
#include <memory>
#include <optional>

#include "project/picture_motion.h"
#include "transitions/effects.h"
#include "transitions/transition_engine.h"

class QPainter;

namespace lumetta {

// Transition style number to the quick effect that previews it ("peExpandFromRight"), empty
// where a style has none and its picture is shown at once.
using transitions::PreviewEffectTable;

// The style whose look the quick effect `effectName` names: the engine draws the effect with
// it. 0 for an empty or unknown name.
int previewEffectStyle(std::string_view effectName);

// A picture view for quick previews: it shows one picture fitted into its area with its true
// proportions (square screen pixels) on black, and brings a newly loaded picture in with the
// quick effect of a transition style, drawn by the transition engine and animated at the
// display's refresh rate.
class QuickPreviewView : public QWidget
{
    Q_OBJECT

public:
    explicit QuickPreviewView(QWidget* parent = nullptr);
    ~QuickPreviewView() override;

    // Loads fileName and plays the quick effect PreviewEffectTable[style] over durationMs from
    // what the view shows now (black at first) to the new picture; a newer call replaces a
    // running preview at once; a style whose effect is "none" (or durationMs <= 0) shows the
    // picture at once; a missing or broken file leaves the view black.
    void showPicture(const QString& fileName, int style, int durationMs);
    // The same, starting from `fromFile` (black when it is empty or cannot be read) whatever
    // the view shows now: the effect as it looks between two pictures of the show, also when
    // the view already shows `fileName`.
    void showTransition(const QString& fromFile, const QString& fileName, int style,
                        int durationMs);
    // The picture of the next showPicture() or showTransition() moves by `motion` (none: stays
    // still) over `durationMs` once its effect has ended, in a 4:3 frame fitted into the view.
    void setMotion(const std::optional<PictureMotion>& motion, int durationMs);
    bool isMoving() const { return m_motionTimer.isActive(); }
    void clear(); // black
    bool isAnimating() const { return m_timer.isActive(); }

    // Makes the view show the video frame: an output frame of `framePixels`, each pixel
    // `pixelAspect` times as wide as high on the screen, as large as fits in the view, the
    // picture fitted into it as the conversion fits it. An empty size fits the picture into the
    // whole view.
    void setFrameFormat(QSize framePixels, double pixelAspect);
    // Where the frame lies in the view (the whole view without a frame format).
    QRect frameRect() const;
    // A caption laid over the frame at its place in the frame's pixels, as the conversion lays
    // it over every frame of the picture, transitions included; a null image shows none.
    void setCaption(const RenderedCaption& caption);

    QSize sizeHint() const override { return {320, 240}; }

signals:
    // A preview has reached its picture (at once for a picture shown without effect, after the
    // effect otherwise). A preview replaced by a newer one does not finish.
    void previewFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void advance();
    void startMotion();
    void advanceMotion();
    void finish();
    // The loaded picture fitted into the view's area on black (null when nothing is loaded).
    QImage composedPicture() const;
    // `picture` fitted into the view's area on black (null for a null picture or no area).
    QImage fittedFrame(const QImage& picture) const;
    // The file decoded at the size it takes in the view; null when it cannot be read.
    QImage decodeForView(const QString& fileName) const;
    // Makes the engine show `frame` at once.
    void showFrame(const QImage& frame);
    void refitShownFrame();
    void drawCaption(QPainter& painter) const;
    // Where a picture of `pictureSize` lies when fitted into the view, centred.
    QRect fittedRect(QSize pictureSize) const;

    QSize m_framePixels;
    double m_pixelAspect = 1.0;
    RenderedCaption m_caption;
    transitions::TransitionEngine m_engine;
    QImage m_picture; // the loaded picture, as decoded
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_durationMs = 0;
    std::optional<PictureMotion> m_nextMotion; // for the next picture
    int m_nextMotionMs = 0;
    std::optional<PictureMotion> m_motion; // of the picture shown
    int m_motionMs = 0;
    QTimer m_motionTimer;
    QElapsedTimer m_motionClock;
};

} // namespace lumetta
