#include "convert/moving_picture.h"

#include <algorithm>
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

constexpr std::uint32_t opaque = 0xff000000u;

// a + (b - a) x weight / 256 for each of the four bytes, rounded; weight 0 to 256.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t redBlue =
        (((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8) & 0x00ff00ffu;
    const std::uint32_t alphaGreen =
        (((a >> 8) & 0x00ff00ffu) * keep + ((b >> 8) & 0x00ff00ffu) * weight + 0x00800080u) &
        0xff00ff00u;
    return redBlue | alphaGreen;
}

std::uint32_t weight256(double fraction)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 256.0));
}

// One output column's or row's two neighbouring source pixels and the weight of the second.
struct Tap
{
    int first = 0;
    std::uint32_t weight = 0;
};

// Taps for `count` output pixels covering [start, start + length) of the full copy, sampled
// from a level of `size` pixels that is `scale` times smaller.
void makeTaps(std::vector<Tap>& taps, int count, double start, double length, double scale,
              int size)
{
    taps.resize(std::size_t(count));
    const double step = length / count;
    for (int i = 0; i < count; ++i) {
        const double at = (start + (i + 0.5) * step) / scale - 0.5;
        const double floor = std::floor(at);
        int first = static_cast<int>(floor);
        double fraction = at - floor;
        if (first < 0) {
            first = 0;
            fraction = 0.0;
        } else if (first >= size - 1) {
            first = size - 1;
            fraction = 0.0;
        }
        std::uint32_t weight = weight256(fraction);
        // A weight of 256 is the next pixel alone.
        if (weight == 256 && first + 1 < size) {
            ++first;
            weight = 0;
        }
        taps[std::size_t(i)] = Tap{first, std::min<std::uint32_t>(weight, 255)};
    }
}

// Each byte of `count` pixels: a + (b - a) x weight / 256, rounded.
void mixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
             std::uint32_t* out, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - weight));
    const __m128i take = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 4 <= count; x += 4) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), keep),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), take)),
                          half),
            8);
        const __m128i high = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), keep),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), take)),
                          half),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x)
        out[x] = mix(a[x], b[x], weight);
}

// Samples one level into an output row: the two source rows mixed over the columns the view
// needs, then each output pixel from its two columns.
class LevelSampler
{
public:
    LevelSampler(const Bitmap& level, QRectF view, QSize frame, double scale) : m_level(level)
    {
        std::vector<Tap> columns;
        makeTaps(columns, frame.width(), view.x(), view.width(), scale, level.width());
        makeTaps(m_rows, frame.height(), view.y(), view.height(), scale, level.height());
        m_firstColumn = columns.front().first;
        const int lastColumn = columns.back().first;
        // One pixel to spare after the last column, so that every output pixel reads two.
        m_mixed.assign(std::size_t(lastColumn - m_firstColumn + 2), 0);
        m_span = std::min(lastColumn + 2, level.width()) - m_firstColumn;
        m_columns.resize(columns.size());
        m_weights.resize(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            m_columns[i] = columns[i].first - m_firstColumn;
            const std::uint64_t take = columns[i].weight;
            const std::uint64_t keep = 256 - take;
            m_weights[i] = {keep | keep << 16 | keep << 32 | keep << 48,
                            take | take << 16 | take << 32 | take << 48};
        }
    }

    void sampleRow(int y, std::uint32_t* out)
    {
        const Tap row = m_rows[std::size_t(y)];
        const std::uint32_t* upper = m_level.row(row.first) + m_firstColumn;
        std::uint32_t* mixed = m_mixed.data();
        if (row.weight == 0) {
            std::copy(upper, upper + m_span, mixed);
        } else {
            const std::uint32_t* lower =
                m_level.row(std::min(row.first + 1, m_level.height() - 1)) + m_firstColumn;
            mixRows(upper, lower, row.weight, mixed, m_span);
        }
        // The pixel beyond the picture's edge repeats the edge.
        if (m_span < static_cast<int>(m_mixed.size()))
            mixed[m_span] = mixed[m_span - 1];
        const int count = static_cast<int>(m_columns.size());
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        for (; x + 2 <= count; x += 2) {
            // Two output pixels, each from its pair of neighbours.
            const __m128i pairs = _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + m_columns[std::size_t(x)])),
                _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(mixed + m_columns[std::size_t(x) + 1])));
            const __m128i weights0 = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(&m_weights[std::size_t(x)]));
            const __m128i weights1 = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(&m_weights[std::size_t(x) + 1]));
            const __m128i first = _mm_mullo_epi16(_mm_unpacklo_epi8(pairs, zero), weights0);
            const __m128i second = _mm_mullo_epi16(_mm_unpackhi_epi8(pairs, zero), weights1);
            // Low halves: the left neighbours' shares, high halves: the right neighbours'.
            const __m128i sums =
                _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
            const __m128i rounded = _mm_srli_epi16(_mm_add_epi16(sums, half), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                             _mm_or_si128(_mm_packus_epi16(rounded, rounded),
                                          _mm_set1_epi32(static_cast<int>(opaque))));
        }
#endif
        for (; x < count; ++x) {
            const int at = m_columns[std::size_t(x)];
            out[x] = mix(mixed[at], mixed[at + 1],
                         static_cast<std::uint32_t>(m_weights[std::size_t(x)].take & 0xffff)) |
                     opaque;
        }
    }

private:
    struct Weights
    {
        std::uint64_t keep = 0; // 256 - weight in each 16-bit lane
        std::uint64_t take = 0; // the weight in each 16-bit lane
    };

    const Bitmap& m_level;
    std::vector<int> m_columns;
    std::vector<Weights> m_weights;
    std::vector<Tap> m_rows;
    std::vector<std::uint32_t> m_mixed;
    int m_firstColumn = 0;
    int m_span = 0;
};

Bitmap halved(const Bitmap& picture)
{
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
            out[x] = mix(mix(upper[left], upper[right], 128), mix(lower[left], lower[right], 128),
                         128) |
                     opaque;
        }
    }
    return half;
}

Bitmap toBitmap(const QImage& image)
{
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
    return output.isEmpty() || !(pixelAspect > 0.0)
               ? defaultFrameShape
               : output.width() * pixelAspect / output.height();
}

// How many times larger than the frame the widest view of the motion is, on the copy.
double largestReduction(QSize picture, QSize copy, const PictureMotion& motion, QSize output,
                        double frameShape)
{
    double largest = 0.0;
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
    if (picture.isEmpty() || output.isEmpty())
        return picture;
    const double frameShape = frameShapeOf(output, pixelAspect);
    const MotionRect start = shapedRect(motion.start, picture, frameShape);
    const MotionRect end = shapedRect(motion.end, picture, frameShape);
    const double viewWidth = std::min(start.width, end.width) * picture.width();
    const double viewHeight = std::min(start.height, end.height) * picture.height();
    double scale = std::max(output.width() / viewWidth, output.height() / viewHeight);
    scale = std::min(scale, 1.0);
    const double pixels = double(picture.width()) * picture.height() * scale * scale;
    if (pixels > double(maximumMovingPicturePixels))
        scale *= std::sqrt(double(maximumMovingPicturePixels) / pixels);
    return QSize(std::max(1, static_cast<int>(std::ceil(picture.width() * scale - 1e-9))),
                 std::max(1, static_cast<int>(std::ceil(picture.height() * scale - 1e-9))));
}

std::vector<Bitmap> buildLevels(Bitmap picture, double largestReduction)
{
    std::vector<Bitmap> levels;
    levels.push_back(std::move(picture));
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
    const double reduction =
        std::max(view.width() / size.width(), view.height() / size.height());
    int level = 0;
    double between = 0.0; // the share of the next smaller level
    if (reduction > 1.0) {
        const double octaves = std::log2(reduction);
        level = static_cast<int>(std::floor(octaves));
        between = octaves - level;
        const int lastLevel = static_cast<int>(levels.size()) - 1;
        if (level >= lastLevel) {
            level = lastLevel;
            between = 0.0;
        }
    }
    const std::uint32_t nextWeight = weight256(between);
    LevelSampler near(levels[std::size_t(level)], view, size, std::ldexp(1.0, level));
    if (nextWeight == 0) {
        for (int y = 0; y < size.height(); ++y)
            near.sampleRow(y, row(y));
        return;
    }
    LevelSampler far(levels[std::size_t(level) + 1], view, size, std::ldexp(1.0, level + 1));
    std::vector<std::uint32_t> farRow(std::size_t(size.width()));
    for (int y = 0; y < size.height(); ++y) {
        std::uint32_t* out = row(y);
        near.sampleRow(y, out);
        far.sampleRow(y, farRow.data());
        mixRows(out, farRow.data(), nextWeight, out, size.width());
    }
}

MovingPicture::MovingPicture(Bitmap picture, QSize pictureSize, const PictureMotion& motion,
                             QSize output, double pixelAspect)
    : m_motion(motion), m_pictureSize(pictureSize), m_output(output),
      m_frameShape(frameShapeOf(output, pixelAspect))
{
    m_levels.push_back(std::move(picture));
    buildLevels();
}

void MovingPicture::buildLevels()
{
    const double reduction =
        largestReduction(m_pictureSize, copySize(), m_motion, m_output, m_frameShape);
    Bitmap copy = std::move(m_levels.front());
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
    if (copy.isEmpty())
        copy = movingPictureCopySize(decoded->fullSize, motion, output, pixelAspect);
    QImage image = decoded->image.size() == copy
                       ? decoded->image
                       : resamplePicture(decoded->image, copy,
                                         static_cast<int>(ResampleFilter::Hermite));
    decoded->image = QImage();
    prepared.picture = std::make_shared<MovingPicture>(toBitmap(image), decoded->fullSize, motion,
                                                       output, pixelAspect);
    return prepared;
}

void MovingPicture::render(double t, Bitmap& frame) const
{
    if (frame.width() != m_output.width() || frame.height() != m_output.height())
        frame = Bitmap(m_output.width(), m_output.height(), opaque);
    render(t, frame.row(0), frame.stride());
}

void MovingPicture::render(double t, std::uint32_t* pixels, qsizetype stridePixels) const
{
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
        if (picture.motion)
            continue;
        const QSize size = uprightPictureSize(picture.path);
        if (!size.isEmpty())
            picture.motion = presetMotion(MotionPreset::GentleRandom, size, frameShape);
    }
}

} // namespace lumetta
