/*
 * Converts between Qt images and the transition engine's bitmaps by copying 32-bit pixels row by
 * row, converting the image to RGB32 first when it is in another format.
 */
#include "media/bitmap_image.h"

#include <cstdint>
#include <cstring>

namespace lumetta {

transitions::Bitmap bitmapFromImage(const QImage& image)
{
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    transitions::Bitmap bitmap(rgb.width(), rgb.height());
    // Rows are copied one at a time because a QImage row may carry padding after its width times
    // four pixel bytes.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(bitmap.row(y), rgb.constScanLine(y),
                    static_cast<std::size_t>(rgb.width()) * sizeof(std::uint32_t));
    return bitmap;
}

QImage imageFromBitmap(const transitions::Bitmap& bitmap)
{
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint32_t* from = bitmap.row(y);
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
    return image;
}

} // namespace lumetta
