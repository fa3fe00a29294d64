#include "convert/frame_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "media/picture_decoder.h"
#include "media/resampler.h"
#include "transitions/effects.h"

namespace lumetta {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr std::uint32_t opaque = 0xff000000u;

transitions::Bitmap blackCanvas(QSize output)
{
    return transitions::Bitmap(output.width(), output.height(), opaque);
}

// Copies a row of pixels with their alpha set. Every frame goes through this, four pixels at a
// time where the processor allows.
void copyOpaque(const std::uint32_t* from, std::uint32_t* to, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(opaque));
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(pixels, alpha));
    }
#endif
    for (; x < count; ++x)
        to[x] = from[x] | opaque;
}

void copyInto(transitions::Bitmap& canvas, const QImage& picture, QPoint at)
{
    const int width = std::min(picture.width(), canvas.width() - at.x());
    const int height = std::min(picture.height(), canvas.height() - at.y());
    for (int y = 0; y < height; ++y)
        copyOpaque(reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)),
                   canvas.row(at.y() + y) + at.x(), width);
}

} // namespace

QRect fitRect(QSize picture, QSize output, double pixelAspect)
{
    if (picture.isEmpty() || output.isEmpty() || !(pixelAspect > 0.0))
        return {};
    // Compared on the screen, where an output pixel is pixelAspect wide.
    const double outputRatio = output.width() * pixelAspect / output.height();
    const double pictureRatio = double(picture.width()) / picture.height();
    int width = 0;
    int height = 0;
    if (outputRatio > pictureRatio) {
        height = output.height();
        width = static_cast<int>(double(picture.width()) * output.height() /
                                 (double(picture.height()) * pixelAspect));
    } else {
        width = output.width();
        height = static_cast<int>(double(picture.height()) * output.width() * pixelAspect /
                                  picture.width());
    }
    width = std::clamp(width, 1, output.width());
    height = std::clamp(height, 1, output.height());
    return QRect((output.width() - width) / 2, (output.height() - height) / 2, width, height);
}

namespace {

// What fitting a decoded picture makes of it: the image and where it goes on the canvas.
struct FittedPicture
{
    QImage image;
    QPoint at;
};

// Decodes `path` at the size `target` asks for and places what `fit` makes of it on a black
// canvas of the output size, timing both steps. A picture that cannot be decoded leaves the
// canvas black and says why.
ComposedPicture compose(const QString& path, QSize output, const DecodeTarget& target,
                        const std::function<FittedPicture(const DecodedPicture&)>& fit)
{
    ComposedPicture composed;
    composed.canvas = blackCanvas(output);
    const Clock::time_point decodeStart = Clock::now();
    Result<DecodedPicture> decoded = decodePicture(path, target);
    composed.decodeSeconds = secondsSince(decodeStart);
    if (!decoded) {
        composed.error = decoded.errorMessage();
        return composed;
    }
    if (!decoded->damage.isEmpty())
        composed.damage = decoded->damage;
    const Clock::time_point fitStart = Clock::now();
    const FittedPicture fitted = fit(*decoded);
    copyInto(composed.canvas, fitted.image, fitted.at);
    composed.fitSeconds = secondsSince(fitStart);
    return composed;
}

} // namespace

ComposedPicture composePicture(const QString& path, QSize output,
                               std::optional<ResampleFilter> resampleFilter, double pixelAspect)
{
    // The no-resampling choices cut the picture as decoded, so they get the full picture.
    const bool resamples = resampleFilter.has_value();
    DecodeTarget target;
    if (resamples)
        target = [output, pixelAspect](QSize upright) {
            return fitRect(upright, output, pixelAspect).size();
        };
    return compose(path, output, target, [&](const DecodedPicture& decoded) {
        const QRect area = fitRect(decoded.fullSize, output, pixelAspect);
        if (resamples || pixelAspect == 1.0)
            return FittedPicture{resamplePicture(decoded.image, area.size(), resampleFilter),
                                 area.topLeft()};
        // Cut the part that fills the area at the picture's own scale on the screen, then give
        // it the output's pixel shape without interpolation.
        const QSize part(std::max(1, static_cast<int>(std::lround(area.width() * pixelAspect))),
                         area.height());
        return FittedPicture{resamplePicture(resamplePicture(decoded.image, part, resampleFilter),
                                             area.size(), ResampleFilter::None),
                             area.topLeft()};
    });
}

ComposedPicture composeFirstFrame(const QString& path, QSize output)
{
    // Stretched to the whole frame, so the decode must cover the frame in each direction.
    return compose(
        path, output, [output](QSize) { return output; },
        [output](const DecodedPicture& decoded) {
            return FittedPicture{resamplePicture(decoded.image, output, ResampleFilter::Hermite),
                                 {0, 0}};
        });
}

FrameSource::FrameSource(QList<PictureEntry> pictures, FrameSourceSettings settings)
    : m_pictures(std::move(pictures)), m_settings(std::move(settings))
{
    // Negative times and unknown styles cannot come from the editor; they count as 0, once, here.
    for (PictureEntry& picture : m_pictures) {
        picture.transitionSeconds = std::max(picture.transitionSeconds, 0);
        picture.intervalSeconds = std::max(picture.intervalSeconds, 0);
        if (picture.style < 0 || picture.style > transitions::kStyleCount)
            picture.style = 0;
    }
    m_engine.setOnAfterNewFrame(
        [this](const transitions::Bitmap&, transitions::Bitmap& screen) { captureScreen(screen); });
}

FrameSource::~FrameSource()
{
    if (m_next.valid())
        m_next.wait();
}

bool FrameSource::holdMoves(const PictureEntry& picture)
{
    return picture.motion.has_value() && picture.intervalSeconds > 0;
}

std::int64_t FrameSource::segmentFrames(const PictureEntry& picture, int framesPerSecond)
{
    const std::int64_t transition =
        std::int64_t{std::max(picture.transitionSeconds, 0)} * framesPerSecond;
    if (holdMoves(picture))
        return transition + std::int64_t{picture.intervalSeconds} * framesPerSecond;
    // Without an interval the transition's last frame is the finished picture, which then lasts
    // one period like the frames before it: the picture takes its transition's time and no more.
    // A cut without an interval still shows its picture for one frame.
    if (picture.intervalSeconds <= 0 && transition > 0)
        return transition;
    return transition + 1;
}

std::int64_t FrameSource::countTotalFrames(const QList<PictureEntry>& pictures, int framesPerSecond)
{
    std::int64_t total = 0;
    for (const PictureEntry& picture : pictures)
        total += segmentFrames(picture, framesPerSecond);
    return total;
}

ShowTimeline FrameSource::timeline(const QList<PictureEntry>& pictures,
                                   const FrameSourceSettings& settings)
{
    ShowTimeline timeline;
    const double period = 1.0 / settings.framesPerSecond;
    double seconds = settings.firstFrameFile.isEmpty() ? 0.0 : period;
    for (const PictureEntry& picture : pictures) {
        timeline.pictureStartSeconds.append(seconds);
        const int interval = std::max(picture.intervalSeconds, 0);
        const std::int64_t frames = segmentFrames(picture, settings.framesPerSecond);
        const std::int64_t transitionFrames =
            std::int64_t{std::max(picture.transitionSeconds, 0)} * settings.framesPerSecond;
        timeline.transitionSeconds += double(transitionFrames) * period;
        // Every frame of the segment lasts one period, but a held one its interval.
        seconds += interval != 0 && !holdMoves(picture) ? double(frames - 1) * period + interval
                                                        : double(frames) * period;
    }
    timeline.endSeconds = seconds;
    return timeline;
}

std::int64_t FrameSource::transitionFrames(int index) const
{
    return std::int64_t{m_pictures.at(index).transitionSeconds} * m_settings.framesPerSecond;
}

std::int64_t FrameSource::framesBeforeFinished(int index) const
{
    const PictureEntry& picture = m_pictures.at(index);
    if (holdMoves(picture))
        return transitionFrames(index);
    return segmentFrames(picture, m_settings.framesPerSecond) - 1;
}

std::int64_t FrameSource::motionFrames(int index) const
{
    std::int64_t frames = segmentFrames(m_pictures.at(index), m_settings.framesPerSecond);
    if (index + 1 < m_pictures.size())
        frames += framesBeforeFinished(index + 1);
    return frames;
}

FrameSource::PreparedPicture FrameSource::preparePicture(const PictureEntry& picture,
                                                         const FrameSourceSettings& settings)
{
    const QSize output(settings.outputWidth, settings.outputHeight);
    if (!picture.motion)
        return {composePicture(picture.path, output, settings.resampleFilter, settings.pixelAspect),
                nullptr};
    PreparedPicture prepared;
    const Clock::time_point start = Clock::now();
    MovingPicture::Prepared moving =
        MovingPicture::prepare(picture.path, *picture.motion, output, settings.pixelAspect);
    prepared.composed.decodeSeconds = secondsSince(start);
    prepared.composed.error = moving.error;
    prepared.composed.damage = moving.damage;
    prepared.composed.canvas = blackCanvas(output);
    if (moving.picture)
        moving.picture->render(0.0, prepared.composed.canvas);
    prepared.moving = std::move(moving.picture);
    return prepared;
}

void FrameSource::prepare()
{
    if (m_next.valid())
        m_next.wait();
    m_next = {};
    m_nextIndex = -1;
    m_frameCounter = 0;
    m_segmentStart = 0;
    m_segmentEnd = 0;
    m_segmentPicture = -1;
    m_holdRateActive = false;
    m_heldSegment = -1;
    m_sourceRateSet = false;
    m_lastFramePicture = -1;
    m_totalFrames = countTotalFrames(m_pictures, m_settings.framesPerSecond);
    m_moving.reset();
    m_previousMoving.reset();
    m_segmentMoves = false;
    m_frameMoves = false;
    m_firstFramePending = !m_settings.firstFrameFile.isEmpty();
    m_unreadable.clear();
    m_damaged.clear();
    m_times = {};

    if (m_engine.busy())
        m_engine.stop();
    m_engine.clear();
    m_capture = QImage(m_settings.outputWidth, m_settings.outputHeight, QImage::Format_RGB32);
    m_capture.fill(Qt::black);
    prefetch(0);
}

FrameSourceTimes FrameSource::times() const
{
    return m_times;
}

void FrameSource::prefetch(int index)
{
    if (index < 0 || index >= m_pictures.size())
        return;
    const PictureEntry picture = m_pictures.at(index);
    const FrameSourceSettings settings = m_settings;
    m_nextIndex = index;
    m_next = std::async(std::launch::async,
                        [picture, settings] { return preparePicture(picture, settings); });
}

FrameSource::PreparedPicture FrameSource::takeComposed(int index)
{
    PreparedPicture prepared;
    if (m_nextIndex == index && m_next.valid()) {
        prepared = m_next.get();
    } else {
        if (m_next.valid())
            m_next.wait();
        prepared = preparePicture(m_pictures.at(index), m_settings);
    }
    m_nextIndex = -1;
    m_times.decodeSeconds += prepared.composed.decodeSeconds;
    m_times.fitSeconds += prepared.composed.fitSeconds;
    return prepared;
}

void FrameSource::captureScreen(const transitions::Bitmap& screen)
{
    if (screen.isEmpty())
        return;
    // A frame handed out may still share the last capture: draw into a new image rather than
    // copy the old one only to overwrite it.
    if (!m_capture.isDetached()) {
        m_capture = QImage(m_settings.outputWidth, m_settings.outputHeight, QImage::Format_RGB32);
        if (screen.width() < m_capture.width() || screen.height() < m_capture.height())
            m_capture.fill(Qt::black);
    }
    const int width = std::min(screen.width(), m_capture.width());
    const int height = std::min(screen.height(), m_capture.height());
    for (int y = 0; y < height; ++y)
        copyOpaque(screen.row(y), reinterpret_cast<std::uint32_t*>(m_capture.scanLine(y)), width);
}

void FrameSource::startSegment()
{
    ++m_segmentPicture;
    m_segmentStart = m_segmentEnd;
    m_segmentEnd =
        m_segmentStart + segmentFrames(m_pictures.at(m_segmentPicture), m_settings.framesPerSecond);

    PreparedPicture prepared = takeComposed(m_segmentPicture);
    ComposedPicture& composed = prepared.composed;
    // The picture before moves on through this segment's transition.
    m_previousMoving = m_segmentMoves ? std::move(m_moving) : nullptr;
    if (m_segmentPicture > 0)
        m_previousMovingStart = m_segmentStart - segmentFrames(m_pictures.at(m_segmentPicture - 1),
                                                               m_settings.framesPerSecond);
    m_previousMovingFrames = m_movingFrames;
    m_moving = std::move(prepared.moving);
    m_segmentMoves = m_pictures.at(m_segmentPicture).motion.has_value();
    m_movingFrames = motionFrames(m_segmentPicture);
    if (composed.error)
        m_unreadable.append(*composed.error);
    if (composed.damage)
        m_damaged.append(*composed.damage);
    prefetch(m_segmentPicture + 1);

    const Clock::time_point start = Clock::now();
    const PictureEntry& picture = m_pictures.at(m_segmentPicture);
    if (m_engine.busy())
        m_engine.stop();
    if (!m_settings.fadePrevious)
        m_engine.clear();
    m_engine.setPicture(std::move(composed.canvas));
    m_engine.setStyle(picture.style);
    const std::int64_t frames = transitionFrames(m_segmentPicture);
    if (frames != 0)
        m_engine.setStep(static_cast<int>(100 / frames));
    m_engine.execute();
    // A cut: the picture is there at once, and this one frame is its held frame.
    if (frames == 0)
        m_engine.setProgress(100);
    m_times.transitionSeconds += secondsSince(start);
}

bool FrameSource::renderNextFrame(QImage& frame)
{
    if (m_firstFramePending) {
        m_firstFramePending = false;
        ComposedPicture first = composeFirstFrame(
            m_settings.firstFrameFile, QSize(m_settings.outputWidth, m_settings.outputHeight));
        m_times.decodeSeconds += first.decodeSeconds;
        m_times.fitSeconds += first.fitSeconds;
        if (first.error)
            m_unreadable.append(*first.error);
        if (first.damage)
            m_damaged.append(*first.damage);
        frame = QImage(m_settings.outputWidth, m_settings.outputHeight, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            std::memcpy(frame.scanLine(y), first.canvas.row(y),
                        std::size_t(frame.width()) * sizeof(std::uint32_t));
        m_lastFramePicture = -1;
        frame.setText(QStringLiteral("picture"), QString::number(m_lastFramePicture));
        return true;
    }
    if (m_frameCounter >= m_totalFrames)
        return false;
    const bool segmentStarts = m_frameCounter >= m_segmentEnd;
    if (segmentStarts)
        startSegment();
    m_frameMoves = m_segmentMoves || (m_previousMoving && m_settings.fadePrevious &&
                                      m_frameCounter - m_segmentStart <
                                          framesBeforeFinished(m_segmentPicture));
    if (m_frameMoves) {
        drawMovingFrame();
    } else if (!segmentStarts) {
        const Clock::time_point start = Clock::now();
        if (m_frameCounter < m_segmentEnd - 1)
            m_engine.setProgress(static_cast<int>((m_frameCounter - m_segmentStart) * 100 /
                                                  (m_segmentEnd - m_segmentStart)));
        else
            m_engine.setProgress(100);
        m_times.transitionSeconds += secondsSince(start);
    }
    m_lastFramePicture = m_segmentPicture;
    // The caption overlay draws the caption of the picture named in the frame's text. Set on
    // the capture while nothing else holds it, the text costs no copy, and the frame shares the
    // capture's pixels until one of them changes.
    m_capture.setText(QStringLiteral("picture"), QString::number(m_lastFramePicture));
    frame = m_capture;
    ++m_frameCounter;
    return true;
}

void FrameSource::drawMovingFrame()
{
    const Clock::time_point start = Clock::now();
    const std::int64_t local = m_frameCounter - m_segmentStart;
    const std::int64_t length = m_segmentEnd - m_segmentStart;
    const std::int64_t beforeFinished = framesBeforeFinished(m_segmentPicture);
    int progress = 100;
    if (local < beforeFinished) {
        const std::int64_t transition = holdMoves(m_pictures.at(m_segmentPicture))
                                            ? transitionFrames(m_segmentPicture)
                                            : length;
        progress = static_cast<int>(local * 100 / transition);
    }
    const auto share = [](std::int64_t frame, std::int64_t frames) {
        return frames > 1 ? std::clamp(double(frame) / double(frames - 1), 0.0, 1.0) : 0.0;
    };
    if (progress == 100 && m_moving) {
        // Nothing to blend: the view goes straight into the frame. The engine's screen is not
        // needed again, as the next transition draws this picture's views itself.
        if (!m_capture.isDetached())
            m_capture =
                QImage(m_settings.outputWidth, m_settings.outputHeight, QImage::Format_RGB32);
        m_moving->render(share(local, m_movingFrames),
                         reinterpret_cast<std::uint32_t*>(m_capture.scanLine(0)),
                         m_capture.bytesPerLine() / qsizetype(sizeof(std::uint32_t)));
        m_times.transitionSeconds += secondsSince(start);
        return;
    }
    if (m_previousMoving && m_settings.fadePrevious && progress < 100)
        m_previousMoving->render(share(m_frameCounter - m_previousMovingStart, m_previousMovingFrames),
                                 m_engine.outgoingPicture());
    if (m_moving)
        m_moving->render(share(local, m_movingFrames), m_engine.incomingPicture());
    if (progress != m_engine.progress())
        m_engine.setProgress(progress);
    else
        m_engine.redraw();
    m_times.transitionSeconds += secondsSince(start);
}

void FrameSource::deliverFrame(encoder::VideoSource& source)
{
    // Until a hold sets its own rate, frames last one period of framesPerSecond.
    if (!m_sourceRateSet) {
        source.setFrameRate(m_settings.framesPerSecond);
        m_sourceRateSet = true;
    }
    QImage frame;
    if (!renderNextFrame(frame)) {
        source.finished();
        return;
    }
    if (m_lastFramePicture >= 0 && m_frameCounter - 1 == m_segmentStart)
        source.startGroup();
    if (!m_frameMoves && (m_lastFramePicture < 0 || m_engine.progress() == 100 ||
                          transitions::picturesStayInPlace(m_engine.style())))
        source.setStill();
    // A crossfade's frame between its first (the screen as the transition found it) and the
    // finished picture mixes those two and nothing else, captions included: both carry this
    // picture's caption, drawn the same on every frame of the segment.
    const int progress = m_engine.progress();
    if (!m_frameMoves && m_lastFramePicture >= 0 && m_settings.fadePrevious &&
        m_engine.style() == transitions::kFadeStyle && m_frameCounter - 1 > m_segmentStart &&
        progress > 0 && progress < 100)
        source.setBlend(progress / 100.0);
    source.setFrame(frame);
    if (m_frameObserver)
        m_frameObserver(frame);

    if (m_lastFramePicture < 0)
        return;
    // A moving picture's frames are never held.
    const bool finishedPicture = m_engine.progress() == 100 && !m_segmentMoves;
    if (finishedPicture && m_heldSegment != m_segmentPicture) {
        m_heldSegment = m_segmentPicture;
        const int interval = m_pictures.at(m_segmentPicture).intervalSeconds;
        if (interval != 0)
            source.setFrameRate(1.0 / interval);
        else if (m_holdRateActive)
            source.setFrameRate(m_settings.framesPerSecond);
        m_holdRateActive = true;
    } else if (!finishedPicture && m_holdRateActive) {
        source.setFrameRate(m_settings.framesPerSecond);
        m_holdRateActive = false;
    }
}

} // namespace lumetta
