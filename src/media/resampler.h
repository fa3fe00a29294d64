#pragma once

#include <optional>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace lumetta {

// The resampling filters by their numbers on the command line and in the dialog's list. No
// filter at all (an empty std::optional where one is taken) means "no resampling": the picture
// is only cut or extended to the new size.
enum class ResampleFilter
{
    None = 0, // "rfNone": resize without interpolation (each target pixel takes one source pixel)
    Triangle = 1,   // "rfTriangle"
    Hermite = 2,    // "rfHermite", the default
    Bell = 3,       // "rfBell"
    BSpline = 4,    // "rfBSpline"
    Lanczos3 = 5,   // "rfLanczos3"
    Mitchell = 6,   // "rfMitchell"
    Nearest = 7,    // "rfNearest": box filter, an area average when shrinking
    Linear = 8,     // "rfLinear": the triangle filter
    FastLinear = 9, // "rfFastLinear": two-tap bilinear interpolation, never widened
};

inline constexpr int resampleFilterCount = 10;

// "rfNone" ... "rfFastLinear", in number order.
const QStringList& resampleFilterNames();

// The number of a filter given by name ("rfLanczos3", case ignored) or by number ("5", any
// whole number). None for anything else.
std::optional<int> parseResampleFilter(const QString& text);

// The filter numbered `number` (0..9); none for any other number.
std::optional<ResampleFilter> resampleFilterNumbered(int number);

// Resamples an RGB32 picture to `targetSize` with `filter`: a separable filter in two passes
// with precomputed integer weights. When shrinking, the kernels are widened by the scale so
// every source pixel contributes. Without a filter the picture is cut or extended (with black)
// to the new size, anchored at its top-left pixel. The result is Format_RGB32.
QImage resamplePicture(const QImage& source, QSize targetSize,
                       std::optional<ResampleFilter> filter);

} // namespace lumetta
