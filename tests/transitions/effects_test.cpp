#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "transitions/effects.h"
#include "transitions/random.h"
#include "transitions/region.h"

namespace lumetta::transitions {
namespace {

constexpr std::uint32_t kOutgoing = 0x00123456u;

// Each incoming pixel says where it came from: 0x00800000 | x << 9 | y (x < 16384, y < 512).
Bitmap coordinatePicture(int width, int height, int stride = 0)
{
    Bitmap bitmap(width, height, 0, stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y,
                            0x00800000u | static_cast<std::uint32_t>(x) << 9 |
                                static_cast<std::uint32_t>(y));
    }
    return bitmap;
}

bool isIncoming(std::uint32_t pixel)
{
    return pixel != kOutgoing;
}

// One frame of `style` from a plain outgoing picture to the coordinate picture.
Bitmap frame(int style, int width, int height, int progress, int step = 4)
{
    const Bitmap image = coordinatePicture(width, height);
    Bitmap screen(width, height, kOutgoing);
    effect(style).draw(screen, image, screen.rect(), step, progress);
    return screen;
}

int incomingCount(const Bitmap& screen)
{
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x)
            count += isIncoming(screen.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// Styles said to keep both pictures in place show, at every pixel, the outgoing picture or the
// incoming picture's pixel of the same position: the encoder need not look for motion in them.
TEST(EffectTable, PicturesThatStayInPlaceDoNotMove)
{
    constexpr int width = 96;
    constexpr int height = 64;
    int stillStyles = 0;
    for (int style = 1; style <= kStyleCount; ++style) {
        if (!picturesStayInPlace(style) || style == kFadeStyle)
            continue;
        ++stillStyles;
        for (const int progress : {7, 35, 50, 81, 99}) {
            const Bitmap screen = frame(style, width, height, progress);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t pixel = screen.pixel(x, y) & 0x00ffffffu;
                    const std::uint32_t inPlace = 0x00800000u | static_cast<std::uint32_t>(x) << 9 |
                                                  static_cast<std::uint32_t>(y);
                    ASSERT_TRUE(pixel == kOutgoing || pixel == inPlace)
                        << "style " << style << " progress " << progress << " at " << x << "," << y;
                }
            }
        }
    }
    EXPECT_GT(stillStyles, 60);
    EXPECT_TRUE(picturesStayInPlace(kFadeStyle));
    for (const int moving : {1, 3, 119, 128, 130})
        EXPECT_FALSE(picturesStayInPlace(moving)) << moving;
    EXPECT_FALSE(picturesStayInPlace(0));
    EXPECT_FALSE(picturesStayInPlace(kStyleCount + 1));
}

TEST(EffectTable, NamesFamiliesAndPreviewEffects)
{
    EXPECT_EQ(styleName(1), "Expand from right");
    EXPECT_EQ(styleName(18), "Expand from bottom");
    EXPECT_EQ(styleName(33), "Expand from bottom");
    EXPECT_EQ(styleName(25), "Expand in from top");
    EXPECT_EQ(styleName(34), "Expand in from top");
    EXPECT_EQ(styleName(76), "Unven shred from bottom");
    EXPECT_EQ(styleName(145), "Rectangles apear from left and disapear to right");
    EXPECT_EQ(styleName(154), "Ken Burn");
    EXPECT_EQ(styleName(0), "");
    EXPECT_EQ(styleName(155), "");

    EXPECT_EQ(styleByName("expand from bottom"), 18);
    EXPECT_EQ(styleByName("EXPAND IN FROM TOP"), 25);
    EXPECT_EQ(styleByName("n3"), 153);
    EXPECT_EQ(styleByName("no such style"), 0);

    EXPECT_EQ(styleFamily(14), EffectFamily::Unroll);
    EXPECT_EQ(styleFamily(33), EffectFamily::BuildUp);
    EXPECT_EQ(styleFamily(118), EffectFamily::Pixels);
    EXPECT_EQ(styleFamily(128), EffectFamily::Push);
    EXPECT_EQ(styleFamily(152), EffectFamily::None);
    EXPECT_EQ(styleFamily(154), EffectFamily::ZoomIn);

    EXPECT_EQ(PreviewEffectTable[0], "");
    EXPECT_EQ(PreviewEffectTable[1], "peExpandFromRight");
    EXPECT_EQ(PreviewEffectTable[64], "peBarsFrombothSides");
    EXPECT_EQ(PreviewEffectTable[118], "peCrossDissolve");
    EXPECT_EQ(PreviewEffectTable[150], "peRotationalStar");
    int withoutPreview = 0;
    for (int style = 1; style <= kStyleCount; ++style) {
        EXPECT_FALSE(styleName(style).empty()) << style;
        EXPECT_NE(effect(style).kernel, nullptr) << style;
        if (PreviewEffectTable[static_cast<std::size_t>(style)].empty())
            ++withoutPreview;
    }
    // 9, 21, 27, 43, 111, the four pivots, 151 to 154.
    EXPECT_EQ(withoutPreview, 13);
}

TEST(ProgressExtents, FollowTheLongerSide)
{
    struct Case
    {
        int width, height, step, progress, x, y, stepSize;
    };
    const Case cases[] = {
        {720, 480, 1, 25, 180, 120, 8}, {720, 480, 4, 25, 180, 120, 32},
        {720, 576, 4, 1, 7, 6, 32},     // 7.2 -> 7; 7 * 576 / 720 = 5.6 -> 6
        {480, 720, 1, 25, 120, 180, 8}, // portrait: scaled through the height
        {33, 17, 1, 50, 17, 9, 1},      // 16.5 rounds up; S 0.37 -> 0 counts as 1
        {1, 1, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const ProgressExtents extents =
            progressExtents({0, 0, c.width, c.height}, c.step, c.progress);
        EXPECT_EQ(extents.x, c.x) << c.width << "x" << c.height << " P" << c.progress;
        EXPECT_EQ(extents.y, c.y) << c.width << "x" << c.height << " P" << c.progress;
        EXPECT_EQ(extents.stepSize, c.stepSize) << c.width << "x" << c.height << " step " << c.step;
    }
    EXPECT_EQ(mulDiv(5, 1, 2), 3);
    EXPECT_EQ(mulDiv(-5, 1, 2), -3);
    EXPECT_EQ(mulDiv(2000000000, 3, 4), 1500000000);
}

TEST(Expand, StyleOneAtHalfWaySqueezesTheWholePictureIntoTheRightHalf)
{
    const Bitmap screen = frame(1, 720, 480, 50);
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 720; ++x) {
            const std::uint32_t pixel = screen.pixel(x, y);
            if (x < 360) {
                ASSERT_EQ(pixel, kOutgoing) << x << "," << y;
            } else {
                ASSERT_TRUE(isIncoming(pixel)) << x << "," << y;
                ASSERT_EQ(static_cast<int>(pixel & 0x1ffu), y);
                ASSERT_EQ(static_cast<int>((pixel >> 9) & 0x3fffu) / 2, x - 360);
            }
        }
    }
}

int sourceX(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 9) & 0x3fffu);
}

TEST(Slide, StyleThreeAtAQuarterShowsTheIncomingLeftQuarter)
{
    const Bitmap screen = frame(3, 720, 480, 25);
    for (int x = 0; x < 720; ++x) {
        if (x < 540) {
            ASSERT_EQ(screen.pixel(x, 100), kOutgoing) << x;
        } else {
            ASSERT_EQ(sourceX(screen.pixel(x, 100)), x - 540) << x;
        }
    }
}

TEST(Push, StyleOneHundredTwentyEightShiftsTheOutgoingPicture)
{
    // The outgoing picture carries its own coordinates, without the incoming marker bit.
    const Bitmap image = coordinatePicture(720, 480);
    Bitmap screen = coordinatePicture(720, 480);
    for (std::uint32_t& pixel : screen.buffer())
        pixel &= ~0x00800000u;
    effect(128).draw(screen, image, screen.rect(), 4, 25);
    for (int x = 0; x < 720; ++x) {
        const std::uint32_t pixel = screen.pixel(x, 7);
        if (x < 180) {
            ASSERT_TRUE(isIncoming(pixel) && sourceX(pixel) == 540 + x) << x;
        } else {
            ASSERT_TRUE((pixel & 0x00800000u) == 0 && sourceX(pixel) == x - 180) << x;
        }
    }
}

TEST(Unroll, FromLeftShowsTheRolledStripMirroredBesideTheFront)
{
    // W 100 at P 50: the front at 50 and a roll of W div 10; the mirrored target is widened by
    // one pixel on each side and the revealed part covers the left one.
    const Bitmap screen = frame(14, 100, 20, 50);
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(sourceX(screen.pixel(x, 3)), x) << x;
    int previous = 1000;
    for (int x = 50; x <= 60; ++x) {
        const int column = sourceX(screen.pixel(x, 3));
        EXPECT_TRUE(column >= 60 && column < 70) << x;
        EXPECT_LE(column, previous) << x;
        previous = column;
    }
    EXPECT_EQ(sourceX(screen.pixel(60, 3)), 60);
    EXPECT_EQ(screen.pixel(61, 3), kOutgoing);
}

TEST(Blinds, RegularBlindsOpenToTheirShareOfThePeriod)
{
    // 720 wide, step 1: S 8, period 90, each blind 22 pixels open at P 25.
    const Bitmap screen = frame(136, 720, 480, 25, 1);
    for (int x = 0; x < 720; ++x)
        ASSERT_EQ(isIncoming(screen.pixel(x, 200)), x % 90 < 22) << x;
}

TEST(Bars, FromTheRightFillEveryOtherRowThenTheRest)
{
    // Step 1 gives S 8 on a 720-pixel-wide picture.
    struct Case
    {
        int progress;
        int evenRowsFrom; // where rows 0-4, 10-14, ... start being incoming (720: not at all)
        int oddRowsFrom;  // the same for rows 5-9, 15-19, ...
    };
    const Case cases[] = {{25, 360, 720}, {50, 0, 720}, {75, 0, 360}};
    for (const Case& c : cases) {
        const Bitmap screen = frame(60, 720, 480, c.progress, 1);
        for (int y = 0; y < 480; ++y) {
            const int from = (y / 5) % 2 == 0 ? c.evenRowsFrom : c.oddRowsFrom;
            for (int x = 0; x < 720; ++x)
                ASSERT_EQ(isIncoming(screen.pixel(x, y)), x >= from)
                    << "P" << c.progress << " " << x << "," << y;
        }
    }
}

TEST(Fade, HalfWayBetweenBlackAndWhiteIs127EitherWay)
{
    struct Case
    {
        std::uint32_t outgoing, incoming;
        int progress;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0xab000000u, 0x00ffffffu, 50, 0xab7f7f7fu}, // the fourth byte keeps the outgoing value
        {0x00ffffffu, 0xcd000000u, 50, 0x007f7f7fu},
        {0x00c8c8c8u, 0x00000000u, 25, 0x00969696u}, // 200 fading to 0 is 150 at P 25
        {0x00102030u, 0x00f0e0d0u, 1, 0x00122131u},
    };
    for (const Case& c : cases) {
        for (const int width :
             {1, 5, 9}) { // odd widths cover the pixels after the last group of four
            Bitmap screen(width, 2, c.outgoing);
            const Bitmap image(width, 2, c.incoming);
            effect(118).draw(screen, image, screen.rect(), 4, c.progress);
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(screen.pixel(x, 1), c.expected)
                    << std::hex << c.outgoing << " width " << width;
        }
    }
}

TEST(RandomSquares, RepeatAcrossRunsAndOnlyGrow)
{
    setRandomSeed(12345);
    const Bitmap first = frame(127, 720, 576, 30, 1);
    setRandomSeed(999);
    const Bitmap again = frame(127, 720, 576, 30, 1);
    EXPECT_EQ(first, again);
    EXPECT_EQ(randomSeed(), [] {
        // The seed is set to W x H at the frame's start and then advances once per grid point.
        setRandomSeed(720u * 576u);
        for (int i = 0; i < 180 * 144; ++i)
            random(100);
        return randomSeed();
    }());

    const Bitmap next = frame(127, 720, 576, 31, 1);
    for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 720; ++x) {
            if (isIncoming(first.pixel(x, y))) {
                ASSERT_TRUE(isIncoming(next.pixel(x, y))) << x << "," << y;
            }
        }
    }
    const int at30 = incomingCount(first);
    EXPECT_GT(at30, 0);
    EXPECT_LT(at30, 720 * 576);
    EXPECT_GT(incomingCount(frame(127, 720, 576, 90, 1)), at30);
}

TEST(Shreds, DrawTwoNumbersPerStripFromTheSharedSequence)
{
    // 480 rows give 96 strips; style 65 draws one jitter (two numbers) per strip while X < W,
    // and the frame depends on nothing but the seed it starts from.
    setRandomSeed(4242);
    const Bitmap first = frame(65, 720, 480, 40);
    const std::uint32_t seedAfterFrame = randomSeed();
    setRandomSeed(4242);
    for (int i = 0; i < 2 * 96; ++i)
        random(1);
    EXPECT_EQ(seedAfterFrame, randomSeed());
    setRandomSeed(4242);
    EXPECT_EQ(frame(65, 720, 480, 40), first);
    // Every strip ends within W div 7 of the front at W - X = 432.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 720; ++x) {
            if (x < 432 - 102) {
                ASSERT_FALSE(isIncoming(first.pixel(x, y))) << x << "," << y;
            }
            if (x >= 432 + 102) {
                ASSERT_TRUE(isIncoming(first.pixel(x, y))) << x << "," << y;
            }
        }
    }
}

// The grid shreds draw the union of their shapes row by row; here every shape is added on its
// own, as the grid defines it, over the whole range of steps (large steps give grids of
// thousands of overlapping shapes, small ones a few apart).
TEST(GridShreds, EqualTheirShapesAddedOneByOne)
{
    const std::array<std::array<int, 2>, 2> sizes{{{97, 61}, {40, 113}}};
    for (const auto& [width, height] : sizes) {
        const Bitmap image = coordinatePicture(width, height);
        for (int step = 1; step <= 100; ++step) {
            for (const int progress : {1, 13, 50, 77, 99}) {
                const ProgressExtents e =
                    progressExtents(Rect{0, 0, width, height}, step, progress);
                const int h = e.stepSize > 1 ? e.stepSize / 2 : e.stepSize;
                const int ws = width / h;
                const int hs = height / h;
                RegionBuilder rectangles(width, height);
                RegionBuilder triangles(width, height);
                for (int m = 0; m <= h; ++m) {
                    for (int n = 0; n <= h; ++n) {
                        const int xs = e.x / e.stepSize;
                        const int ys = e.y / e.stepSize;
                        rectangles.addRect({m * ws - xs, n * hs - ys, m * ws + xs, n * hs + ys});
                        const int legX = e.x / h;
                        const int legY = e.y / h;
                        triangles.addRightTriangle({m * ws - legX, n * hs - legY}, 2 * legX,
                                                   2 * legY);
                    }
                }
                for (auto [style, builder] : {std::pair{142, &rectangles}, {117, &triangles}}) {
                    Bitmap expected(width, height, kOutgoing);
                    drawThrough(expected, image, builder->build());
                    ASSERT_EQ(frame(style, width, height, progress, step), expected)
                        << "style " << style << " " << width << "x" << height << " step " << step
                        << " P" << progress;
                }
            }
        }
    }
}

TEST(Pivot, FromTopLeftStartsAsAWedgeAtTheTopAndEndsWithWedgesAtLeftAndBottom)
{
    const int width = 720;
    const int height = 480;
    const Bitmap early = frame(119, width, height, 1);
    // At P 1 the picture lies almost a quarter turn away: it shows only in a thin wedge along the
    // top edge, widening to the right (tan 0.9 degrees is about 1 / 64) as far as the picture
    // reaches.
    EXPECT_TRUE(isIncoming(early.pixel(400, 0)));
    EXPECT_FALSE(isIncoming(early.pixel(400, 8)));
    EXPECT_FALSE(isIncoming(early.pixel(0, 0)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isIncoming(early.pixel(x, y))) {
                ASSERT_LE(y, (x + 1) / 64 + 1) << x << "," << y;
            }
        }
    }
    const Bitmap late = frame(119, width, height, 99);
    // At P 99 the picture is nearly in place; the outgoing one shows only along the left edge
    // (wedge widening downward) and the bottom edge (widening to the right).
    EXPECT_FALSE(isIncoming(late.pixel(0, height - 1)));
    EXPECT_FALSE(isIncoming(late.pixel(width - 1, height - 1)));
    int outgoing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isIncoming(late.pixel(x, y)))
                continue;
            ++outgoing;
            ASSERT_TRUE(x <= (y + 1) / 64 + 1 || y >= height - 1 - (x + 1) / 64 - 1)
                << x << "," << y;
        }
    }
    EXPECT_GT(outgoing, 0);
    // Where it is in place, the pixel is the incoming picture's own, slightly turned.
    const std::uint32_t middle = late.pixel(360, 240);
    EXPECT_NEAR(static_cast<int>((middle >> 9) & 0x3fffu), 360 - 4, 4);
    EXPECT_NEAR(static_cast<int>(middle & 0x1ffu), 240 + 6, 4);
}

// The pivot kernel walks only the run of pixels that land inside the picture; this is the
// per-pixel rule it must reproduce.
TEST(Pivot, MatchesThePerPixelRuleForAllFourCorners)
{
    const int width = 37;
    const int height = 23;
    const Bitmap image = coordinatePicture(width, height);
    struct Corner
    {
        int style, pivotX, pivotY;
    };
    const Corner corners[] = {
        {119, -1, -1}, {120, -1, height}, {121, width, -1}, {122, width, height}};
    for (const Corner& corner : corners) {
        for (int progress = 1; progress <= 99; ++progress) {
            const double angle = (100 - progress) * 3.14159265358979323846 / 200.0;
            const auto c = static_cast<std::int64_t>(std::sin(angle) * 65536.0);
            const auto d = static_cast<std::int64_t>(std::cos(angle) * 65536.0);
            Bitmap expected(width, height, kOutgoing);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::int64_t dx = x - corner.pivotX;
                    const std::int64_t dy = y - corner.pivotY;
                    const std::int64_t sx = corner.pivotX + ((dx * d - dy * c) >> 16);
                    const std::int64_t sy = corner.pivotY + ((dx * c + dy * d) >> 16);
                    if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                        expected.setPixel(x, y,
                                          image.pixel(static_cast<int>(sx), static_cast<int>(sy)));
                }
            }
            ASSERT_EQ(frame(corner.style, width, height, progress), expected)
                << "style " << corner.style << " P" << progress;
        }
    }
}

TEST(CircularReveals, AtTheFirstFrame)
{
    // 720 x 480 at P 1: X 7, Y 5.
    const Bitmap fromCentre = frame(84, 720, 480, 1);
    EXPECT_TRUE(isIncoming(fromCentre.pixel(360, 240)));
    EXPECT_FALSE(isIncoming(fromCentre.pixel(353, 235))); // the rounded corner
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 720; ++x) {
            if (isIncoming(fromCentre.pixel(x, y))) {
                ASSERT_TRUE(x >= 353 && x < 367 && y >= 235 && y < 245) << x << "," << y;
            }
        }
    }
    // The shrinking rounded rectangle of 85 still covers the whole picture at P 1; the corners
    // outside it open up as it shrinks.
    EXPECT_EQ(incomingCount(frame(85, 720, 480, 1)), 0);
    const Bitmap halfWay = frame(85, 720, 480, 50);
    EXPECT_TRUE(isIncoming(halfWay.pixel(0, 0)));
    EXPECT_TRUE(isIncoming(halfWay.pixel(719, 479)));
    EXPECT_FALSE(isIncoming(halfWay.pixel(360, 240)));
}

TEST(EffectTable, KenBurnIsAppearAndContractToMiddle)
{
    for (int progress = 1; progress <= 99; ++progress)
        ASSERT_EQ(frame(154, 33, 17, progress), frame(51, 33, 17, progress)) << progress;
}

TEST(EffectTable, MarkerStylesDrawNothing)
{
    for (const int style : {151, 152, 153}) {
        for (int progress = 1; progress <= 99; ++progress)
            ASSERT_EQ(frame(style, 7, 5, progress), Bitmap(7, 5, kOutgoing))
                << style << " P" << progress;
    }
}

// Every style at every progress on small and odd sizes, with guard pixels after every row of
// both bitmaps: nothing crashes and nothing outside the picture is written.
TEST(EffectTable, EveryStyleStaysInsideThePicture)
{
    constexpr std::uint32_t kGuard = 0xdeadbeefu;
    constexpr int kGuardColumns = 3;
    const std::array<std::array<int, 2>, 4> sizes{{{1, 1}, {2, 3}, {7, 5}, {33, 17}}};
    for (const auto& [width, height] : sizes) {
        Bitmap image = coordinatePicture(width, height, width + kGuardColumns);
        Bitmap outgoing(width, height, kOutgoing, width + kGuardColumns);
        for (int y = 0; y < height; ++y)
            std::fill(image.row(y) + width, image.row(y) + width + kGuardColumns, kGuard);
        for (int y = 0; y < height; ++y)
            std::fill(outgoing.row(y) + width, outgoing.row(y) + width + kGuardColumns, kGuard);
        const Bitmap imageBefore = image;
        for (int style = 1; style <= kStyleCount; ++style) {
            for (const int step : {1, 4, 100}) {
                for (int progress = 1; progress <= 99; ++progress) {
                    Bitmap screen = outgoing;
                    effect(style).draw(screen, image, screen.rect(), step, progress);
                    ASSERT_EQ(screen.buffer().size(), outgoing.buffer().size());
                    for (int y = 0; y < height; ++y) {
                        for (int x = width; x < width + kGuardColumns; ++x)
                            ASSERT_EQ(screen.row(y)[x], kGuard)
                                << "style " << style << " step " << step << " P" << progress << " "
                                << width << "x" << height;
                    }
                }
            }
        }
        EXPECT_EQ(image.buffer(), imageBefore.buffer());
    }
}

} // namespace
} // namespace lumetta::transitions
