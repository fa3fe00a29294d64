/*
 * Checks the RGB32-to-YUV 4:2:0 conversion sample by sample: each case fills an image of its size
 * with seeded random pixels, converts it into a newly allocated YUV420P frame with the chosen
 * matrix, and compares every luma and chroma sample with floating-point studio-range formulas,
 * allowing one level. Chroma is expected to be the average of its 2x2 block, with the last row or
 * column repeated when a size is odd.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "convert/encoder/yuv_conversion.h"

namespace {

using lumetta::encoder::YuvMatrix;

struct Size
{
    int width = 0;
    int height = 0;
};

struct Case
{
    Size size;
    // A case that names no matrix is tested with BT.601.
    YuvMatrix matrix = YuvMatrix::Bt601;
};

// The studio-range conversion from the standards' definitions, in floating point: luma from
// Kr and Kb on 219 levels above 16, colour differences on 224 levels around 128.
struct Expected
{
    // Set at the top of the test: 0.2126 and 0.0722 for BT.709, 0.299 and 0.114 for BT.601.
    double kr = 0.0;
    double kb = 0.0;

    double unscaledLuma(double r, double g, double b) const
    {
        return kr * r + (1.0 - kr - kb) * g + kb * b;
    }
    double luma(double r, double g, double b) const
    {
        // The coefficients sum to one, so white (255, 255, 255) gives 16 + 219 = 235 and black
        // gives 16.
        return 16.0 + 219.0 * unscaledLuma(r, g, b) / 255.0;
    }
    double blueDifference(double r, double g, double b) const
    {
        // Pure blue (0, 0, 255) gives b minus luma = 255(1 - kb), halved over (1 - kb) is 127.5,
        // scaled by 224/255 is 112, so Cb = 240.
        return 128.0 + 224.0 * (b - unscaledLuma(r, g, b)) / (2.0 * (1.0 - kb)) / 255.0;
    }
    double redDifference(double r, double g, double b) const
    {
        return 128.0 + 224.0 * (r - unscaledLuma(r, g, b)) / (2.0 * (1.0 - kr)) / 255.0;
    }
};

class YuvConversionTest : public testing::TestWithParam<Case>
{
};

// Every sample against the standard's formulas, within the one level the integer arithmetic
// may round away: the fast row loop, the odd last column and the odd last row must all agree,
// the matrix must be the one asked for, and the unused fourth byte must not matter.
TEST_P(YuvConversionTest, MatchesTheFormulasSampleBySample)
{
    const Size size = GetParam().size;
    const YuvMatrix matrix = GetParam().matrix;
    const Expected expected =
        matrix == YuvMatrix::Bt709 ? Expected{0.2126, 0.0722} : Expected{0.299, 0.114};
    QImage image(size.width, size.height, QImage::Format_RGB32);
    // Seeded from the size, so every run draws the same pixels, and the two 37x5 cases differ only
    // in the matrix.
    std::mt19937 random(size.width * 1000 + size.height);
    for (int y = 0; y < size.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width; ++x) {
            // The extremes now and then, where an overflow would show.
            const std::uint32_t value = random();
            // White with a zero top byte and black with a 0xff top byte, so the ignored fourth
            // byte takes both extremes.
            line[x] = (x + y) % 7 == 0 ? (value & 1 ? 0x00ffffffu : 0xff000000u) : value;
        }
    }
    lumetta::FramePtr frame = lumetta::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width;
    frame->height = size.height;
    // Rows may be padded beyond the width, which is why the checks below index by linesize rather
    // than width.
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);

    lumetta::encoder::convertBgrxToYuv420(image, *frame, matrix);

    // Shift 16 gives red, 8 green and 0 blue of the pixel value.
    const auto channel = [&](int x, int y, int shift) {
        return static_cast<int>((image.pixel(x, y) >> shift) & 0xffu);
    };
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            ASSERT_NEAR(frame->data[0][y * frame->linesize[0] + x],
                        expected.luma(channel(x, y, 16), channel(x, y, 8), channel(x, y, 0)), 1.0)
                << "luma at " << x << "," << y;
        }
    }
    for (int cy = 0; cy < (size.height + 1) / 2; ++cy) {
        for (int cx = 0; cx < (size.width + 1) / 2; ++cx) {
            int r = 0;
            int g = 0;
            int b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // Clamping repeats the edge: for width 37, chroma column 18 averages column 36
                    // twice.
                    const int x = std::min(2 * cx + dx, size.width - 1);
                    const int y = std::min(2 * cy + dy, size.height - 1);
                    r += channel(x, y, 16);
                    g += channel(x, y, 8);
                    b += channel(x, y, 0);
                }
            }
            ASSERT_NEAR(frame->data[1][cy * frame->linesize[1] + cx],
                        expected.blueDifference(r / 4.0, g / 4.0, b / 4.0), 1.0)
                << "Cb at " << cx << "," << cy;
            ASSERT_NEAR(frame->data[2][cy * frame->linesize[2] + cx],
                        expected.redDifference(r / 4.0, g / 4.0, b / 4.0), 1.0)
                << "Cr at " << cx << "," << cy;
        }
    }
}

// Each case is named by its size and matrix, for example 37x5_bt709.
INSTANTIATE_TEST_SUITE_P(Sizes, YuvConversionTest,
                         testing::Values(Case{{720, 480}}, Case{{352, 240}}, Case{{2, 2}},
                                         Case{{1, 1}}, Case{{37, 5}}, Case{{66, 1}}, Case{{3, 34}},
                                         Case{{1920, 1080}, YuvMatrix::Bt709},
                                         Case{{37, 5}, YuvMatrix::Bt709}),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::to_string(param.param.size.width) + "x" +
                                    std::to_string(param.param.size.height) +
                                    (param.param.matrix == YuvMatrix::Bt709 ? "_bt709" : "_bt601");
                         });

} // namespace
