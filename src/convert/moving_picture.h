#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QRectF>
#include <QSize>
#include <QString>

#include "project/picture_motion.h"
#include "project/project_data.h"
#include "transitions/bitmap.h"

namespace lumetta {

// A picture ready to be shown moving: a copy decoded at the resolution its closest view needs
// (no more than the picture has, within maximumMovingPicturePixels), and halved copies of that
// for views that show more of it than the frame has pixels.
class MovingPicture
{
public:
    // Decodes `path` for `motion` on an output of `output` pixels, each `pixelAspect` times as
    // wide as high on the screen. Errors name the file; `damage` is set when only part of it
    // could be decoded.
    struct Prepared
    {
        std::shared_ptr<const MovingPicture> picture; // null when the file could not be read
        std::optional<QString> error;
        std::optional<QString> damage;
    };
    static Prepared prepare(const QString& path, const PictureMotion& motion, QSize output,
                            double pixelAspect);

    // A picture already in memory (square pixels, upright); for previews and tests.
    MovingPicture(transitions::Bitmap picture, QSize pictureSize, const PictureMotion& motion,
                  QSize output, double pixelAspect);

    // Draws the frame at `t` (0 to 1 of the motion's time) into `frame`, which becomes the
    // output size. The whole frame is the picture's view: nothing is left black.
    void render(double t, transitions::Bitmap& frame) const;
    // The same into pixels of the output size, rows `stridePixels` apart.
    void render(double t, std::uint32_t* pixels, qsizetype stridePixels) const;

    // The picture's upright size as the file holds it, and that of the copy kept.
    QSize pictureSize() const { return m_pictureSize; }
    QSize copySize() const;

private:
    MovingPicture() = default;
    void buildLevels();

    PictureMotion m_motion;
    QSize m_pictureSize;
    QSize m_output;
    double m_frameShape = 4.0 / 3.0;
    std::vector<transitions::Bitmap> m_levels; // the copy, then each half of the one before
};

// The most pixels the copy of a moving picture may have (400 MB of pixels).
inline constexpr std::int64_t maximumMovingPicturePixels = std::int64_t{100} * 1000 * 1000;

// The copy's size for a motion: large enough that the closest view has at least a pixel of it
// for every output pixel, at most the picture's own size and maximumMovingPicturePixels.
QSize movingPictureCopySize(QSize picture, const PictureMotion& motion, QSize output,
                            double pixelAspect);

// Draws the part `view` of a picture (in pixels of levels[0], sub-pixel accurate) to the whole
// of `frame`: bilinear where the view is enlarged; where it is reduced, from the halved copy on
// which it is one to two times larger than the frame, each output pixel weighing all the pixels
// it covers, so that fine detail neither shimmers nor flickers while it shrinks. levels[n + 1]
// is levels[n] halved.
void sampleView(const std::vector<transitions::Bitmap>& levels, QRectF view,
                transitions::Bitmap& frame);
void sampleView(const std::vector<transitions::Bitmap>& levels, QRectF view, std::uint32_t* pixels,
                QSize size, qsizetype stridePixels);

// levels[0] and its halved copies, until one is small enough for a view `largestReduction`
// times larger than the frame.
std::vector<transitions::Bitmap> buildLevels(transitions::Bitmap picture, double largestReduction);

// The picture's size as shown (its EXIF orientation applied); empty when it cannot be read.
QSize uprightPictureSize(const QString& path);

// Gives every picture without a motion the gentle random one (MotionPreset::GentleRandom) for a
// frame of `frameShape`, in show order, from the program-wide generator. Pictures that cannot be
// read stay still.
void giveGentleMotion(QList<PictureEntry>& pictures, double frameShape);

} // namespace lumetta
