#pragma once

#include <span>
#include <vector>

#include "transitions/bitmap.h"

namespace lumetta::transitions {

struct Point
{
    int x = 0;
    int y = 0;
};

// A run of pixels left <= x < right on one row.
struct Span
{
    int left = 0;
    int right = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

// A clip region: a set of pixels inside the bounds (0, 0, width, height), kept as sorted,
// disjoint, non-touching spans per row. Everything outside the bounds is dropped when the
// region is built, so drawing through it never leaves the bitmap. Rows with the same spans may
// share their storage.
class Region
{
public:
    Region() = default;
    // The span storage goes back to a per-thread pool, so that drawing frame after frame does
    // not allocate and fault in fresh memory for every region.
    ~Region();
    Region(const Region&) = default;
    Region(Region&&) noexcept = default;
    Region& operator=(const Region&) = default;
    Region& operator=(Region&&) noexcept = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_spans.empty(); }
    bool contains(int x, int y) const;
    // Number of pixels in the region.
    long long area() const;

    std::span<const Span> row(int y) const;

    // Pixel-wise combinations of two regions with the same bounds.
    static Region intersected(const Region& a, const Region& b);
    static Region exclusiveOr(const Region& a, const Region& b);

private:
    friend class RegionBuilder;
    template <typename Rule> static Region combine(const Region& a, const Region& b, Rule rule);

    // The spans of one row: m_spans[begin] up to m_spans[end].
    struct RowRange
    {
        int begin = 0;
        int end = 0;
    };

    int m_width = 0;
    int m_height = 0;
    std::vector<Span> m_spans;
    std::vector<RowRange> m_rows; // one per row, or none for an empty default region
};

// Collects the union of shapes, then builds the region in one sweep from top to bottom.
// Rectangles are taken band by band: between two consecutive rectangle edges every row is
// covered by the same rectangles, so a band's spans are merged once and shared by its rows.
// The other shapes become spans on the rows they cover, and only those rows are merged on
// their own. The cost is the number of bands times the rectangles crossing them plus the rows
// the other shapes cover, never the number of shapes squared.
class RegionBuilder
{
public:
    RegionBuilder(int width, int height);
    ~RegionBuilder();
    RegionBuilder(const RegionBuilder&) = delete;
    RegionBuilder& operator=(const RegionBuilder&) = delete;

    void addRect(const Rect& rect);
    // The rectangle with its corners rounded by an ellipse ellipseWidth x ellipseHeight (each
    // limited to the rectangle's size).
    void addRoundRect(const Rect& rect, int ellipseWidth, int ellipseHeight);
    // A polygon (closed implicitly) filled by the non-zero winding rule; a pixel belongs to it
    // when its centre lies inside.
    void addPolygon(std::span<const Point> points);

    // The right triangle with its right angle at `corner` and legs `width` to the right and
    // `height` down: the same pixels as addPolygon of its three corners, without the general
    // machinery (grids add tens of thousands of them).
    void addRightTriangle(Point corner, int width, int height);

    Region build();

private:
    struct RowSpan
    {
        int y = 0;
        Span span;
    };
    void addSpan(int y, double left, double right);

    int m_width = 0;
    int m_height = 0;
    std::vector<Rect> m_rects;
    std::vector<RowSpan> m_rowSpans;
    std::vector<Rect> m_sortedRects;
    std::vector<Rect> m_active;
    std::vector<Rect> m_nextActive;
    struct Crossing
    {
        double x = 0.0;
        int winding = 0;
    };
    std::vector<Crossing> m_crossings;
};

// Draws `image` through `region` onto `screen`: inside the region the screen takes the image's
// pixels, elsewhere it keeps its own.
void drawThrough(Bitmap& screen, const Bitmap& image, const Region& region);

} // namespace lumetta::transitions
