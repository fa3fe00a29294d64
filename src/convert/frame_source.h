#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "convert/encoder/encoder_job.h"
#include "media/resampler.h"
#include "convert/moving_picture.h"
#include "project/project_data.h"
#include "transitions/bitmap.h"
#include "transitions/transition_engine.h"

namespace lumetta {

// What the frame source needs to know about the output.
struct FrameSourceSettings
{
    int outputWidth = 720;
    int outputHeight = 480;
    int framesPerSecond = 29; // 29 for NTSC, 25 for PAL: transitions count in this rate
    // None: the pictures are cut or extended, not resampled.
    std::optional<ResampleFilter> resampleFilter = ResampleFilter::Hermite;
    bool fadePrevious = true; // transitions start from the previous picture, not from black
    QString firstFrameFile;   // "" for none
    // The width over the height of one output pixel on the screen (see pixelAspect in
    // output_types.h); pictures are fitted so that they keep their shape there.
    double pixelAspect = 1.0;
};

// The rectangle a W x H picture of square pixels takes in the output frame, whose pixels are
// `pixelAspect` times as wide as high on the screen: as large as fits with the picture's shape
// kept on the screen, centred (the rest of the frame is black).
QRect fitRect(QSize picture, QSize output, double pixelAspect = 1.0);

// One picture decoded, fitted and centred on a black frame of the output size.
struct ComposedPicture
{
    transitions::Bitmap canvas;
    std::optional<QString> error;  // set when the file could not be read: the canvas is black
    std::optional<QString> damage; // set when only part of the file could be decoded
    double decodeSeconds = 0.0;
    double fitSeconds = 0.0;
};

// Without a filter the picture is not resampled: it keeps its own scale on the screen and is
// cut to the fitted rectangle from its top-left corner.
ComposedPicture composePicture(const QString& path, QSize output,
                               std::optional<ResampleFilter> resampleFilter,
                               double pixelAspect = 1.0);

// The still first frame: the picture stretched to the whole frame with "rfHermite", proportions
// ignored. Black with an error when it cannot be read.
ComposedPicture composeFirstFrame(const QString& path, QSize output);

// Seconds the frame source spent per stage (decode and fit partly run ahead on another thread).
struct FrameSourceTimes
{
    double decodeSeconds = 0.0;
    double fitSeconds = 0.0;
    double transitionSeconds = 0.0;
};

// Where the pictures lie in the video, as FrameSource::deliverFrame times its frames.
struct ShowTimeline
{
    QList<double> pictureStartSeconds; // where each picture's segment begins
    double endSeconds = 0.0;           // where the last picture's hold ends
    double transitionSeconds = 0.0;    // of that, the time the transitions take
};

// Turns the pictures' timeline into the frames the encoder asks for.
//
// Each picture has one segment of t x framesPerSecond + 1 frames (t its transition seconds;
// t x framesPerSecond when its interval is 0, so that it lasts no more than its transition):
// the frame shown when it starts (the previous picture's last frame, black at first), the
// transition frames drawn by the engine at progress (frameCounter - segmentStart) x 100 div
// (segmentEnd - segmentStart), and the finished picture at progress 100, handed over once with
// the source rate 1/interval so that it lasts the interval. The next frame restores the rate
// to framesPerSecond.
//
// A 0-second transition is a cut: the segment's one frame is the finished picture itself, held
// for the interval. A picture that cannot be read shows black for its segment, with its timing
// kept, and is listed in unreadablePictures(); one that decodes only in part shows what could be
// decoded and is listed in damagedPictures().
//
// A picture with a motion moves from the first frame of its segment to the last frame of the
// next segment's transition: the transition blends the moving frames of both pictures. Its
// hold is not one held frame but interval x framesPerSecond frames of one period each (the same
// time), none of them marked still. The first-frame picture never moves.
//
// The first frame of every segment starts a new group of pictures, so that each picture's start
// is a point where a player can seek (chapters, entry points).
//
// The next picture is decoded and fitted on a second thread while the current segment plays.
// All other work happens inside the calls, on the caller's thread.
class FrameSource
{
public:
    FrameSource(QList<PictureEntry> pictures, FrameSourceSettings settings);
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // Resets the state for a conversion; the engine starts from black.
    void prepare();

    // The video source callback: hands over the next frame, switching the source rate around
    // held frames, or reports the source finished.
    void deliverFrame(encoder::VideoSource& source);

    // The next frame into `frame` (output size, Format_RGB32, the picture's index as the text
    // "picture", -1 for the first-frame picture); false when the pictures are exhausted. The
    // first-frame picture comes first and is not counted.
    bool renderNextFrame(QImage& frame);

    std::int64_t frameCounter() const { return m_frameCounter; }
    std::int64_t totalFrames() const { return m_totalFrames; }
    bool holdRateActive() const { return m_holdRateActive; }
    // The index of the picture whose segment the last frame delivered belongs to; -1 for the
    // first-frame picture.
    int lastFramePicture() const { return m_lastFramePicture; }
    const transitions::TransitionEngine& engine() const { return m_engine; }

    // "path: reason" for every picture (and first frame) that could not be read.
    QStringList unreadablePictures() const { return m_unreadable; }
    // A message naming the file for every picture (and first frame) shown only in part.
    QStringList damagedPictures() const { return m_damaged; }
    FrameSourceTimes times() const;

    // The last frame delivered, until the next is made.
    const QImage& lastFrame() const { return m_capture; }

    // Called with every frame delivered, on the caller's thread (to show the conversion).
    void setFrameObserver(std::function<void(const QImage& frame)> observer)
    {
        m_frameObserver = std::move(observer);
    }

    // The frames of one picture's segment: t x framesPerSecond + 1, or t x framesPerSecond when
    // the picture has a transition but no interval (its transition's last frame is then the
    // finished picture, so the picture lasts exactly its transition). A moving picture with an
    // interval i has t x framesPerSecond + i x framesPerSecond.
    static std::int64_t segmentFrames(const PictureEntry& picture, int framesPerSecond);
    // The number of segment frames of a show: the sum of its segments.
    static std::int64_t countTotalFrames(const QList<PictureEntry>& pictures, int framesPerSecond);

    // The source time of each picture's segment: the first-frame picture and every transition
    // frame last one period of framesPerSecond, a held frame its interval (one period when the
    // interval is 0).
    static ShowTimeline timeline(const QList<PictureEntry>& pictures,
                                 const FrameSourceSettings& settings);

    // Whether the picture's hold is made of moving frames rather than one held frame.
    static bool holdMoves(const PictureEntry& picture);

private:
    struct PreparedPicture
    {
        ComposedPicture composed;
        std::shared_ptr<const MovingPicture> moving;
    };
    static PreparedPicture preparePicture(const PictureEntry& picture,
                                          const FrameSourceSettings& settings);
    void startSegment();
    // The segment's frames before its finished picture (the frames of the picture's transition).
    std::int64_t framesBeforeFinished(int index) const;
    std::int64_t motionFrames(int index) const;
    void drawMovingFrame();
    PreparedPicture takeComposed(int index);
    void prefetch(int index);
    void captureScreen(const transitions::Bitmap& screen);
    std::int64_t transitionFrames(int index) const;

    QList<PictureEntry> m_pictures;
    FrameSourceSettings m_settings;
    transitions::TransitionEngine m_engine;
    QImage m_capture; // the engine's last frame, always output size

    // Counted in 64 bits: a show of long times has more frames than an int holds.
    std::int64_t m_frameCounter = 0;
    std::int64_t m_totalFrames = 0;
    int m_segmentPicture = -1;
    std::int64_t m_segmentStart = 0;
    std::int64_t m_segmentEnd = 0;
    bool m_holdRateActive = false;
    bool m_firstFramePending = false;
    bool m_sourceRateSet = false;
    int m_heldSegment = -1;
    int m_lastFramePicture = -1;

    // The moving pictures on screen: this segment's and the one before, which moves on through
    // this segment's transition. Each motion counts its frames from its segment's start.
    std::shared_ptr<const MovingPicture> m_moving;
    std::shared_ptr<const MovingPicture> m_previousMoving;
    std::int64_t m_movingFrames = 0;
    std::int64_t m_previousMovingStart = 0;
    std::int64_t m_previousMovingFrames = 0;
    bool m_segmentMoves = false;
    bool m_frameMoves = false; // the frame delivered last shows a moving picture

    std::future<PreparedPicture> m_next;
    int m_nextIndex = -1;

    QStringList m_unreadable;
    QStringList m_damaged;
    FrameSourceTimes m_times;
    std::function<void(const QImage&)> m_frameObserver;
};

} // namespace lumetta
