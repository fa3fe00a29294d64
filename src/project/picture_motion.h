#pragma once

#include <optional>

#include <QRectF>
#include <QSize>
#include <QString>

namespace lumetta {

// A rectangle of a picture as fractions of its upright width and height: (0, 0, 1, 1) is the
// whole picture. Kept relative so that it survives a file saved again at another size.
struct MotionRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;

    friend bool operator==(const MotionRect&, const MotionRect&) = default;
};

// A picture that moves: the part of it the frame shows glides, eased in and out, from `start`
// to `end` over the picture's whole time on screen (from the first frame of the transition that
// brings it in to the last frame of the transition that takes it out). Both rectangles have the
// output frame's shape on the screen, so nothing is distorted.
struct PictureMotion
{
    MotionRect start;
    MotionRect end;

    friend bool operator==(const PictureMotion&, const PictureMotion&) = default;
};

enum class MotionPreset
{
    None,
    ZoomIn,
    ZoomOut,
    PanLeftToRight,
    PanRightToLeft,
    PanTopToBottom,
    PanBottomToTop,
    GentleRandom,
};
inline constexpr int motionPresetCount = 8;
// "None", "Zoom in", ... "Gentle random motion", as the window lists them.
QString motionPresetName(MotionPreset preset);

// The shape of a 4:3 frame, which the editor draws rectangles in; a conversion reshapes every
// rectangle to its own frame (see shapedRect).
inline constexpr double defaultFrameShape = 4.0 / 3.0;

// The rectangle cut to the picture: a part outside it is taken off. Empty (width or height 0)
// when nothing of it lies inside.
MotionRect clippedRect(MotionRect rect);

// The largest rectangle of `frameShape` (width over height on the screen) inside a picture of
// `picture` pixels (square pixels, upright), centred.
MotionRect wholePictureRect(QSize picture, double frameShape);

// `rect` given the frame's shape: same centre and area where that fits, else as large as fits,
// moved inside the picture. A rectangle that already has the shape is returned as it is.
MotionRect shapedRect(MotionRect rect, QSize picture, double frameShape);

// A motion of the preset for a picture of `picture` pixels; none for MotionPreset::None.
// GentleRandom draws from the program-wide generator (transitions/random.h): a small zoom in or
// out with a small pan, never leaving the picture.
std::optional<PictureMotion> presetMotion(MotionPreset preset, QSize picture,
                                          double frameShape = defaultFrameShape);

// 0 to 1 eased in and out: slow at both ends, without a jolt where it starts or stops.
double easeInOut(double t);

// Where the frame lies in the picture (picture pixels) at `t` (0 to 1 of the motion's time),
// both rectangles shaped to the frame first.
QRectF motionRectAt(const PictureMotion& motion, double t, QSize picture, double frameShape);

// The smallest part of the picture the motion shows, as a share of the picture's width (for the
// resolution the picture must be decoded at).
double smallestMotionWidth(const PictureMotion& motion, QSize picture, double frameShape);

// "x,y,w,h" with up to six decimals, trailing zeros left out ("0.25,0,0.5,0.5").
QString motionRectText(MotionRect rect);
// Reads "x,y,w,h"; none when it is not four numbers.
std::optional<MotionRect> parseMotionRect(const QString& text);
// "zoom 0,0,1,1 -> 0.25,0.25,0.5,0.5", for listings.
QString motionDescription(const PictureMotion& motion);

} // namespace lumetta
