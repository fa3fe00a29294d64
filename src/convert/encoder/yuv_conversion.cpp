#include "convert/encoder/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace lumetta::encoder {

namespace {

// The matrix rows scaled by 256 (luma, 219 levels) and by 1024 for the sum of four pixels
// (chroma, 224 levels).
struct Coefficients
{
    int yr, yg, yb;
    int ur, ug, ub;
    int vr, vg, vb;
};

constexpr Coefficients bt601{66, 129, 25, -38, -74, 112, 112, -94, -18};
constexpr Coefficients bt709{47, 157, 16, -26, -86, 112, 112, -102, -10};

template <const Coefficients& k> void convert(const QImage& image, AVFrame& frame)
{
    const auto luma = [](int r, int g, int b) {
        return static_cast<std::uint8_t>(((k.yr * r + k.yg * g + k.yb * b + 128) >> 8) + 16);
    };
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
            cb[x / 2] =
                static_cast<std::uint8_t>(((k.ur * r + k.ug * g + k.ub * b + 512) >> 10) + 128);
            cr[x / 2] =
                static_cast<std::uint8_t>(((k.vr * r + k.vg * g + k.vb * b + 512) >> 10) + 128);
        }
    }
}

} // namespace

void convertBgrxToYuv420(const QImage& image, AVFrame& frame, YuvMatrix matrix)
{
    if (matrix == YuvMatrix::Bt709)
        convert<bt709>(image, frame);
    else
        convert<bt601>(image, frame);
}

} // namespace lumetta::encoder
