#pragma once

#include <optional>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace lumetta {

// The resampling filters by the numbers the conversion options store. Numbers outside 0..9
// (the options dialog yields 10 for its empty entry and 11 for an unknown text) mean "no
// resampling": the picture is only cut or extended to the new size.
enum class ResampleFilter
{
    None = 0, // "rfNone": resize without interpolation (each target pixel takes one source pixel)
    Triangle = 1,       // "rfTriangle"
    Hermite = 2,        // "rfHermite", the default
    Bell = 3,           // "rfBell"
    BSpline = 4,        // "rfBSpline"
    Lanczos3 = 5,       // "rfLanczos3"
    Mitchell = 6,       // "rfMitchell"
    Nearest = 7,        // "rfNearest": box filter, an area average when shrinking
    Linear = 8,         // "rfLinear": the triangle filter
    FastLinear = 9,     // "rfFastLinear": two-tap bilinear interpolation, never widened
    EmptyChoice = 10,   // the options dialog's empty entry: no resampling
    UnknownChoice = 11, // a text the options dialog does not list: no resampling
};

inline constexpr int resampleFilterCount = 10;
inline constexpr int defaultResampleFilter = 2;

// "rfNone" ... "rfFastLinear", in number order.
const QStringList& resampleFilterNames();

// The number of a filter given by name ("rfLanczos3", case ignored) or by number ("5", any
// whole number). None for anything else.
std::optional<int> parseResampleFilter(const QString& text);

// Resamples an RGB32 picture to `targetSize` with filter number `filterNumber`: a separable
// filter in two passes with precomputed integer weights. When shrinking, the kernels are
// widened by the scale so every source pixel contributes. For numbers outside 0..9 the picture
// is cut or extended (with black) to the new size, anchored at its top-left pixel. The result
// is Format_RGB32.
QImage resamplePicture(const QImage& source, QSize targetSize, int filterNumber);

} // namespace lumetta
