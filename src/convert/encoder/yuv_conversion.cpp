#include "convert/encoder/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

#include "base/sanitizers.h"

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

// The matrix rows scaled by 256 (luma, 219 levels) and by 1024 for the sum of four pixels
// (chroma, 224 levels).
struct Coefficients
{
    int yr = 0;
    int yg = 0;
    int yb = 0;
    int ur = 0;
    int ug = 0;
    int ub = 0;
    int vr = 0;
    int vg = 0;
    int vb = 0;
};

constexpr Coefficients bt601{66, 129, 25, -38, -74, 112, 112, -94, -18};
constexpr Coefficients bt709{47, 157, 16, -26, -86, 112, 112, -102, -10};

inline std::uint8_t luma(const Coefficients& k, std::uint32_t pixel)
{
    return static_cast<std::uint8_t>(
        ((k.yr * red(pixel) + k.yg * green(pixel) + k.yb * blue(pixel) + 128) >> 8) + 16);
}

// Chroma of the sums of four pixels.
inline std::uint8_t blueDifference(const Coefficients& k, int r, int g, int b)
{
    return static_cast<std::uint8_t>(((k.ur * r + k.ug * g + k.ub * b + 512) >> 10) + 128);
}

inline std::uint8_t redDifference(const Coefficients& k, int r, int g, int b)
{
    return static_cast<std::uint8_t>(((k.vr * r + k.vg * g + k.vb * b + 512) >> 10) + 128);
}

// The row loop is compiled twice on x86-64, for AVX2 and for the baseline, and the loader picks
// the one the processor runs: twice as fast again as the baseline's 128-bit vectors. Not under
// ThreadSanitizer: the loader calls the compiler's chooser while it relocates the program, before
// the sanitizer's run-time is set up, and the chooser is instrumented like any other function
// (the program crashed before main()).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(LUMETTA_THREAD_SANITIZER)
#define LUMETTA_WIDE_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define LUMETTA_WIDE_VECTOR_CLONES
#endif

// One chroma row from two picture rows (the same row twice at an odd height's end). The loop
// over whole 2 x 2 blocks has no edge tests and its rows cannot overlap, so the compiler turns it
// into vector code; an odd width's last column counts twice.
LUMETTA_WIDE_VECTOR_CLONES void
convertRowPair(const Coefficients k, const std::uint32_t* __restrict top,
               const std::uint32_t* __restrict bottom, int width, std::uint8_t* __restrict lumaTop,
               std::uint8_t* __restrict lumaBottom, std::uint8_t* __restrict cb,
               std::uint8_t* __restrict cr)
{
    const int blocks = width / 2;
    for (int i = 0; i < blocks; ++i) {
        const std::uint32_t p00 = top[2 * i];
        const std::uint32_t p01 = top[2 * i + 1];
        const std::uint32_t p10 = bottom[2 * i];
        const std::uint32_t p11 = bottom[2 * i + 1];
        lumaTop[2 * i] = luma(k, p00);
        lumaTop[2 * i + 1] = luma(k, p01);
        lumaBottom[2 * i] = luma(k, p10);
        lumaBottom[2 * i + 1] = luma(k, p11);
        const int r = red(p00) + red(p01) + red(p10) + red(p11);
        const int g = green(p00) + green(p01) + green(p10) + green(p11);
        const int b = blue(p00) + blue(p01) + blue(p10) + blue(p11);
        cb[i] = blueDifference(k, r, g, b);
        cr[i] = redDifference(k, r, g, b);
    }
    if (width % 2 != 0) {
        const int x = width - 1;
        const std::uint32_t p0 = top[x];
        const std::uint32_t p1 = bottom[x];
        lumaTop[x] = luma(k, p0);
        lumaBottom[x] = luma(k, p1);
        const int r = 2 * (red(p0) + red(p1));
        const int g = 2 * (green(p0) + green(p1));
        const int b = 2 * (blue(p0) + blue(p1));
        cb[blocks] = blueDifference(k, r, g, b);
        cr[blocks] = redDifference(k, r, g, b);
    }
}

} // namespace

void convertBgrxToYuv420(const QImage& image, AVFrame& frame, YuvMatrix matrix)
{
    const Coefficients& k = matrix == YuvMatrix::Bt709 ? bt709 : bt601;
    const int width = frame.width;
    const int height = frame.height;
    for (int y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        std::uint8_t* lumaTop = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        convertRowPair(
            k, reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
            reinterpret_cast<const std::uint32_t*>(image.constScanLine(pair ? y + 1 : y)), width,
            lumaTop, pair ? lumaTop + frame.linesize[0] : lumaTop,
            frame.data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[1],
            frame.data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame.linesize[2]);
    }
}

} // namespace lumetta::encoder
