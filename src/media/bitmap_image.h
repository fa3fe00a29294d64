#pragma once

#include <QImage>

#include "transitions/bitmap.h"

namespace lumetta {

// The transition engine's bitmaps and Qt's RGB32 images share one memory layout (blue, green,
// red, fourth byte); these copy between them row by row.
transitions::Bitmap bitmapFromImage(const QImage& image);

// The fourth byte is made opaque, as Qt expects of RGB32 pixels.
QImage imageFromBitmap(const transitions::Bitmap& bitmap);

} // namespace lumetta
