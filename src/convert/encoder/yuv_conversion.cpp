#include "convert/encoder/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace lumetta::encoder {

namespace {

inline std::uint8_t luma(int r, int g, int b)
{
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

} // namespace

void convertBgrxToYuv420(const QImage& image, AVFrame& frame)
{
    const int width = frame.width;
    const int height = frame.height;
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* row0 = image.constScanLine(y);
        const std::uint8_t* row1 = image.constScanLine(y + 1 < height ? y + 1 : y);
        std::uint8_t* luma0 = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        std::uint8_t* luma1 = y + 1 < height ? luma0 + frame.linesize[0] : luma0;
        std::uint8_t* cb = frame.data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[1];
        std::uint8_t* cr = frame.data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[2];
        for (int x = 0; x < width; x += 2) {
            const int x1 = x + 1 < width ? x + 1 : x;
            const std::uint8_t* p00 = row0 + 4 * x;
            const std::uint8_t* p01 = row0 + 4 * x1;
            const std::uint8_t* p10 = row1 + 4 * x;
            const std::uint8_t* p11 = row1 + 4 * x1;
            // Memory order of Format_RGB32 on little-endian machines: B, G, R, X.
            luma0[x] = luma(p00[2], p00[1], p00[0]);
            luma0[x1] = luma(p01[2], p01[1], p01[0]);
            luma1[x] = luma(p10[2], p10[1], p10[0]);
            luma1[x1] = luma(p11[2], p11[1], p11[0]);
            const int r = p00[2] + p01[2] + p10[2] + p11[2];
            const int g = p00[1] + p01[1] + p10[1] + p11[1];
            const int b = p00[0] + p01[0] + p10[0] + p11[0];
            cb[x / 2] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
            cr[x / 2] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
        }
    }
}

} // namespace lumetta::encoder
