/*
 * Tests the raster helpers. copyRect copies and stretches a source rectangle into a target with
 * clipping, copyWithin does so inside one bitmap, and mirrorCopy flips a strip. RegionBuilder
 * turns rectangles, polygons, right triangles and rounded rectangles into per-row spans that can
 * be intersected, xored and drawn through. Source pictures encode each pixel's own coordinates, so
 * a target pixel shows which source pixel reached it. RandomShapes checks regions against a pixel
 * grid filled by hand.
 */
#include <algorithm>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "transitions/bitmap.h"
#include "transitions/region.h"

namespace lumetta::transitions {
namespace {

// Each pixel of a source says where it came from: 0x00800000 | x << 9 | y.
Bitmap coordinatePicture(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y,
                            0x00800000u | static_cast<std::uint32_t>(x) << 9 |
                                static_cast<std::uint32_t>(y));
    }
    return bitmap;
}

int sourceX(std::uint32_t pixel)
{
    // Bits 9 to 22 hold x and the mask drops the marker bit; for example (5, 3) is stored as
    // 0x00800A03, which gives x 5 and y 3.
    return static_cast<int>((pixel >> 9) & 0x3fffu);
}

int sourceY(std::uint32_t pixel)
{
    // The low 9 bits hold y, which is enough for rows below 512.
    return static_cast<int>(pixel & 0x1ffu);
}

// Its bit 23 is clear, so it never equals a coordinate pixel, all of which have 0x00800000 set.
constexpr std::uint32_t kBackground = 0x00123456u;

TEST(CopyRect, UnscaledCopyIsClippedOnBothSides)
{
    const Bitmap source = coordinatePicture(8, 6);
    Bitmap target(8, 6, kBackground);
    // Target reaches left and up out of the bitmap; source reaches beyond the source's right.
    copyRect(target, {-2, -1, 4, 3}, source, {5, 0, 11, 4});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t pixel = target.pixel(x, y);
            const int sx = x + 7; // target x -2 reads source x 5
            const bool inside = x < 4 && y < 3 && sx < 8;
            if (inside) {
                EXPECT_EQ(sourceX(pixel), sx) << x << "," << y;
                EXPECT_EQ(sourceY(pixel), y + 1) << x << "," << y;
            } else {
                EXPECT_EQ(pixel, kBackground) << x << "," << y;
            }
        }
    }
}

TEST(CopyRect, StretchMapsEveryTargetPixelMonotonically)
{
    const Bitmap source = coordinatePicture(20, 4);
    Bitmap target(20, 4, kBackground);
    // Target x 5 covers source columns 0 and 1 and reads 1; x 14 covers 18 and 19 and reads 19.
    copyRect(target, {5, 0, 15, 4}, source, {0, 0, 20, 4}); // squeeze 20 -> 10
    for (int x = 5; x < 15; ++x)
        EXPECT_EQ(sourceX(target.pixel(x, 0)), 2 * (x - 5) + 1);
    EXPECT_EQ(target.pixel(4, 0), kBackground);
    EXPECT_EQ(target.pixel(15, 0), kBackground);

    Bitmap wide(20, 2, kBackground);
    // Magnifying by four repeats each source column four times: target 0..3 read 0 and 16..19 read
    // 4.
    copyRect(wide, {0, 0, 20, 2}, source, {0, 0, 5, 2}); // magnify 5 -> 20
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(sourceX(wide.pixel(x, 1)), x / 4);
}

TEST(CopyRect, EmptyAreasDrawNothing)
{
    const Bitmap source = coordinatePicture(4, 4);
    Bitmap target(4, 4, kBackground);
    // Three empty cases: a target of zero width, a source whose right and bottom lie before its
    // left and top, and a target wholly outside the bitmap.
    copyRect(target, {2, 0, 2, 4}, source, {0, 0, 4, 4});
    copyRect(target, {0, 0, 4, 4}, source, {3, 3, 1, 1});
    copyRect(target, {10, 10, 20, 20}, source, {0, 0, 4, 4});
    EXPECT_EQ(target, Bitmap(4, 4, kBackground));
}

TEST(CopyWithin, ReadsTheSourceAsItWasBefore)
{
    Bitmap bitmap = coordinatePicture(10, 2);
    // Each column must end with the value it held before the copy; for example x 6 gets 3, not a
    // value already written by this call.
    copyWithin(bitmap, {3, 0, 10, 2}, {0, 0, 7, 2}); // shift right by 3, overlapping
    for (int x = 3; x < 10; ++x)
        EXPECT_EQ(sourceX(bitmap.pixel(x, 1)), x - 3);
    // Column 2 lies left of the target and keeps its own value.
    EXPECT_EQ(sourceX(bitmap.pixel(2, 0)), 2);

    // Down and up by two rows, and a source reaching above the bitmap.
    Bitmap down = coordinatePicture(3, 8);
    // Shifting both down and up means that no single fixed row order could pass both checks.
    copyWithin(down, {0, 2, 3, 8}, {0, 0, 3, 6});
    for (int y = 2; y < 8; ++y)
        EXPECT_EQ(sourceY(down.pixel(1, y)), y - 2);
    EXPECT_EQ(sourceY(down.pixel(1, 1)), 1);
    Bitmap up = coordinatePicture(3, 8);
    copyWithin(up, {0, 0, 3, 6}, {0, 2, 3, 8});
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(sourceY(up.pixel(1, y)), y + 2);
    Bitmap partly = coordinatePicture(3, 8);
    // Target rows 0..3 pair with source rows -2..1. Rows 0 and 1 have their sources outside and
    // stay as they were, while rows 2 and 3 receive rows 0 and 1.
    copyWithin(partly, {0, 0, 3, 4}, {0, -2, 3, 2});
    EXPECT_EQ(sourceY(partly.pixel(0, 1)), 1); // its source lies above the bitmap: unchanged
    EXPECT_EQ(sourceY(partly.pixel(0, 2)), 0);
    EXPECT_EQ(sourceY(partly.pixel(0, 3)), 1);

    Bitmap squeezed = coordinatePicture(10, 2);
    copyWithin(squeezed, {0, 0, 5, 2}, {0, 0, 10, 2}); // whole picture squeezed into the left half
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(sourceX(squeezed.pixel(x, 0)), 2 * x + 1);
    // Column 7 lies outside the target and keeps its value.
    EXPECT_EQ(sourceX(squeezed.pixel(7, 0)), 7);
}

TEST(MirrorCopy, WidensTheTargetByOnePixelAndFlips)
{
    const Bitmap source = coordinatePicture(12, 3);
    Bitmap target(12, 3, kBackground);
    // Roll at x 4..6 showing the strip 6..8 backwards; the target spans 3..6 inclusive.
    mirrorCopy(target, {4, 0, 6, 3}, source, {6, 0, 8, 3}, Mirror::Horizontal);
    EXPECT_EQ(target.pixel(2, 0), kBackground);
    EXPECT_EQ(target.pixel(7, 0), kBackground);
    std::vector<int> columns;
    for (int x = 3; x <= 6; ++x)
        columns.push_back(sourceX(target.pixel(x, 2)));
    // Source columns 6 and 7 are reversed and stretched over four target columns: 7, 7, 6, 6.
    EXPECT_EQ(columns, (std::vector<int>{7, 7, 6, 6}));

    // The source is clipped to the picture before the stretch.
    Bitmap clipped(12, 3, kBackground);
    // Source columns 11..12 are cut to 11 because the picture is 12 wide, so target columns 0 to 2
    // all show 11.
    mirrorCopy(clipped, {0, 0, 2, 3}, source, {11, 0, 13, 3}, Mirror::Horizontal);
    for (int x = 0; x <= 2; ++x)
        EXPECT_EQ(sourceX(clipped.pixel(x, 0)), 11);

    Bitmap vertical(3, 12, kBackground);
    const Bitmap tall = coordinatePicture(3, 12);
    // The same happens for rows: target rows 4..5 widen to 3..6, row 7 appears at the top and row
    // 6 at the bottom, and row 2 stays untouched.
    mirrorCopy(vertical, {0, 4, 3, 6}, tall, {0, 6, 3, 8}, Mirror::Vertical);
    EXPECT_EQ(sourceY(vertical.pixel(1, 3)), 7);
    EXPECT_EQ(sourceY(vertical.pixel(1, 6)), 6);
    EXPECT_EQ(vertical.pixel(1, 2), kBackground);
}

TEST(Region, UnionOfRectanglesMergesAndClips)
{
    RegionBuilder builder(20, 10);
    // Clipped to columns 0..2 of rows 0 and 1.
    builder.addRect({-5, -5, 3, 2});
    builder.addRect({2, 0, 6, 1});
    builder.addRect({6, 0, 8, 1}); // touching: one span
    // Clipped to columns 15..19 of rows 8 and 9.
    builder.addRect({15, 8, 40, 40});
    builder.addRect({4, 4, 4, 9}); // empty
    const Region region = builder.build();
    EXPECT_EQ(std::vector<Span>(region.row(0).begin(), region.row(0).end()),
              (std::vector<Span>{{0, 8}}));
    EXPECT_EQ(std::vector<Span>(region.row(1).begin(), region.row(1).end()),
              (std::vector<Span>{{0, 3}}));
    EXPECT_TRUE(region.row(5).empty());
    EXPECT_EQ(std::vector<Span>(region.row(9).begin(), region.row(9).end()),
              (std::vector<Span>{{15, 20}}));
    // This counts 8 pixels in row 0, 3 in row 1 and 5 in each of rows 8 and 9, for 21 in all.
    EXPECT_EQ(region.area(), 8 + 3 + 2 * 5);
}

TEST(Region, IntersectionAndExclusiveOr)
{
    RegionBuilder first(10, 2);
    first.addRect({0, 0, 6, 2});
    RegionBuilder second(10, 2);
    second.addRect({4, 0, 10, 1});
    const Region a = first.build();
    const Region b = second.build();
    // In row 0, a covers 0..5 and b covers 4..9, so they share 4..5, the span {4, 6}; row 1 holds
    // only a.
    const Region both = Region::intersected(a, b);
    EXPECT_EQ(std::vector<Span>(both.row(0).begin(), both.row(0).end()),
              (std::vector<Span>{{4, 6}}));
    EXPECT_TRUE(both.row(1).empty());
    // Row 0 keeps 0..3 and 6..9, the parts in just one region, and row 1 keeps all of a's row.
    const Region either = Region::exclusiveOr(a, b);
    EXPECT_EQ(std::vector<Span>(either.row(0).begin(), either.row(0).end()),
              (std::vector<Span>{{0, 4}, {6, 10}}));
    EXPECT_EQ(std::vector<Span>(either.row(1).begin(), either.row(1).end()),
              (std::vector<Span>{{0, 6}}));
}

TEST(Region, PolygonUsesWindingFill)
{
    // A pentagram drawn in one stroke: winding fill includes the centre, even-odd would not.
    const Point star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    RegionBuilder builder(100, 100);
    builder.addPolygon(star);
    const Region region = builder.build();
    // (50, 50) lies in the inner pentagon, which the stroke encloses twice, (50, 5) lies in the
    // top point, and (5, 80) lies outside.
    EXPECT_TRUE(region.contains(50, 50));
    EXPECT_TRUE(region.contains(50, 5));
    EXPECT_FALSE(region.contains(5, 80));

    // A right triangle's pixels are those whose centres lie inside.
    const Point triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    RegionBuilder small(10, 10);
    small.addPolygon(triangle);
    const Region corner = small.build();
    // A pixel's centre (x + 0.5, y + 0.5) lies inside when x + y + 1 < 4. (2, 0) gives 3 and is
    // in, (3, 1) gives 5 and is out, and centres exactly on the edge are left out.
    EXPECT_EQ(corner.area(), 3 + 2 + 1); // centres strictly left of the hypotenuse
    EXPECT_TRUE(corner.contains(0, 0));
    EXPECT_TRUE(corner.contains(2, 0));
    EXPECT_FALSE(corner.contains(3, 1));
}

TEST(Region, RightTrianglesMatchTheGeneralPolygon)
{
    for (int width = 1; width <= 13; ++width) {
        for (int height = 1; height <= 11; ++height) {
            // Corners inside, above-left and below-right of the 18 by 12 bitmap also compare
            // clipping of partly and wholly outside triangles.
            for (const Point corner : {Point{2, 3}, Point{-4, -2}, Point{14, 9}}) {
                RegionBuilder fast(18, 12);
                fast.addRightTriangle(corner, width, height);
                RegionBuilder general(18, 12);
                const Point corners[] = {
                    corner, {corner.x + width, corner.y}, {corner.x, corner.y + height}};
                general.addPolygon(corners);
                const Region a = fast.build();
                const Region b = general.build();
                for (int y = 0; y < 12; ++y) {
                    ASSERT_EQ(std::vector<Span>(a.row(y).begin(), a.row(y).end()),
                              std::vector<Span>(b.row(y).begin(), b.row(y).end()))
                        << width << "x" << height << " at " << corner.x << "," << corner.y
                        << " row " << y;
                }
            }
        }
    }
}

// Rectangles that overlap, touch, nest, share edges or reach outside, and sometimes a shape
// drawn row by row, from a fixed sequence of numbers; `inside` marks their pixels.
class RandomShapes
{
public:
    static constexpr int kWidth = 23;
    static constexpr int kHeight = 17;

    Region next(bool withTriangle, std::vector<std::vector<bool>>& inside)
    {
        RegionBuilder builder(kWidth, kHeight);
        inside.assign(kHeight, std::vector<bool>(kWidth, false));
        // Between 0 and 11 rectangles per region.
        const int rectangles = draw(12);
        for (int i = 0; i < rectangles; ++i) {
            // Left and top range from 4 before the bitmap to 3 past its far edge, and a drawn
            // width or height of 0 gives an empty rectangle.
            const int left = draw(kWidth + 8) - 4;
            const int top = draw(kHeight + 8) - 4;
            const Rect rect{left, top, left + draw(kWidth), top + draw(kHeight)};
            builder.addRect(rect);
            // The reference grid is marked by clipping each rectangle here, separately from the
            // builder.
            for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, kHeight); ++y) {
                for (int x = std::max(rect.left, 0); x < std::min(rect.right, kWidth); ++x)
                    inside[y][x] = true;
            }
        }
        if (withTriangle) {
            const Point corner{draw(kWidth) - 3, draw(kHeight) - 3};
            const int legX = draw(12) + 1;
            const int legY = draw(10) + 1;
            builder.addRightTriangle(corner, legX, legY);
            // The triangle's reference pixels come from a region holding it alone, since
            // addRightTriangle is checked against addPolygon in the test above.
            RegionBuilder alone(kWidth, kHeight);
            alone.addRightTriangle(corner, legX, legY);
            const Region triangle = alone.build();
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x)
                    inside[y][x] = inside[y][x] || triangle.contains(x, y);
            }
        }
        return builder.build();
    }

private:
    int draw(int range)
    {
        // A 32-bit linear congruential step that wraps on overflow, taking bits 8 and up modulo
        // range; every caller passes a positive range.
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<int>((m_seed >> 8) % static_cast<std::uint32_t>(range));
    }

    // Kept across next calls, so each call brings new shapes, and starting at 1 gives the same
    // shapes every run.
    std::uint32_t m_seed = 1;
};

// The region holds exactly the pixels of its shapes, as sorted spans that neither overlap nor
// touch; so do the intersection and the exclusive or of two such regions.
TEST(Region, HoldsExactlyThePixelsOfItsShapes)
{
    constexpr int kWidth = RandomShapes::kWidth;
    constexpr int kHeight = RandomShapes::kHeight;
    RandomShapes shapes;
    std::vector<std::vector<bool>> inA;
    std::vector<std::vector<bool>> inB;
    for (int trial = 0; trial < 300; ++trial) {
        // Odd trials add a triangle to a, and trials 1, 4, 7 and so on add one to b.
        const Region a = shapes.next(trial % 2 == 1, inA);
        const Region b = shapes.next(trial % 3 == 1, inB);
        const Region both = Region::intersected(a, b);
        const Region either = Region::exclusiveOr(a, b);
        for (int y = 0; y < kHeight; ++y) {
            for (const Region* region : {&a, &both, &either}) {
                const std::span<const Span> row = region->row(y);
                // Right is exclusive, so right < next left rules out overlap; equality would mean
                // two touching spans left unmerged.
                for (std::size_t i = 1; i < row.size(); ++i)
                    ASSERT_LT(row[i - 1].right, row[i].left) << "trial " << trial << " row " << y;
            }
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(a.contains(x, y), inA[y][x])
                    << "trial " << trial << " at " << x << "," << y;
                ASSERT_EQ(both.contains(x, y), inA[y][x] && inB[y][x])
                    << "trial " << trial << " at " << x << "," << y;
                ASSERT_EQ(either.contains(x, y), inA[y][x] != inB[y][x])
                    << "trial " << trial << " at " << x << "," << y;
            }
        }
    }
}

TEST(Region, RoundedRectangle)
{
    RegionBuilder builder(40, 40);
    // A 20 by 20 corner ellipse rounds each corner with radius 10: (0, 0) is cut, edge midpoints
    // stay, and y 20 lies below the rectangle.
    builder.addRoundRect({0, 0, 40, 20}, 20, 20);
    const Region region = builder.build();
    EXPECT_FALSE(region.contains(0, 0));
    EXPECT_TRUE(region.contains(20, 0));
    EXPECT_TRUE(region.contains(0, 10));
    EXPECT_TRUE(region.contains(39, 10));
    EXPECT_FALSE(region.contains(39, 19));
    EXPECT_FALSE(region.contains(20, 20));
    // A corner ellipse larger than the rectangle is limited to it: a plain ellipse.
    RegionBuilder ellipse(40, 40);
    ellipse.addRoundRect({0, 0, 40, 40}, 400, 400);
    const Region round = ellipse.build();
    EXPECT_TRUE(round.contains(20, 20));
    EXPECT_FALSE(round.contains(3, 3));
    // The circle of radius 20 covers about 3.14159 * 400, roughly 1257 pixels, and 40 allows for
    // the pixels along its edge.
    EXPECT_NEAR(static_cast<double>(round.area()), 3.14159 * 400, 40);
}

TEST(Region, DrawThroughCopiesOnlyInside)
{
    const Bitmap image = coordinatePicture(6, 3);
    Bitmap screen(6, 3, kBackground);
    RegionBuilder builder(6, 3);
    builder.addRect({1, 1, 3, 2});
    // Copies image pixels at their own coordinates wherever the region covers, here row 1, columns
    // 1 and 2.
    drawThrough(screen, image, builder.build());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = y == 1 && (x == 1 || x == 2);
            EXPECT_EQ(screen.pixel(x, y), inside ? image.pixel(x, y) : kBackground);
        }
    }
}

} // namespace
} // namespace lumetta::transitions
