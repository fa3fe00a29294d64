/*
 * Turns a still picture into the frames of a pan-and-zoom motion. prepare decodes the file
 * straight to a copy sized by movingPictureCopySize, and the constructor adds halved copies of it.
 * render maps the motion's view at time t onto that copy and hands it to sampleView. sampleView
 * picks the level on which the view is one to two times the frame, and a LevelSampler fills each
 * output row: first the needed rows are weighed into one line, then each output pixel is taken
 * from up to four of that line's pixels. All arithmetic keeps bytes in 16-bit lanes with weights
 * that add up to 256, in SSE2 where the build has it and in plain code otherwise.
 */
#include "convert/moving_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QImage>

#include "media/picture_decoder.h"
#include "media/resampler.h"

namespace lumetta {

namespace {

using transitions::Bitmap;

// Alpha byte; halved, toBitmap and sampleRow OR it into each pixel they write.
constexpr std::uint32_t opaque = 0xff000000u;

// a + (b - a) x weight / 256 for each of the four bytes, rounded; weight 0 to 256.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    // Red and blue (bytes 0 and 2) are weighed together in one word, then alpha and green are
    // shifted down into the same places. Each lane's sum is at most 255 x 256 + 128 = 65408, so no
    // carry reaches the next lane. Example: byte 0 against byte 255 at weight 128 gives (32640 +
    // 128) >> 8 = 128.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t redBlue =
        (((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8) & 0x00ff00ffu;
    // Without a shift right, the sums for alpha and green are already 256 times their result, so
    // the mask with 0xff00ff00 puts them back in bytes 1 and 3.
    const std::uint32_t alphaGreen =
        (((a >> 8) & 0x00ff00ffu) * keep + ((b >> 8) & 0x00ff00ffu) * weight + 0x00800080u) &
        0xff00ff00u;
    return redBlue | alphaGreen;
}

// One output column's or row's source pixels: up to four from `first` on, with weights that
// add up to 256.
struct Taps
{
    // First source pixel on the level, clamped into it; weights[k] applies to first + k.
    int first = 0;
    std::uint16_t weights[4] = {};
};

// Taps for `count` output pixels covering [start, start + length) of the full copy, sampled
// from a level of `size` pixels that is `scale` times smaller: a tent as wide as an output pixel
// on the level (at least two pixels: bilinear where the level is enlarged, the pixels each
// output pixel covers where it is reduced, so that nothing between samples is lost).
bool makeTaps(std::vector<Taps>& taps, int count, double start, double length, double scale,
              int size)
{
    taps.resize(std::size_t(count));
    // step is one output pixel's width in pixels of the full copy, so step / scale is its width on
    // the level. radius clamps that into [1, 2], which keeps the tent within four pixels.
    const double step = length / count;
    const double radius = std::clamp(step / scale, 1.0, 2.0);
    for (int i = 0; i < count; ++i) {
        // The output pixel's centre in level coordinates, where pixel i is centred at i.
        const double at = (start + (i + 0.5) * step) / scale - 0.5;
        // lowest is the first pixel strictly inside the tent. It lies less than radius from at, so
        // its share is positive and total is never zero. lowest + 4 lies at least radius beyond
        // at, so four taps cover the tent. Example: radius 1 and at 2.3 give lowest 2 and shares
        // 0.7 and 0.3, that is weights 179 and 77.
        const int lowest = static_cast<int>(std::floor(at - radius)) + 1;
        double shares[4] = {};
        double total = 0.0;
        for (int k = 0; k < 4; ++k) {
            shares[k] = std::max(0.0, 1.0 - std::abs(lowest + k - at) / radius);
            total += shares[k];
        }
        // Pixels beyond the edges count as the edge pixels.
        const int first = std::clamp(lowest, 0, std::max(0, size - 1));
        Taps tap;
        tap.first = first;
        int given = 0;
        int largest = 0;
        for (int k = 0; k < 4; ++k) {
            // Positions clamped to an edge fold onto the same tap, so a pixel beyond the level
            // adds its weight to the edge pixel instead of reading outside it.
            const int index = std::clamp(lowest + k, 0, size - 1) - first;
            const int weight = static_cast<int>(std::lround(shares[k] / total * 256.0));
            if (index >= 0 && index < 4) {
                tap.weights[index] = static_cast<std::uint16_t>(tap.weights[index] + weight);
                given += weight;
                if (tap.weights[index] > tap.weights[largest])
                    largest = index;
            }
        }
        // Rounding each share on its own can leave the sum a little off 256. The difference goes
        // to the largest weight so the sum is exactly 256, which keeps the byte lanes of weighRows
        // and sampleRow within 16 bits.
        tap.weights[largest] = static_cast<std::uint16_t>(tap.weights[largest] + 256 - given);
        taps[std::size_t(i)] = tap;
    }
    // True when an output pixel spans more than one level pixel. With radius 1 only taps 0 and 1
    // carry weight, which the two-tap path of sampleRow relies on.
    return radius > 1.0;
}

// out = the rows' pixels weighted, each byte rounded; the weights add up to 256.
void weighRows(const std::uint32_t* const* rows, const std::uint16_t* weights, int rowCount,
               std::uint32_t* out, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    // Four pixels per pass: their 16 bytes are widened to 16-bit lanes in two halves, and each
    // lane accumulates weight x byte starting from 128. The shift by 8 and the saturating pack
    // bring the lanes back to bytes. With weights adding up to 256 a lane never passes 65408, so
    // wrapping 16-bit arithmetic and the signed pack both stay exact.
    for (; x + 4 <= count; x += 4) {
        __m128i low = half;
        __m128i high = half;
        for (int r = 0; r < rowCount; ++r) {
            const __m128i weight = _mm_set1_epi16(static_cast<short>(weights[r]));
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + x));
            low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), weight));
            high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), weight));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
    }
#endif
    // Remaining pixels, or all of them without SSE2, using the same rounding as mix but across
    // several rows.
    for (; x < count; ++x) {
        std::uint32_t redBlue = 0x00800080u;
        std::uint32_t alphaGreen = 0x00800080u;
        for (int r = 0; r < rowCount; ++r) {
            redBlue += (rows[r][x] & 0x00ff00ffu) * weights[r];
            alphaGreen += ((rows[r][x] >> 8) & 0x00ff00ffu) * weights[r];
        }
        out[x] = ((redBlue >> 8) & 0x00ff00ffu) | (alphaGreen & 0xff00ff00u);
    }
}

// Samples one level into an output row: the source rows weighed over the columns the view
// needs, then each output pixel from its columns.
class LevelSampler
{
public:
    LevelSampler(const Bitmap& level, QRectF view, QSize frame, double scale) : m_level(level)
    {
        std::vector<Taps> columns;
        m_wide = makeTaps(columns, frame.width(), view.x(), view.width(), scale, level.width());
        // The row taps' wide flag is not kept, since sampleRow weighs up to four rows either way.
        makeTaps(m_rows, frame.height(), view.y(), view.height(), scale, level.height());
        // Taps' first pixels never decrease from one column to the next, so the front and back
        // taps bound every column an output pixel reads.
        m_firstColumn = columns.front().first;
        const int lastColumn = columns.back().first;
        // Room for four pixels from every column's first; beyond the level, its edge repeats.
        m_mixed.assign(std::size_t(lastColumn - m_firstColumn + 4), 0);
        // m_span is how many of those columns the level really has. sampleRow fills the rest of
        // m_mixed by repeating the last one, so every four-pixel read stays inside m_mixed.
        m_span = std::min(lastColumn + 4, level.width()) - m_firstColumn;
        m_columns.resize(columns.size());
        m_weights.resize(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Column positions relative to m_firstColumn, the start of m_mixed.
            m_columns[i] = columns[i].first - m_firstColumn;
            for (int k = 0; k < 4; ++k)
                for (int lane = 0; lane < 4; ++lane)
                    m_weights[i][k * 4 + lane] = columns[i].weights[k];
        }
    }

    void sampleRow(int y, std::uint32_t* out)
    {
        const Taps& row = m_rows[std::size_t(y)];
        const std::uint32_t* rows[4];
        std::uint16_t weights[4];
        int rowCount = 0;
        // Rows with zero weight are skipped; since the weights add up to 256, at least one row
        // remains. Row indices past the bottom repeat the last row.
        for (int k = 0; k < 4; ++k) {
            if (row.weights[k] == 0)
                continue;
            rows[rowCount] =
                m_level.row(std::min(row.first + k, m_level.height() - 1)) + m_firstColumn;
            weights[rowCount++] = row.weights[k];
        }
        std::uint32_t* mixed = m_mixed.data();
        // A single remaining row has weight 256, so copying it gives the same bytes as weighing
        // it.
        if (rowCount == 1)
            std::copy(rows[0], rows[0] + m_span, mixed);
        else
            weighRows(rows, weights, rowCount, mixed, m_span);
        for (std::size_t x = std::size_t(m_span); x < m_mixed.size(); ++x)
            mixed[x] = mixed[m_span - 1];

        const int count = static_cast<int>(m_columns.size());
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(opaque));
        const auto weightsAt = [this](int column, int part) {
            return _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(m_weights[std::size_t(column)].data() + 8 * part));
        };
        // Reduced: each output pixel reads four pixels and multiplies pixels 0 and 1 by taps 0 and
        // 1 (part 0) and pixels 2 and 3 by taps 2 and 3 (part 1). It then adds the register's two
        // halves, so the low four lanes hold the pixel's sums.
        if (m_wide) {
            for (; x < count; ++x) {
                const __m128i pixels = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(mixed + m_columns[std::size_t(x)]));
                const __m128i sums = _mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), weightsAt(x, 0)),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), weightsAt(x, 1)));
                const __m128i rounded = _mm_srli_epi16(
                    _mm_add_epi16(_mm_add_epi16(sums, _mm_srli_si128(sums, 8)), half), 8);
                out[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(
                             _mm_packus_epi16(rounded, rounded))) |
                         opaque;
            }
        } else {
            // Enlarged: taps 2 and 3 are zero, so each output pixel needs only the two pixels at
            // its column. Two outputs share one register, and the 64-bit unpacks line up each
            // output's two products to be added.
            for (; x + 2 <= count; x += 2) {
                // Two output pixels, each from its two neighbours.
                const __m128i pairs = _mm_unpacklo_epi64(
                    _mm_loadl_epi64(
                        reinterpret_cast<const __m128i*>(mixed + m_columns[std::size_t(x)])),
                    _mm_loadl_epi64(
                        reinterpret_cast<const __m128i*>(mixed + m_columns[std::size_t(x) + 1])));
                const __m128i first = _mm_mullo_epi16(_mm_unpacklo_epi8(pairs, zero), weightsAt(x, 0));
                const __m128i second =
                    _mm_mullo_epi16(_mm_unpackhi_epi8(pairs, zero), weightsAt(x + 1, 0));
                const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(first, second),
                                                   _mm_unpackhi_epi64(first, second));
                const __m128i rounded = _mm_srli_epi16(_mm_add_epi16(sums, half), 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                                 _mm_or_si128(_mm_packus_epi16(rounded, rounded), alpha));
            }
        }
#endif
        // Columns left over, or all of them without SSE2; weight[k * 4] is tap k's weight, the
        // first of its four copies.
        for (; x < count; ++x) {
            const std::uint32_t* from = mixed + m_columns[std::size_t(x)];
            const std::uint16_t* weight = m_weights[std::size_t(x)].data();
            std::uint32_t redBlue = 0x00800080u;
            std::uint32_t alphaGreen = 0x00800080u;
            for (int k = 0; k < 4; ++k) {
                redBlue += (from[k] & 0x00ff00ffu) * weight[k * 4];
                alphaGreen += ((from[k] >> 8) & 0x00ff00ffu) * weight[k * 4];
            }
            out[x] = ((redBlue >> 8) & 0x00ff00ffu) | (alphaGreen & 0xff00ff00u) | opaque;
        }
    }

private:
    // Held by reference: the level must outlive the sampler, as it does within sampleView.
    const Bitmap& m_level;
    std::vector<int> m_columns;
    // Per column, each of its four weights four times (one per byte of a pixel).
    std::vector<std::array<std::uint16_t, 16>> m_weights;
    std::vector<Taps> m_rows;
    // The level's weighed rows for the current output row, from m_firstColumn on, plus padding.
    std::vector<std::uint32_t> m_mixed;
    int m_firstColumn = 0;
    int m_span = 0;
    bool m_wide = false;
};

Bitmap halved(const Bitmap& picture)
{
    // Each output pixel averages a 2 x 2 block. Odd sizes round up, and the last column or row is
    // paired with itself. Example: 5 x 3 becomes 3 x 2, whose last column takes picture column 4
    // twice.
    const int width = std::max(1, (picture.width() + 1) / 2);
    const int height = std::max(1, (picture.height() + 1) / 2);
    Bitmap half(width, height, opaque);
    const int lastX = picture.width() - 1;
    const int lastY = picture.height() - 1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* upper = picture.row(std::min(2 * y, lastY));
        const std::uint32_t* lower = picture.row(std::min(2 * y + 1, lastY));
        std::uint32_t* out = half.row(y);
        for (int x = 0; x < width; ++x) {
            const int left = std::min(2 * x, lastX);
            const int right = std::min(2 * x + 1, lastX);
            // Three halving mixes round at each step rather than once over the four pixels.
            out[x] = mix(mix(upper[left], upper[right], 128), mix(lower[left], lower[right], 128),
                         128) |
                     opaque;
        }
    }
    return half;
}

Bitmap toBitmap(const QImage& image)
{
    // RGB32 and ARGB32 hold the same 32-bit layout of alpha, red, green and blue, so either is
    // read as it is; other formats are converted first. Alpha is then forced to full.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    Bitmap bitmap(rgb.width(), rgb.height(), opaque);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        std::uint32_t* to = bitmap.row(y);
        for (int x = 0; x < rgb.width(); ++x)
            to[x] = from[x] | opaque;
    }
    return bitmap;
}

double frameShapeOf(QSize output, double pixelAspect)
{
    // Width over height of the frame as shown; !(pixelAspect > 0.0) also catches NaN. Example: 720
    // x 480 with a pixel aspect of 8/9 gives 4/3.
    return output.isEmpty() || !(pixelAspect > 0.0)
               ? defaultFrameShape
               : output.width() * pixelAspect / output.height();
}

// How many times larger than the frame the widest view of the motion is, on the copy.
double largestReduction(QSize picture, QSize copy, const PictureMotion& motion, QSize output,
                        double frameShape)
{
    double largest = 0.0;
    // Only the two ends are measured. shapedRect gives each one as a share of the picture; times
    // the copy's size that is the view in copy pixels, and over the output's size the reduction.
    for (const MotionRect& end : {motion.start, motion.end}) {
        const MotionRect rect = shapedRect(end, picture, frameShape);
        largest = std::max({largest, rect.width * copy.width() / output.width(),
                            rect.height * copy.height() / output.height()});
    }
    return largest;
}

} // namespace

QSize movingPictureCopySize(QSize picture, const PictureMotion& motion, QSize output,
                            double pixelAspect)
{
    // An empty picture or output returns the picture's size unchanged.
    if (picture.isEmpty() || output.isEmpty())
        return picture;
    const double frameShape = frameShapeOf(output, pixelAspect);
    const MotionRect start = shapedRect(motion.start, picture, frameShape);
    const MotionRect end = shapedRect(motion.end, picture, frameShape);
    // The smaller end is the closest view. scale gives it at least one copy pixel per output pixel
    // in both directions, then is capped at 1 so the copy never exceeds the picture. Example: a
    // 4000 x 3000 picture whose closest view is half of it each way, on a 720 x 480 output, gives
    // max(720 / 2000, 480 / 1500) = 0.36, that is 1440 x 1080.
    const double viewWidth = std::min(start.width, end.width) * picture.width();
    const double viewHeight = std::min(start.height, end.height) * picture.height();
    double scale = std::max(output.width() / viewWidth, output.height() / viewHeight);
    scale = std::min(scale, 1.0);
    const double pixels = double(picture.width()) * picture.height() * scale * scale;
    // Over the pixel limit, both sides shrink by the square root of the excess, which brings the
    // area down to the limit.
    if (pixels > double(maximumMovingPicturePixels))
        scale *= std::sqrt(double(maximumMovingPicturePixels) / pixels);
    // The small subtraction keeps a product that is whole but for rounding error, such as
    // 1440.0000001, from gaining a pixel.
    return QSize(std::max(1, static_cast<int>(std::ceil(picture.width() * scale - 1e-9))),
                 std::max(1, static_cast<int>(std::ceil(picture.height() * scale - 1e-9))));
}

std::vector<Bitmap> buildLevels(Bitmap picture, double largestReduction)
{
    std::vector<Bitmap> levels;
    levels.push_back(std::move(picture));
    // scale is how many times smaller than levels[0] the last level is. Halving stops once that
    // reaches largestReduction, or once a level is 1 x 1 and cannot shrink.
    for (double scale = 1.0; scale < largestReduction; scale *= 2.0) {
        const Bitmap& last = levels.back();
        if (last.width() <= 1 && last.height() <= 1)
            break;
        levels.push_back(halved(last));
    }
    return levels;
}

void sampleView(const std::vector<Bitmap>& levels, QRectF view, Bitmap& frame)
{
    // An empty frame has no first row to pass on.
    if (!frame.isEmpty())
        sampleView(levels, view, frame.row(0), QSize(frame.width(), frame.height()),
                   frame.stride());
}

void sampleView(const std::vector<Bitmap>& levels, QRectF view, std::uint32_t* pixels,
                QSize size, qsizetype stridePixels)
{
    if (levels.empty() || levels.front().isEmpty() || size.isEmpty())
        return;
    const auto row = [&](int y) { return pixels + y * stridePixels; };
    // Level-0 pixels per output pixel in the more reduced direction.
    const double reduction =
        std::max(view.width() / size.width(), view.height() / size.height());
    // The level on which the view is one to two times larger than the frame; the taps cover
    // what lies between samples.
    int level = 0;
    if (reduction > 1.0) {
        // Example: a reduction of 3 picks level 1, on which the view is 1.5 times the frame and
        // the taps are 1.5 pixels wide. When the levels run out, the last one is used.
        level = std::min(static_cast<int>(std::floor(std::log2(reduction))),
                         static_cast<int>(levels.size()) - 1);
    }
    // 2^level converts the view, given in levels[0] pixels, into the chosen level's pixels inside
    // makeTaps.
    LevelSampler sampler(levels[std::size_t(level)], view, size, std::ldexp(1.0, level));
    for (int y = 0; y < size.height(); ++y)
        sampler.sampleRow(y, row(y));
}

MovingPicture::MovingPicture(Bitmap picture, QSize pictureSize, const PictureMotion& motion,
                             QSize output, double pixelAspect)
    : m_motion(motion), m_pictureSize(pictureSize), m_output(output),
      m_frameShape(frameShapeOf(output, pixelAspect))
{
    // The copy goes in first, because buildLevels reads copySize() from levels[0] before it
    // replaces the vector.
    m_levels.push_back(std::move(picture));
    buildLevels();
}

void MovingPicture::buildLevels()
{
    const double reduction =
        largestReduction(m_pictureSize, copySize(), m_motion, m_output, m_frameShape);
    Bitmap copy = std::move(m_levels.front());
    // Qualified to reach the free function, which the member of the same name hides.
    m_levels = lumetta::buildLevels(std::move(copy), reduction);
}

QSize MovingPicture::copySize() const
{
    return m_levels.empty() ? QSize() : QSize(m_levels.front().width(), m_levels.front().height());
}

MovingPicture::Prepared MovingPicture::prepare(const QString& path, const PictureMotion& motion,
                                               QSize output, double pixelAspect)
{
    Prepared prepared;
    QSize copy;
    Result<DecodedPicture> decoded =
        decodePicture(path, [&](QSize upright) {
            copy = movingPictureCopySize(upright, motion, output, pixelAspect);
            return copy;
        });
    if (!decoded) {
        prepared.error = decoded.errorMessage();
        return prepared;
    }
    if (!decoded->damage.isEmpty())
        prepared.damage = decoded->damage;
    // When the callback was not run, the copy size is worked out from the full size.
    if (copy.isEmpty())
        copy = movingPictureCopySize(decoded->fullSize, motion, output, pixelAspect);
    // Whatever size the decoder delivered, the copy ends up exactly copy pixels, by Hermite
    // resampling when the sizes differ.
    QImage image = decoded->image.size() == copy
                       ? decoded->image
                       : resamplePicture(decoded->image, copy,
                                         ResampleFilter::Hermite);
    // Releases this reference to the decoded pixels before toBitmap makes its copy.
    decoded->image = QImage();
    prepared.picture = std::make_shared<MovingPicture>(toBitmap(image), decoded->fullSize, motion,
                                                       output, pixelAspect);
    return prepared;
}

void MovingPicture::render(double t, Bitmap& frame) const
{
    // A frame of another size is replaced at the output size, so render fills all of it.
    if (frame.width() != m_output.width() || frame.height() != m_output.height())
        frame = Bitmap(m_output.width(), m_output.height(), opaque);
    render(t, frame.row(0), frame.stride());
}

void MovingPicture::render(double t, std::uint32_t* pixels, qsizetype stridePixels) const
{
    // The view at t in picture pixels, converted below into copy pixels, the units of levels[0].
    const QRectF view = motionRectAt(m_motion, t, m_pictureSize, m_frameShape);
    const QSize copy = copySize();
    const double scaleX = double(copy.width()) / m_pictureSize.width();
    const double scaleY = double(copy.height()) / m_pictureSize.height();
    sampleView(m_levels,
               QRectF(view.x() * scaleX, view.y() * scaleY, view.width() * scaleX,
                      view.height() * scaleY),
               pixels, m_output, stridePixels);
}

QSize uprightPictureSize(const QString& path)
{
    // Decoded at the smallest size the reader offers: only the size as shown is wanted.
    const Result<DecodedPicture> decoded =
        decodePicture(path, [](QSize) { return QSize(1, 1); });
    return decoded ? decoded->fullSize : QSize();
}

void giveGentleMotion(QList<PictureEntry>& pictures, double frameShape)
{
    for (PictureEntry& picture : pictures) {
        // Pictures that already have a motion keep it; each of the others costs one decode of its
        // file to learn its size.
        if (picture.motion)
            continue;
        const QSize size = uprightPictureSize(picture.path);
        if (!size.isEmpty())
            picture.motion = presetMotion(MotionPreset::GentleRandom, size, frameShape);
    }
}

} // namespace lumetta
