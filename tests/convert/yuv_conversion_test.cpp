#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "convert/encoder/yuv_conversion.h"

namespace {

struct Size
{
    int width = 0;
    int height = 0;
};

class YuvConversionTest : public testing::TestWithParam<Size>
{
};

// Every pixel against the BT.601 studio-range formulas, written out one sample at a time: the
// fast row loop, the odd last column and the odd last row must all agree with them, and the
// unused fourth byte must not matter.
TEST_P(YuvConversionTest, MatchesTheFormulasPixelByPixel)
{
    const Size size = GetParam();
    QImage image(size.width, size.height, QImage::Format_RGB32);
    std::mt19937 random(size.width * 1000 + size.height);
    for (int y = 0; y < size.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width; ++x) {
            // The extremes now and then, where an overflow would show.
            const std::uint32_t value = random();
            line[x] = (x + y) % 7 == 0 ? (value & 1 ? 0x00ffffffu : 0xff000000u) : value;
        }
    }
    lumetta::FramePtr frame = lumetta::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width;
    frame->height = size.height;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);

    lumetta::encoder::convertBgrxToYuv420(image, *frame);

    const auto channel = [&](int x, int y, int shift) {
        return static_cast<int>((image.pixel(x, y) >> shift) & 0xffu);
    };
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const int r = channel(x, y, 16);
            const int g = channel(x, y, 8);
            const int b = channel(x, y, 0);
            const int expected = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
            ASSERT_EQ(frame->data[0][y * frame->linesize[0] + x], expected)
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
                    const int x = std::min(2 * cx + dx, size.width - 1);
                    const int y = std::min(2 * cy + dy, size.height - 1);
                    r += channel(x, y, 16);
                    g += channel(x, y, 8);
                    b += channel(x, y, 0);
                }
            }
            ASSERT_EQ(frame->data[1][cy * frame->linesize[1] + cx],
                      ((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128)
                << "Cb at " << cx << "," << cy;
            ASSERT_EQ(frame->data[2][cy * frame->linesize[2] + cx],
                      ((112 * r - 94 * g - 18 * b + 512) >> 10) + 128)
                << "Cr at " << cx << "," << cy;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, YuvConversionTest,
                         testing::Values(Size{720, 480}, Size{352, 240}, Size{2, 2}, Size{1, 1},
                                         Size{37, 5}, Size{66, 1}, Size{3, 34}),
                         [](const testing::TestParamInfo<Size>& param) {
                             return std::to_string(param.param.width) + "x" +
                                    std::to_string(param.param.height);
                         });

} // namespace
