// Decodes arbitrary bytes as a picture, scaled for a VCD frame the way the conversion asks for
// it, and checks what comes out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QSize>

#include "fuzz_input.h"
#include "media/picture_decoder.h"

namespace {

// The picture fitted into 352 x 288, aspect kept, as a slide is.
QSize vcdTarget(QSize upright)
{
    if (upright.isEmpty())
        return QSize(352, 288);
    return upright.scaled(QSize(352, 288), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = lumetta::fuzz::writeInput(data, size, QStringLiteral("picture"));
    const auto decoded = lumetta::decodePicture(path, vcdTarget);
    if (decoded) {
        const QImage& image = decoded->image;
        if (image.isNull() || image.format() != QImage::Format_RGB32)
            std::abort();
        if (image.width() > decoded->fullSize.width() ||
            image.height() > decoded->fullSize.height())
            std::abort();
    }
    return 0;
}
