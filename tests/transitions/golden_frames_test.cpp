// Every style at a few progress values on a small generated picture, reduced to one checksum
// per frame and compared with style_frames.golden: any change to what a style draws shows as a
// changed line. After an intended change, check the frames by eye (lumetta-cli styles) and
// rewrite the file with LUMETTA_UPDATE_GOLDEN=1.

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "transitions/effects.h"
#include "transitions/random.h"
#include "test_paths.h"

namespace lumetta::transitions {
namespace {

constexpr int kWidth = 61;
constexpr int kHeight = 37;
constexpr int kStep = 4;
constexpr int kProgressValues[] = {1, 25, 50, 75, 99};

Bitmap pattern(std::uint32_t multiplier)
{
    Bitmap bitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            bitmap.setPixel(x, y,
                            (static_cast<std::uint32_t>(x * 131 + y * 7919) * multiplier) ^
                                static_cast<std::uint32_t>(y << 24));
    }
    return bitmap;
}

std::uint64_t checksum(const Bitmap& bitmap)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the pixels
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            hash ^= bitmap.pixel(x, y);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::string renderChecksums()
{
    const Bitmap outgoing = pattern(2654435761u);
    const Bitmap incoming = pattern(40503u);
    std::ostringstream text;
    for (int style = 1; style <= kStyleCount; ++style) {
        text << std::setw(3) << style;
        for (const int progress : kProgressValues) {
            setRandomSeed(0);
            Bitmap screen = outgoing;
            effect(style).draw(screen, incoming, screen.rect(), kStep, progress);
            text << ' ' << std::hex << std::setw(16) << std::setfill('0') << checksum(screen)
                 << std::dec << std::setfill(' ');
        }
        text << '\n';
    }
    return text.str();
}

TEST(GoldenFrames, EveryStyleDrawsWhatItDrewBefore)
{
    const std::string path =
        std::string(LUMETTA_SOURCE_DIR) + "/tests/transitions/style_frames.golden";
    const std::string actual = renderChecksums();
    if (std::getenv("LUMETTA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << actual;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot read " << path;
    std::stringstream expected;
    expected << file.rdbuf();
    std::istringstream expectedLines(expected.str());
    std::istringstream actualLines(actual);
    std::string expectedLine;
    std::string actualLine;
    while (std::getline(actualLines, actualLine)) {
        ASSERT_TRUE(std::getline(expectedLines, expectedLine)) << path << " ends early";
        EXPECT_EQ(actualLine, expectedLine)
            << "style " << actualLine.substr(0, 3) << " (progress 1, 25, 50, 75, 99)";
    }
    EXPECT_FALSE(std::getline(expectedLines, expectedLine)) << path << " has extra lines";
}

} // namespace
} // namespace lumetta::transitions
