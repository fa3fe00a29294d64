/*
 * Resizes RGB32 pictures with a separable filter. For each axis, axisWeights turns the chosen
 * filter into a table of fixed-point taps: a first source index, a tap count and weights for each
 * target index. resamplePicture then applies the horizontal table to each needed source row,
 * writing into an intermediate buffer, and applies the vertical table down that buffer into the
 * result. Both passes sum in 32-bit integers scaled by weightOne and round back to 8 bits per
 * channel. Without a filter the picture is only copied onto a black frame of the new size.
 */
#include "media/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QPainter>

namespace lumetta {

namespace {

constexpr double pi = 3.14159265358979323846;
// Weights are fixed-point with 14 fractional bits, so one tap at full weight is 16384; 255 times
// that is about 4.2 million, which leaves room in 32 bits for a sum of taps.
constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;

// Normalised sinc, sin(πx)/(πx); x = 0 is handled on its own because the quotient would be 0/0
// there, while its limit is 1.
double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= pi;
    return std::sin(x) / x;
}

// A filter shape: weight takes the distance from the sample centre in source pixels at scale 1,
// and support is the distance beyond which it gives 0, which fixes how many taps filterWeights
// reserves.
struct Kernel
{
    double support = 1.0;
    double (*weight)(double) = nullptr;
};

// Half-open, so a target centre exactly between two source pixels takes only the right-hand one,
// not both at full weight.
double boxWeight(double t)
{
    return (t > -0.5 && t <= 0.5) ? 1.0 : 0.0;
}

double triangleWeight(double t)
{
    t = std::abs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

// The cubic 2t³ − 3t² + 1 falls from 1 to 0 over one pixel with zero slope at both ends: smoother
// than the triangle, with the same two neighbours.
double hermiteWeight(double t)
{
    t = std::abs(t);
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

// Quadratic spline over three pixels: 0.75 at t = 0 and 0.125 at t = 1, so neighbours contribute
// even at a sample and the picture softens.
double bellWeight(double t)
{
    t = std::abs(t);
    if (t < 0.5)
        return 0.75 - t * t;
    if (t < 1.5) {
        t -= 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

// Cubic spline over four pixels: 2/3 at t = 0 and 1/6 at t = 1; it is never negative, so it blurs
// but cannot overshoot.
double bSplineWeight(double t)
{
    t = std::abs(t);
    if (t < 1.0)
        return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2.0) {
        t = 2.0 - t;
        return t * t * t / 6.0;
    }
    return 0.0;
}

// Its negative lobes sharpen edges and can push sums outside 0..255; clampChannel catches that.
double lanczos3Weight(double t)
{
    t = std::abs(t);
    return t < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
}

// Piecewise cubic with both shape parameters at one third; it dips slightly below zero between one
// and two pixels out.
double mitchellWeight(double t)
{
    constexpr double b = 1.0 / 3.0;
    constexpr double c = 1.0 / 3.0;
    t = std::abs(t);
    const double t2 = t * t;
    if (t < 1.0)
        return ((12.0 - 9.0 * b - 6.0 * c) * t * t2 + (-18.0 + 12.0 * b + 6.0 * c) * t2 +
                (6.0 - 2.0 * b)) /
               6.0;
    if (t < 2.0)
        return ((-b - 6.0 * c) * t * t2 + (6.0 * b + 30.0 * c) * t2 + (-12.0 * b - 48.0 * c) * t +
                (8.0 * b + 24.0 * c)) /
               6.0;
    return 0.0;
}

// Whether a kernel is stretched by 1/scale when the target is smaller, so that it averages every
// source pixel it covers, or keeps its unscaled width.
enum class Footprint
{
    WidenWhenShrinking,
    Fixed,
};

// For one axis: which source pixels each target pixel takes, and with which weights.
struct AxisWeights
{
    std::vector<int> first;            // first source index per target index
    std::vector<int> count;            // taps per target index
    std::vector<std::int32_t> weights; // maxTaps per target index, weightOne in total
    // Stride of weights: each target index owns this many slots, and only its first count entries
    // are used.
    int maxTaps = 0;
};

// One tap per target pixel, the source pixel under its centre: (2i + 1) · source / (2 · target),
// computed in 64 bits. Shrinking 4 to 2 gives sources 1 and 3; enlarging 2 to 4 gives 0, 0, 1, 1.
AxisWeights pointWeights(int sourceLength, int targetLength)
{
    AxisWeights axis;
    axis.maxTaps = 1;
    axis.first.resize(targetLength);
    axis.count.assign(targetLength, 1);
    axis.weights.assign(targetLength, weightOne);
    for (int i = 0; i < targetLength; ++i) {
        const auto index = static_cast<int>((std::int64_t(i) * 2 + 1) * sourceLength /
                                            (std::int64_t(targetLength) * 2));
        axis.first[i] = std::clamp(index, 0, sourceLength - 1);
    }
    return axis;
}

AxisWeights filterWeights(int sourceLength, int targetLength, Kernel kernel, Footprint footprint)
{
    const double scale = double(targetLength) / sourceLength;
    // Shrinking 100 to 50 gives scale 0.5 and widen 2, so a triangle with support 1 reaches two
    // source pixels each way; enlarging leaves widen at 1.
    const double widen =
        (footprint == Footprint::WidenWhenShrinking && scale < 1.0) ? 1.0 / scale : 1.0;
    const double support = kernel.support * widen;
    AxisWeights axis;
    // Enough slots for every integer within ±support of a centre: support 2 gives ceil(4) + 1 = 5.
    axis.maxTaps = std::max(1, static_cast<int>(std::ceil(support * 2.0)) + 1);
    axis.first.resize(targetLength);
    axis.count.resize(targetLength);
    axis.weights.assign(std::size_t(targetLength) * axis.maxTaps, 0);
    std::vector<double> raw(axis.maxTaps);
    for (int i = 0; i < targetLength; ++i) {
        // Maps the target pixel's centre into source coordinates, both measured from pixel
        // centres; for 100 to 50, target 0 lands at 0.5.
        const double centre = (i + 0.5) / scale - 0.5;
        int left = static_cast<int>(std::ceil(centre - support));
        int right = static_cast<int>(std::floor(centre + support));
        if (right - left + 1 > axis.maxTaps)
            right = left + axis.maxTaps - 1;
        // Taps beyond the edges are folded onto the edge pixel.
        double total = 0.0;
        int taps = 0;
        // Clamped bounds of the slots actually filled, so raw[index − firstIndex] stays within
        // 0..taps − 1 even when left or right lies outside the picture.
        const int firstIndex = std::clamp(left, 0, sourceLength - 1);
        const int lastIndex = std::clamp(right, 0, sourceLength - 1);
        std::fill(raw.begin(), raw.end(), 0.0);
        for (int j = left; j <= right; ++j) {
            // Dividing by widen stretches the kernel in source units; the later division by total
            // restores a sum of 1, so no height correction is needed.
            const double w = kernel.weight((j - centre) / widen);
            const int index = std::clamp(j, 0, sourceLength - 1);
            raw[index - firstIndex] += w;
            total += w;
        }
        taps = lastIndex - firstIndex + 1;
        if (total == 0.0) {
            // A kernel that misses every pixel (a box between samples): take the nearest.
            const int nearest =
                std::clamp(static_cast<int>(std::lround(centre)), 0, sourceLength - 1);
            axis.first[i] = nearest;
            axis.count[i] = 1;
            axis.weights[std::size_t(i) * axis.maxTaps] = weightOne;
            continue;
        }
        // Integer weights that sum to exactly weightOne; the rounding rest goes to the largest.
        std::int32_t* out = &axis.weights[std::size_t(i) * axis.maxTaps];
        std::int32_t sum = 0;
        int largest = 0;
        // Continuing 100 to 50 at target 0: taps −1..2 weigh 0.25, 0.75, 0.75 and 0.25. The −1
        // folds onto 0, so raw is 1.0, 0.75, 0.25 over a total of 2.0, giving 8192, 6144 and 2048.
        for (int k = 0; k < taps; ++k) {
            out[k] = static_cast<std::int32_t>(std::lround(raw[k] / total * weightOne));
            sum += out[k];
            if (out[k] > out[largest])
                largest = k;
        }
        // Giving the rounding difference to the largest tap makes each row of weights sum to
        // exactly weightOne, so a flat area stays exactly flat.
        out[largest] += weightOne - sum;
        axis.first[i] = firstIndex;
        axis.count[i] = taps;
    }
    return axis;
}

// Triangle and Linear build the same table; Nearest is the box, widened into an area average when
// shrinking.
AxisWeights axisWeights(int sourceLength, int targetLength, ResampleFilter filter)
{
    switch (filter) {
    case ResampleFilter::None:
        return pointWeights(sourceLength, targetLength);
    case ResampleFilter::Triangle:
    case ResampleFilter::Linear:
        return filterWeights(sourceLength, targetLength, {1.0, triangleWeight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::Hermite:
        return filterWeights(sourceLength, targetLength, {1.0, hermiteWeight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::Bell:
        return filterWeights(sourceLength, targetLength, {1.5, bellWeight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::BSpline:
        return filterWeights(sourceLength, targetLength, {2.0, bSplineWeight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::Lanczos3:
        return filterWeights(sourceLength, targetLength, {3.0, lanczos3Weight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::Mitchell:
        return filterWeights(sourceLength, targetLength, {2.0, mitchellWeight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::Nearest:
        return filterWeights(sourceLength, targetLength, {0.5, boxWeight},
                             Footprint::WidenWhenShrinking);
    case ResampleFilter::FastLinear:
        // Support stays one pixel, so only the two nearest source pixels carry weight, and when
        // shrinking the pixels between them are skipped.
        return filterWeights(sourceLength, targetLength, {1.0, triangleWeight}, Footprint::Fixed);
    }
    // Reached only for a value outside the named enumerators, which falls back to point sampling.
    return pointWeights(sourceLength, targetLength);
}

std::uint32_t clampChannel(std::int32_t accumulated)
{
    // Adding half of weightOne before the shift rounds to the nearest value; the clamp catches
    // overshoot from negative lobes.
    const std::int32_t value = (accumulated + weightOne / 2) >> weightBits;
    return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

std::uint32_t packPixel(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return 0xff000000u | (clampChannel(r) << 16) | (clampChannel(g) << 8) | clampChannel(b);
}

// Copies source unblended to the top-left of a black frame of the target size; the black shows
// wherever the frame is larger.
QImage cutOrExtend(const QImage& source, QSize targetSize)
{
    QImage result(targetSize, QImage::Format_RGB32);
    result.fill(Qt::black);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, source);
    painter.end();
    return result;
}

} // namespace

// A name's position in this list equals its filter's enumeration number, which parseResampleFilter
// relies on.
const QStringList& resampleFilterNames()
{
    static const QStringList names{QStringLiteral("rfNone"),     QStringLiteral("rfTriangle"),
                                   QStringLiteral("rfHermite"),  QStringLiteral("rfBell"),
                                   QStringLiteral("rfBSpline"),  QStringLiteral("rfLanczos3"),
                                   QStringLiteral("rfMitchell"), QStringLiteral("rfNearest"),
                                   QStringLiteral("rfLinear"),   QStringLiteral("rfFastLinear")};
    return names;
}

// Names are matched first, trimmed and with case ignored, so " rflanczos3 " gives 5. Otherwise any
// integer passes, so "12" gives 12; resampleFilterNumbered is where the range is checked.
std::optional<int> parseResampleFilter(const QString& text)
{
    const QString trimmed = text.trimmed();
    const auto& names = resampleFilterNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    }
    bool ok = false;
    const int number = trimmed.toInt(&ok);
    if (ok)
        return number;
    return std::nullopt;
}

std::optional<ResampleFilter> resampleFilterNumbered(int number)
{
    if (number < 0 || number >= resampleFilterCount)
        return std::nullopt;
    return static_cast<ResampleFilter>(number);
}

QImage resamplePicture(const QImage& sourceImage, QSize targetSize,
                       std::optional<ResampleFilter> filter)
{
    // An empty target, with either side zero or negative, gives a null image.
    if (targetSize.isEmpty())
        return {};
    // Everything below reads pixels as 32-bit 0xffRRGGBB words, so other formats are converted
    // first.
    const QImage source = sourceImage.format() == QImage::Format_RGB32
                              ? sourceImage
                              : sourceImage.convertToFormat(QImage::Format_RGB32);
    // A null source, such as one whose conversion failed, still yields a picture of the target
    // size.
    if (source.isNull())
        return cutOrExtend(source, targetSize);
    if (!filter)
        return cutOrExtend(source, targetSize);
    if (source.size() == targetSize)
        return source;

    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int targetWidth = targetSize.width();
    const int targetHeight = targetSize.height();
    // Each table is built once per axis and shared by every row or column, leaving only integer
    // multiply-adds per pixel.
    const AxisWeights horizontal = axisWeights(sourceWidth, targetWidth, *filter);
    const AxisWeights vertical = axisWeights(sourceHeight, targetHeight, *filter);

    // Pass 1: each source row that some target row needs, resampled across.
    std::vector<bool> rowNeeded(std::size_t(sourceHeight), false);
    // Only source rows inside some target row's footprint are resampled; when shrinking with None
    // or FastLinear, the rows between are skipped.
    for (int y = 0; y < targetHeight; ++y) {
        for (int k = 0; k < vertical.count[y]; ++k)
            rowNeeded[std::size_t(vertical.first[y] + k)] = true;
    }
    // Intermediate buffer of targetWidth columns by sourceHeight rows, indexed like the source;
    // unneeded rows stay zero and pass 2 never reads them.
    std::vector<std::uint32_t> across(std::size_t(targetWidth) * sourceHeight, 0);
    for (int y = 0; y < sourceHeight; ++y) {
        if (!rowNeeded[std::size_t(y)])
            continue;
        const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        std::uint32_t* out = &across[std::size_t(y) * targetWidth];
        for (int x = 0; x < targetWidth; ++x) {
            const std::int32_t* w = &horizontal.weights[std::size_t(x) * horizontal.maxTaps];
            const std::uint32_t* p = in + horizontal.first[x];
            std::int32_t r = 0;
            std::int32_t g = 0;
            std::int32_t b = 0;
            for (int k = 0; k < horizontal.count[x]; ++k) {
                const std::uint32_t pixel = p[k];
                r += w[k] * static_cast<std::int32_t>((pixel >> 16) & 0xff);
                g += w[k] * static_cast<std::int32_t>((pixel >> 8) & 0xff);
                b += w[k] * static_cast<std::int32_t>(pixel & 0xff);
            }
            // The intermediate is rounded and clamped to 8 bits per channel here, so pass 2 starts
            // from ordinary pixels.
            out[x] = packPixel(r, g, b);
        }
    }

    // Pass 2: down the columns, one target row at a time.
    QImage result(targetSize, QImage::Format_RGB32);
    // One running r, g, b sum per target column, interleaved so each row of across is read once,
    // in order.
    std::vector<std::int32_t> sums(std::size_t(targetWidth) * 3);
    for (int y = 0; y < targetHeight; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::int32_t* w = &vertical.weights[std::size_t(y) * vertical.maxTaps];
        for (int k = 0; k < vertical.count[y]; ++k) {
            const std::uint32_t* in = &across[std::size_t(vertical.first[y] + k) * targetWidth];
            const std::int32_t weight = w[k];
            std::int32_t* s = sums.data();
            for (int x = 0; x < targetWidth; ++x, s += 3) {
                const std::uint32_t pixel = in[x];
                s[0] += weight * static_cast<std::int32_t>((pixel >> 16) & 0xff);
                s[1] += weight * static_cast<std::int32_t>((pixel >> 8) & 0xff);
                s[2] += weight * static_cast<std::int32_t>(pixel & 0xff);
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
        const std::int32_t* s = sums.data();
        for (int x = 0; x < targetWidth; ++x, s += 3)
            out[x] = packPixel(s[0], s[1], s[2]);
    }
    return result;
}

} // namespace lumetta
