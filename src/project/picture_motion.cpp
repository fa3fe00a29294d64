/*
 * Computes which part of a picture the frame shows while the picture moves, with every rectangle
 * given as fractions of the picture. Presets start from wholePictureRect, the largest centred
 * rectangle of the frame's shape, and then scale it or slide it; GentleRandom takes its shares
 * from transitions::random. At playback motionRectAt reshapes both ends with shapedRect, which
 * clips through clippedRect first, and mixes them by easeInOut into picture pixels. motionRectText
 * and parseMotionRect write and read the four numbers as comma-separated text.
 */
#include "project/picture_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QStringList>

#include "transitions/random.h"

namespace lumetta {

namespace {

// The rectangle scaled by `factor` about its centre.
MotionRect scaled(MotionRect rect, double factor)
{
    // Width and height change by `factor` and the corner moves by half of each change, so the
    // centre stays put: (0, 0, 1, 1) scaled by 0.7 gives (0.15, 0.15, 0.7, 0.7).
    const double width = rect.width * factor;
    const double height = rect.height * factor;
    return {rect.x + (rect.width - width) / 2.0, rect.y + (rect.height - height) / 2.0, width,
            height};
}

// A picture with no pixels, or a frame shape that is not a positive finite number, leaves nothing
// to fit; callers then return an empty result or the rectangle as it was given.
bool usable(QSize picture, double frameShape)
{
    return !picture.isEmpty() && std::isfinite(frameShape) && frameShape > 0.0;
}

// A draw from 0 to 1 in hundredths.
double drawShare()
{
    // The draw divided by 100 is the share; a draw of 37 gives 0.37.
    return transitions::random(101) / 100.0;
}

QString numberText(double value)
{
    // A value closer to zero than half the sixth decimal would print as 0.000000 or -0.000000 and
    // end up as "-0" after chopping, so it becomes "0" outright.
    if (std::abs(value) < 5e-7)
        return QStringLiteral("0");
    // Fixed notation with six decimals, after which trailing zeros and a bare point are stripped:
    // 0.250000 becomes 0.25 and 1.000000 becomes 1.
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

QString motionPresetName(MotionPreset preset)
{
    switch (preset) {
    case MotionPreset::None:
        return QStringLiteral("None");
    case MotionPreset::ZoomIn:
        return QStringLiteral("Zoom in");
    case MotionPreset::ZoomOut:
        return QStringLiteral("Zoom out");
    case MotionPreset::PanLeftToRight:
        return QStringLiteral("Pan left to right");
    case MotionPreset::PanRightToLeft:
        return QStringLiteral("Pan right to left");
    case MotionPreset::PanTopToBottom:
        return QStringLiteral("Pan top to bottom");
    case MotionPreset::PanBottomToTop:
        return QStringLiteral("Pan bottom to top");
    case MotionPreset::GentleRandom:
        return QStringLiteral("Gentle random motion");
    }
    // Reached only for a value that is none of the listed presets.
    return {};
}

MotionRect clippedRect(MotionRect rect)
{
    // A rectangle with any infinite or NaN part becomes the empty rectangle at the origin.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
        return {0.0, 0.0, 0.0, 0.0};
    // Kept exactly as it is when inside: the width of a rectangle is not recomputed from its
    // edges, which would change its last digits.
    if (rect.x >= 0.0 && rect.y >= 0.0 && rect.width > 0.0 && rect.height > 0.0 &&
        rect.x + rect.width <= 1.0 && rect.y + rect.height <= 1.0)
        return rect;
    // Otherwise the edges are clamped to 0..1 and the size is taken from them: (-0.2, 0.5, 0.5,
    // 0.8) gives left 0, right 0.3, bottom 1, so (0, 0.5, 0.3, 0.5). A rectangle wholly outside
    // ends with a width or height of 0.
    const double left = std::clamp(rect.x, 0.0, 1.0);
    const double top = std::clamp(rect.y, 0.0, 1.0);
    const double right = std::clamp(rect.x + rect.width, 0.0, 1.0);
    const double bottom = std::clamp(rect.y + rect.height, 0.0, 1.0);
    return {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

MotionRect wholePictureRect(QSize picture, double frameShape)
{
    if (!usable(picture, frameShape))
        return {};
    // Both shapes are width over height. A picture wider than the frame keeps its full height and
    // a centred share of its width: a 1600×900 picture (1.78) in a 4:3 frame gets width 1.333 /
    // 1.778 = 0.75, so (0.125, 0, 0.75, 1).
    const double pictureShape = double(picture.width()) / picture.height();
    if (pictureShape > frameShape) {
        const double width = frameShape / pictureShape;
        return {(1.0 - width) / 2.0, 0.0, width, 1.0};
    }
    // Otherwise the full width and a centred share of the height: a 900×1200 picture (0.75) in a
    // 4:3 frame gets height 0.5625 and top 0.21875.
    const double height = pictureShape / frameShape;
    return {0.0, (1.0 - height) / 2.0, 1.0, height};
}

MotionRect shapedRect(MotionRect rect, QSize picture, double frameShape)
{
    if (!usable(picture, frameShape))
        return rect;
    rect = clippedRect(rect);
    // Nothing of the rectangle lies in the picture, so the whole-picture view takes its place.
    if (rect.width <= 0.0 || rect.height <= 0.0)
        return wholePictureRect(picture, frameShape);
    const double pictureWidth = picture.width();
    const double pictureHeight = picture.height();
    // The work is done in pixels, since the frame's shape is a ratio of pixel lengths while the
    // fractions refer to the picture's differing width and height.
    double width = rect.width * pictureWidth;
    double height = rect.height * pictureHeight;
    // Within a relative tolerance the shape already matches, so the rectangle is returned
    // untouched and its stored digits stay as written.
    if (std::abs(width / height - frameShape) <= 1e-9 * frameShape)
        return rect;
    const double centreX = (rect.x + rect.width / 2.0) * pictureWidth;
    const double centreY = (rect.y + rect.height / 2.0) * pictureHeight;
    // Same area, new shape: width · (width / shape) = area gives width = sqrt(area · shape). A
    // 400×400 pixel region at shape 4/3 becomes about 461.9×346.4.
    width = std::sqrt(width * height * frameShape);
    height = width / frameShape;
    // A result larger than the picture is shrunk to the limiting side with the shape kept; the
    // height check runs after the width check, so once both have run the rectangle fits both ways.
    if (width > pictureWidth) {
        width = pictureWidth;
        height = width / frameShape;
    }
    if (height > pictureHeight) {
        height = pictureHeight;
        width = height * frameShape;
    }
    // The centre is kept where it can be, otherwise the rectangle slides back inside the picture;
    // the upper clamp bound cannot fall below 0 because width and height now fit the picture.
    const double left = std::clamp(centreX - width / 2.0, 0.0, pictureWidth - width);
    const double top = std::clamp(centreY - height / 2.0, 0.0, pictureHeight - height);
    return {left / pictureWidth, top / pictureHeight, width / pictureWidth, height / pictureHeight};
}

std::optional<PictureMotion> presetMotion(MotionPreset preset, QSize picture, double frameShape)
{
    if (preset == MotionPreset::None || !usable(picture, frameShape))
        return std::nullopt;
    const MotionRect whole = wholePictureRect(picture, frameShape);
    // A pan needs room: where the frame's shape takes (nearly) the whole picture across, the
    // pan shows a smaller part of it.
    const auto panRect = [&](bool across) {
        // `room` is the share of the picture left beside the whole view along the pan direction.
        // When it is under 15 % of the view's own extent, the view shrinks to 80 % so there is
        // something to pan across: a 4:3 picture in a 4:3 frame has room 0, so its pan uses 0.8.
        const double room = across ? 1.0 - whole.width : 1.0 - whole.height;
        const double extent = across ? whole.width : whole.height;
        return room < 0.15 * extent ? scaled(whole, 0.8) : whole;
    };
    switch (preset) {
    case MotionPreset::None:
        return std::nullopt;
    case MotionPreset::ZoomIn:
        // Zooming in ends on the central 70 % of the whole view; zooming out is the same pair
        // reversed.
        return PictureMotion{whole, scaled(whole, 0.7)};
    case MotionPreset::ZoomOut:
        return PictureMotion{scaled(whole, 0.7), whole};
    case MotionPreset::PanLeftToRight:
    case MotionPreset::PanRightToLeft: {
        MotionRect left = panRect(true);
        // The pan rectangle is pushed to the left edge and a copy of it to the right edge, both
        // keeping their vertical place; the direction only decides which one is the start.
        left.x = 0.0;
        MotionRect right = left;
        right.x = 1.0 - left.width;
        return preset == MotionPreset::PanLeftToRight ? PictureMotion{left, right}
                                                      : PictureMotion{right, left};
    }
    case MotionPreset::PanTopToBottom:
    case MotionPreset::PanBottomToTop: {
        // The same as the horizontal pan, with the top and bottom edges.
        MotionRect top = panRect(false);
        top.y = 0.0;
        MotionRect bottom = top;
        bottom.y = 1.0 - top.height;
        return preset == MotionPreset::PanTopToBottom ? PictureMotion{top, bottom}
                                                      : PictureMotion{bottom, top};
    }
    case MotionPreset::GentleRandom: {
        // A wide view of 90 to 100 % of the picture and a close one of 75 to 87 %, the close one
        // anywhere inside the wide one; in or out at random.
        const MotionRect wide = scaled(whole, 0.9 + 0.1 * drawShare());
        // Both views are centred scalings of the whole view. The close one is then placed at drawn
        // shares of the free space inside the wide one: with a whole width of 1, a wide view of
        // 0.9 and a close one of 0.8 leave 0.1 for its left edge to move in.
        MotionRect close = scaled(whole, 0.75 + 0.12 * drawShare());
        close.x = wide.x + (wide.width - close.width) * drawShare();
        close.y = wide.y + (wide.height - close.height) * drawShare();
        // A further draw picks whether the motion goes from wide to close (in) or from close to
        // wide (out).
        if (transitions::random(2) == 0)
            return PictureMotion{wide, close};
        return PictureMotion{close, wide};
    }
    }
    // Reached only for a value that is none of the listed presets.
    return std::nullopt;
}

double easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Half a cosine wave lifted to 0..1: its slope is zero at both ends and t = 0.5 gives exactly
    // 0.5; values outside 0..1 are held at the ends.
    return (1.0 - std::cos(std::numbers::pi * t)) / 2.0;
}

QRectF motionRectAt(const PictureMotion& motion, double t, QSize picture, double frameShape)
{
    // Both ends are reshaped for the actual picture and frame on every call, so rectangles drawn
    // for the default 4:3 frame suit any output shape.
    const MotionRect from = shapedRect(motion.start, picture, frameShape);
    const MotionRect to = shapedRect(motion.end, picture, frameShape);
    const double eased = easeInOut(t);
    // At the end the target is taken exactly rather than computed, so rounding in a + (b - a)
    // cannot leave the last frame slightly off.
    const auto mix = [eased](double a, double b) { return eased >= 1.0 ? b : a + (b - a) * eased; };
    // Fractions become picture pixels: at eased 0.5 between x 0 and x 0.2 on a 1000-pixel-wide
    // picture, x is 100.
    const double width = picture.width();
    const double height = picture.height();
    return QRectF(mix(from.x, to.x) * width, mix(from.y, to.y) * height,
                  mix(from.width, to.width) * width, mix(from.height, to.height) * height);
}

double smallestMotionWidth(const PictureMotion& motion, QSize picture, double frameShape)
{
    // The closest view needs the picture's finest detail, so the narrower of the two shaped ends
    // is what counts.
    return std::min(shapedRect(motion.start, picture, frameShape).width,
                    shapedRect(motion.end, picture, frameShape).width);
}

QString motionRectText(MotionRect rect)
{
    return numberText(rect.x) + u',' + numberText(rect.y) + u',' + numberText(rect.width) + u',' +
           numberText(rect.height);
}

std::optional<MotionRect> parseMotionRect(const QString& text)
{
    // Exactly four comma-separated parts are needed, each a finite number once spaces are trimmed,
    // so "0, 0, 1, 1" reads and "0,0,1" does not. No range is checked here: a negative or
    // oversized rectangle is read as written.
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    return MotionRect{values[0], values[1], values[2], values[3]};
}

QString motionDescription(const PictureMotion& motion)
{
    // Both ends appear as motionRectText writes them.
    return QStringLiteral("from %1 to %2")
        .arg(motionRectText(motion.start), motionRectText(motion.end));
}

} // namespace lumetta
