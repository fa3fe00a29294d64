#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/frame_source.h"
#include "convert/moving_picture.h"

namespace lumetta {
namespace {

// A photograph-like texture: noise blurred to a few pixels' grain, a different one per channel
// seed. Detailed enough to show any jump, smooth enough for shifts to be measured.
QImage texture(QSize size, std::uint32_t seed)
{
    std::vector<double> channels[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<double> noise(std::size_t(size.width() * size.height()));
        for (double& value : noise) {
            seed = seed * 1664525u + 1013904223u;
            value = (seed >> 8) / double(1 << 24);
        }
        // Two passes of a 7-pixel box blur in each direction.
        for (int pass = 0; pass < 4; ++pass) {
            std::vector<double> blurred(noise.size());
            const bool across = pass % 2 == 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    double sum = 0.0;
                    for (int d = -3; d <= 3; ++d) {
                        const int sx = across ? std::clamp(x + d, 0, size.width() - 1) : x;
                        const int sy = across ? y : std::clamp(y + d, 0, size.height() - 1);
                        sum += noise[std::size_t(sy * size.width() + sx)];
                    }
                    blurred[std::size_t(y * size.width() + x)] = sum / 7.0;
                }
            }
            noise = std::move(blurred);
        }
        channels[c] = std::move(noise);
    }
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const auto level = [&](int c) {
                // The blurred noise lies near 0.5; stretched to use the range.
                const double value = (channels[c][std::size_t(y * size.width() + x)] - 0.5) * 6 + 0.5;
                return std::clamp(static_cast<int>(value * 255), 0, 255);
            };
            image.setPixel(x, y, qRgb(level(0), level(1), level(2)));
        }
    }
    return image;
}

double grey(QRgb pixel)
{
    return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
}

class MovingPictureTest : public ::testing::Test
{
protected:
    QString save(const QImage& image, const char* name)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static FrameSourceSettings small(QSize output)
    {
        FrameSourceSettings settings;
        settings.outputWidth = output.width();
        settings.outputHeight = output.height();
        settings.framesPerSecond = 10;
        return settings;
    }
    static PictureEntry moving(const QString& path, int transition, int interval, int style,
                               PictureMotion motion)
    {
        PictureEntry picture;
        picture.path = path;
        picture.style = style;
        picture.transitionSeconds = transition;
        picture.intervalSeconds = interval;
        picture.motion = motion;
        return picture;
    }
    // Every frame of the show, with whether the encoder was told it is still and its rate.
    struct Delivered
    {
        QImage frame;
        bool still = false;
        std::optional<double> rate;
    };
    static std::vector<Delivered> deliverAll(FrameSource& frames)
    {
        std::vector<Delivered> delivered;
        frames.prepare();
        for (;;) {
            encoder::VideoSource source;
            frames.deliverFrame(source);
            if (!source.hasFrame())
                break;
            delivered.push_back({source.frame().copy(), source.isStill(), source.frameRate()});
        }
        return delivered;
    }

    QTemporaryDir m_dir;
};

// A zoom from the whole picture to its centre quarter ends exactly on that quarter: with the
// copy at the picture's own resolution there, the last frame is the quarter's pixels.
TEST_F(MovingPictureTest, ZoomEndsExactlyOnItsRectangle)
{
    const QImage picture = texture({320, 240}, 11);
    const QString path = save(picture, "zoom.png");
    FrameSource frames({moving(path, 0, 2, 0, {{0, 0, 1, 1}, {0.25, 0.25, 0.5, 0.5}})},
                       small({160, 120}));
    const std::vector<Delivered> delivered = deliverAll(frames);
    ASSERT_EQ(delivered.size(), 20u);
    const QImage quarter = picture.copy(80, 60, 160, 120).convertToFormat(QImage::Format_RGB32);
    const QImage last = delivered.back().frame.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            differing += (last.pixel(x, y) & 0xffffff) != (quarter.pixel(x, y) & 0xffffff);
    EXPECT_EQ(differing, 0);
    // The first frame shows the whole picture, and the hold is coded frame by frame: never
    // still, never a held frame's rate, the show as long as the still picture's.
    EXPECT_NE(delivered.front().frame, delivered.back().frame);
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_FALSE(delivered[i].still) << i;
        if (i > 0) {
            EXPECT_FALSE(delivered[i].rate.has_value()) << i;
        }
    }
    PictureEntry still = moving(path, 0, 2, 0, {});
    still.motion.reset();
    EXPECT_DOUBLE_EQ(FrameSource::timeline({still}, small({160, 120})).endSeconds,
                     FrameSource::timeline({moving(path, 0, 2, 0, {})}, small({160, 120})).endSeconds);
}

// The shift of `next` against `previous` along x, from the phase of their cross-power spectrum
// (row-averaged grey profiles, Hann window, the lowest frequencies weighted by their power).
double phaseShift(const QImage& previous, const QImage& next)
{
    const int width = previous.width();
    const auto profile = [&](const QImage& image) {
        std::vector<double> values(std::size_t(width), 0.0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                values[std::size_t(x)] += grey(image.pixel(x, y));
        double mean = 0.0;
        for (double value : values)
            mean += value / width;
        for (int x = 0; x < width; ++x)
            values[std::size_t(x)] = (values[std::size_t(x)] - mean) *
                                     (0.5 - 0.5 * std::cos(2 * std::numbers::pi * x / (width - 1)));
        return values;
    };
    const std::vector<double> a = profile(previous);
    const std::vector<double> b = profile(next);
    double weighted = 0.0;
    double weights = 0.0;
    for (int k = 1; k <= width / 8; ++k) {
        std::complex<double> fa;
        std::complex<double> fb;
        for (int x = 0; x < width; ++x) {
            const std::complex<double> turn =
                std::polar(1.0, -2 * std::numbers::pi * k * x / width);
            fa += a[std::size_t(x)] * turn;
            fb += b[std::size_t(x)] * turn;
        }
        const std::complex<double> cross = fb * std::conj(fa);
        const double frequency = 2 * std::numbers::pi * k / width;
        // Phase = -frequency x shift; weighted least squares through the origin.
        const double weight = std::abs(cross) * frequency * frequency;
        weighted += weight * (-std::arg(cross) / frequency);
        weights += weight;
    }
    return weighted / weights;
}

// A slow pan of a detailed picture moves by the intended sub-pixel amount every frame, never in
// steps of whole pixels.
TEST_F(MovingPictureTest, SlowPanMovesByTheIntendedSubPixelAmountEveryFrame)
{
    const QSize picture(1000, 240);
    const QString path = save(texture(picture, 5), "pan.png");
    // Views 320 x 240 shown on 160 x 120: 40 picture pixels are 20 frame pixels over 30 frames.
    const PictureMotion motion{{0.1, 0, 0.32, 1}, {0.14, 0, 0.32, 1}};
    FrameSource frames({moving(path, 0, 3, 0, motion)}, small({160, 120}));
    const std::vector<Delivered> delivered = deliverAll(frames);
    ASSERT_EQ(delivered.size(), 30u);
    double largestError = 0.0;
    for (std::size_t i = 1; i < delivered.size(); ++i) {
        const double intended =
            -(motionRectAt(motion, double(i) / 29, picture, 4.0 / 3.0).x() -
              motionRectAt(motion, double(i - 1) / 29, picture, 4.0 / 3.0).x()) *
            160.0 / 320.0;
        const double measured = phaseShift(delivered[i - 1].frame, delivered[i].frame);
        EXPECT_NEAR(measured, intended, 0.05) << "frame " << i;
        largestError = std::max(largestError, std::abs(measured - intended));
    }
    RecordProperty("largest_error_px", std::to_string(largestError));
}

// A zoom across a patch of fine lines, shrinking it by 1 to 1.5, does not flicker: the mean of
// the region around the patch changes by less than 1 % from frame to frame. The patch lies on a
// grey of its own mean, so where the region's edges fall does not matter, only how the lines
// are sampled.
TEST_F(MovingPictureTest, ZoomOfFineLinesDoesNotFlicker)
{
    QImage lines(240, 180, QImage::Format_RGB32);
    lines.fill(qRgb(85, 85, 85));
    for (int y = 60; y < 120; ++y)
        for (int x = 90; x < 150; ++x)
            lines.setPixel(x, y, x % 3 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString path = save(lines, "lines.png");
    // The closest view is 160 x 120 on a 160 x 120 frame: the copy is the picture itself, and
    // the sampling does all of the shrinking.
    const PictureMotion motion{{0, 0, 1, 1}, {1.0 / 6, 1.0 / 6, 2.0 / 3, 2.0 / 3}};
    FrameSource frames({moving(path, 0, 3, 0, motion)}, small({160, 120}));
    const std::vector<Delivered> delivered = deliverAll(frames);
    ASSERT_EQ(delivered.size(), 30u);
    const auto regionMean = [](const QImage& frame) {
        double sum = 0.0;
        for (int y = 25; y < 95; ++y)
            for (int x = 45; x < 115; ++x)
                sum += grey(frame.pixel(x, y));
        return sum / (70.0 * 70.0);
    };
    for (std::size_t i = 1; i < delivered.size(); ++i) {
        const double before = regionMean(delivered[i - 1].frame);
        const double after = regionMean(delivered[i].frame);
        EXPECT_LT(std::abs(after - before) / before, 0.01) << "frame " << i;
    }
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0.0;
    double mb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / a.size();
        mb += b[i] / b.size();
    }
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Through a crossfade from one moving picture to another both keep moving: the outgoing
// picture (red) and the incoming one (green) each show, frame by frame, their own view of that
// frame and not the one before.
TEST_F(MovingPictureTest, CrossfadeBlendsTheMovingFramesOfBothPictures)
{
    const QSize size(320, 240);
    QImage red = texture(size, 3);
    QImage green = texture(size, 9);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            red.setPixel(x, y, qRgb(qRed(red.pixel(x, y)), 0, 0));
            green.setPixel(x, y, qRgb(0, qGreen(green.pixel(x, y)), 0));
        }
    }
    const PictureMotion right{{0, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    const PictureMotion zoom{{0, 0, 1, 1}, {0.25, 0.25, 0.5, 0.5}};
    const FrameSourceSettings settings = small({160, 120});
    FrameSource frames({moving(save(red, "red.png"), 0, 1, 0, right),
                        moving(save(green, "green.png"), 1, 1, 118, zoom)},
                       settings);
    const std::vector<Delivered> delivered = deliverAll(frames);
    // 10 hold frames, then 10 crossfade and 10 hold frames of the second picture.
    ASSERT_EQ(delivered.size(), 30u);

    const auto view = [&](const QImage& picture, const PictureMotion& motion, double t,
                          int channel) {
        transitions::Bitmap copy(picture.width(), picture.height());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                copy.setPixel(x, y, picture.pixel(x, y));
        transitions::Bitmap frame;
        MovingPicture(std::move(copy), size, motion, {160, 120}, 1.0).render(t, frame);
        std::vector<double> values;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                values.push_back((frame.pixel(x, y) >> (16 - 8 * channel)) & 0xff);
        return values;
    };
    const auto channelOf = [](const QImage& frame, int channel) {
        std::vector<double> values;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                values.push_back(channel == 0 ? qRed(frame.pixel(x, y)) : qGreen(frame.pixel(x, y)));
        return values;
    };
    // The red picture moves over 20 frames (its hold and the crossfade), the green one over its
    // 20 frames from the crossfade's start.
    for (int i = 11; i < 19; ++i) {
        const QImage& frame = delivered[std::size_t(i)].frame;
        EXPECT_FALSE(delivered[std::size_t(i)].still) << i;
        const std::vector<double> redNow = channelOf(frame, 0);
        const std::vector<double> greenNow = channelOf(frame, 1);
        EXPECT_GT(correlation(redNow, view(red, right, i / 19.0, 0)), 0.99) << i;
        EXPECT_LT(correlation(redNow, view(red, right, (i - 1) / 19.0, 0)),
                  correlation(redNow, view(red, right, i / 19.0, 0)) - 0.001)
            << i;
        EXPECT_GT(correlation(greenNow, view(green, zoom, (i - 10) / 19.0, 1)), 0.99) << i;
        EXPECT_LT(correlation(greenNow, view(green, zoom, (i - 11) / 19.0, 1)),
                  correlation(greenNow, view(green, zoom, (i - 10) / 19.0, 1)) - 0.001)
            << i;
    }
}

} // namespace
} // namespace lumetta
