// Reads the header of arbitrary bytes as a picture file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "media/picture_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input overwrites the same scratch file, named picture, which fopen's "wb" mode
    // truncates first.
    const QString path = lumetta::fuzz::writeInput(data, size, QStringLiteral("picture"));
    const auto info = lumetta::readPictureInfo(path);
    if (info) {
        // A successful read must report a positive width, height and bit depth; a failed read is
        // allowed, and label() then goes uncalled.
        if (info->width <= 0 || info->height <= 0 || info->bitsPerPixel <= 0)
            std::abort();
        (void)info->label();
    }
    return 0;
}
