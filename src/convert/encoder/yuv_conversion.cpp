#include "convert/encoder/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace lumetta::encoder {

namespace {

// Format_RGB32 pixels read as 32-bit words: 0xffRRGGBB whatever the byte order.
inline int red(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 16) & 0xffu);
}

inline int green(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 8) & 0xffu);
}

inline int blue(std::uint32_t pixel)
{
    return static_cast<int>(pixel & 0xffu);
}

inline std::uint8_t luma(std::uint32_t pixel)
{
    return static_cast<std::uint8_t>(
        ((66 * red(pixel) + 129 * green(pixel) + 25 * blue(pixel) + 128) >> 8) + 16);
}

// Chroma of the sums of four pixels.
inline std::uint8_t blueDifference(int r, int g, int b)
{
    return static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
}

inline std::uint8_t redDifference(int r, int g, int b)
{
    return static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
}

// The row loop is compiled twice on x86-64, for AVX2 and for the baseline, and the loader picks
// the one the processor runs: twice as fast again as the baseline's 128-bit vectors.
#if defined(__x86_64__) && defined(__GNUC__)
#define LUMETTA_WIDE_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define LUMETTA_WIDE_VECTOR_CLONES
#endif

// One chroma row from two picture rows (the same row twice at an odd height's end). The loop
// over whole 2 x 2 blocks has no edge tests and its rows cannot overlap, so the compiler turns it
// into vector code; an odd width's last column counts twice.
LUMETTA_WIDE_VECTOR_CLONES void
convertRowPair(const std::uint32_t* __restrict top, const std::uint32_t* __restrict bottom,
               int width, std::uint8_t* __restrict lumaTop, std::uint8_t* __restrict lumaBottom,
               std::uint8_t* __restrict cb, std::uint8_t* __restrict cr)
{
    const int blocks = width / 2;
    for (int i = 0; i < blocks; ++i) {
        const std::uint32_t p00 = top[2 * i];
        const std::uint32_t p01 = top[2 * i + 1];
        const std::uint32_t p10 = bottom[2 * i];
        const std::uint32_t p11 = bottom[2 * i + 1];
        lumaTop[2 * i] = luma(p00);
        lumaTop[2 * i + 1] = luma(p01);
        lumaBottom[2 * i] = luma(p10);
        lumaBottom[2 * i + 1] = luma(p11);
        const int r = red(p00) + red(p01) + red(p10) + red(p11);
        const int g = green(p00) + green(p01) + green(p10) + green(p11);
        const int b = blue(p00) + blue(p01) + blue(p10) + blue(p11);
        cb[i] = blueDifference(r, g, b);
        cr[i] = redDifference(r, g, b);
    }
    if (width % 2 != 0) {
        const int x = width - 1;
        const std::uint32_t p0 = top[x];
        const std::uint32_t p1 = bottom[x];
        lumaTop[x] = luma(p0);
        lumaBottom[x] = luma(p1);
        const int r = 2 * (red(p0) + red(p1));
        const int g = 2 * (green(p0) + green(p1));
        const int b = 2 * (blue(p0) + blue(p1));
        cb[blocks] = blueDifference(r, g, b);
        cr[blocks] = redDifference(r, g, b);
    }
}

} // namespace

void convertBgrxToYuv420(const QImage& image, AVFrame& frame)
{
    const int width = frame.width;
    const int height = frame.height;
    for (int y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        std::uint8_t* lumaTop = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        convertRowPair(
            reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
            reinterpret_cast<const std::uint32_t*>(image.constScanLine(pair ? y + 1 : y)), width,
            lumaTop, pair ? lumaTop + frame.linesize[0] : lumaTop,
            frame.data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[1],
            frame.data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[2]);
    }
}

} // namespace lumetta::encoder
