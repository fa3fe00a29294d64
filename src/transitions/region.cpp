/*
 * Represents a shape as sorted, disjoint half-open spans [left, right) for each pixel row: m_rows
 * holds one begin/end range per row into the shared m_spans array, and several rows may point at
 * the same range. RegionBuilder collects clipped rectangles and per-row spans from round
 * rectangles, polygons and right triangles; build() then sweeps the rectangles band by band and
 * merges the row spans in. combine() derives intersections and exclusive-ors by walking both
 * regions' edges, and drawThrough() copies the incoming picture into the screen along a region's
 * spans. Span and rectangle vectors are recycled through per-thread pools between frames.
 */
#include "transitions/region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace lumetta::transitions {

namespace {

// Per-thread spare vectors, reused by the regions of the next frames.
template <typename T> std::vector<std::vector<T>>& spares()
{
    // Each thread has its own pool, so no locking is needed; the pooled vectors keep their
    // capacity.
    thread_local std::vector<std::vector<T>> pool;
    return pool;
}

template <typename T> std::vector<T> takeScratch()
{
    std::vector<std::vector<T>>& pool = spares<T>();
    // An empty pool yields a vector with no capacity, which simply allocates as it grows.
    if (pool.empty())
        return {};
    std::vector<T> vector = std::move(pool.back());
    pool.pop_back();
    vector.clear();
    return vector;
}

template <typename T> void giveScratch(std::vector<T>& vector)
{
    constexpr std::size_t kKept = 12; // enough for two builders and their regions
    std::vector<std::vector<T>>& pool = spares<T>();
    // A vector that never allocated is not worth keeping, and once kKept vectors are pooled,
    // further ones are freed normally.
    if (vector.capacity() == 0 || pool.size() >= kKept)
        return;
    vector.clear();
    pool.push_back(std::move(vector));
}

// Sorts the spans of one row and merges those that overlap or touch; returns the new count.
std::size_t mergeRow(Span* first, std::size_t count)
{
    if (count == 0)
        return 0;
    Span* last = first + count;
    const auto byLeft = [](const Span& a, const Span& b) {
        return a.left < b.left;
    };
    // Counts adjacent pairs that are out of order; with none, the row is already sorted and no
    // sort runs.
    std::size_t descents = 0;
    for (const Span* span = first + 1; span != last; ++span)
        descents += span->left < (span - 1)->left ? 1 : 0;
    if (descents > 8) {
        std::sort(first, last, byLeft);
    } else if (descents > 0) {
        // Rows are mostly in order already (shapes are added left to right, with a few spans
        // of another part in between), so a short insertion sort beats a full sort.
        for (Span* span = first + 1; span != last; ++span) {
            const Span moving = *span;
            Span* hole = span;
            while (hole != first && (hole - 1)->left > moving.left) {
                *hole = *(hole - 1);
                --hole;
            }
            *hole = moving;
        }
    }
    std::size_t kept = 0;
    for (Span* span = first + 1; span != last; ++span) {
        // Touching spans merge as well as overlapping ones, for example [0,5), [5,8), [10,12)
        // become [0,8), [10,12) and the count returned is 2.
        if (span->left <= first[kept].right) {
            first[kept].right = std::max(first[kept].right, span->right);
        } else {
            first[++kept] = *span;
        }
    }
    return kept + 1;
}

// First pixel whose centre lies at or after the edge `position`.
int pixelFromEdge(double position)
{
    // The clamp keeps the cast within int range. An edge at 3.4 gives ceil(2.9) = 3, and pixel 3's
    // centre 3.5 lies after it; an edge at 3.6 gives 4.
    return static_cast<int>(std::ceil(std::clamp(position, -1e9, 1e9) - 0.5));
}

} // namespace

bool Region::contains(int x, int y) const
{
    // Rows outside the height hold nothing; x is only tested against the spans.
    if (y < 0 || y >= m_height)
        return false;
    for (const Span& span : row(y)) {
        if (x >= span.left && x < span.right)
            return true;
    }
    return false;
}

long long Region::area() const
{
    // The sum is kept in long long because width times height can exceed the int range.
    long long total = 0;
    for (int y = 0; y < m_height; ++y) {
        for (const Span& span : row(y))
            total += span.right - span.left;
    }
    return total;
}

std::span<const Span> Region::row(int y) const
{
    // A default-constructed region has no row table and so reads as empty on every row.
    if (y < 0 || y >= m_height || m_rows.empty())
        return {};
    const RowRange range = m_rows[static_cast<std::size_t>(y)];
    return std::span<const Span>(m_spans.data() + range.begin,
                                 static_cast<std::size_t>(range.end - range.begin));
}

template <typename Rule> Region Region::combine(const Region& a, const Region& b, Rule rule)
{
    // Walks both rows' edges in order (each row is sorted and disjoint, so its edges are
    // sorted); `rule` of two outside pixels must be false.
    Region result;
    // The result's spans reuse pooled storage when the pool has any.
    result.m_spans = takeScratch<Span>();
    // The result covers the larger of the two sizes; rows past one region's height read as empty
    // for that region.
    result.m_width = std::max(a.m_width, b.m_width);
    result.m_height = std::max(a.m_height, b.m_height);
    result.m_rows.assign(static_cast<std::size_t>(result.m_height), RowRange{});
    static constexpr int kEnd = std::numeric_limits<int>::max();
    // Edge index 2i is span i's left and 2i + 1 its right, so after passing `index` edges, an odd
    // index means the sweep is inside the row.
    const auto edge = [](std::span<const Span> row, std::size_t index) {
        if (index >= 2 * row.size())
            return kEnd;
        const Span& span = row[index / 2];
        return index % 2 == 0 ? span.left : span.right;
    };
    std::span<const Span> previousA;
    std::span<const Span> previousB;
    for (int y = 0; y < result.m_height; ++y) {
        const std::span<const Span> rowA = a.row(y);
        const std::span<const Span> rowB = b.row(y);
        // Rows that share their spans with the row above in both regions give the same result.
        if (y > 0 && rowA.data() == previousA.data() && rowA.size() == previousA.size() &&
            rowB.data() == previousB.data() && rowB.size() == previousB.size()) {
            // Reusing the row above's range also keeps the result's rows shared, which a later
            // combine can exploit in turn.
            result.m_rows[static_cast<std::size_t>(y)] =
                result.m_rows[static_cast<std::size_t>(y) - 1];
            continue;
        }
        previousA = rowA;
        previousB = rowB;
        std::size_t indexA = 0;
        std::size_t indexB = 0;
        int start = 0;
        const auto rowBegin = static_cast<int>(result.m_spans.size());
        for (;;) {
            const int x = std::min(edge(rowA, indexA), edge(rowB, indexB));
            if (x == kEnd)
                break;
            const bool before = rule(indexA % 2 == 1, indexB % 2 == 1);
            // Skipping every edge at x lets both regions change at one coordinate in a single
            // step. For an exclusive-or of A = [0,4) and B = [4,8), the state at x = 4 is true
            // before and after, so one span [0,8) comes out.
            while (edge(rowA, indexA) == x)
                ++indexA;
            while (edge(rowB, indexB) == x)
                ++indexB;
            const bool after = rule(indexA % 2 == 1, indexB % 2 == 1);
            // Entering the result records the start; leaving it emits the span, so no zero-width
            // span is produced.
            if (!before && after) {
                start = x;
            } else if (before && !after) {
                result.m_spans.push_back(Span{start, x});
            }
        }
        result.m_rows[static_cast<std::size_t>(y)] =
            RowRange{rowBegin, static_cast<int>(result.m_spans.size())};
    }
    return result;
}

Region Region::intersected(const Region& a, const Region& b)
{
    // Both rules are false when neither pixel is inside, as combine requires.
    return combine(a, b, [](bool inA, bool inB) { return inA && inB; });
}

Region Region::exclusiveOr(const Region& a, const Region& b)
{
    return combine(a, b, [](bool inA, bool inB) { return inA != inB; });
}

Region::~Region()
{
    // The span storage goes back to this thread's pool for the next region.
    giveScratch(m_spans);
}

// Negative sizes become 0; all five working vectors come from the pools.
RegionBuilder::RegionBuilder(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_rects(takeScratch<Rect>()),
      m_rowSpans(takeScratch<RowSpan>()), m_sortedRects(takeScratch<Rect>()),
      m_active(takeScratch<Rect>()), m_nextActive(takeScratch<Rect>())
{}

RegionBuilder::~RegionBuilder()
{
    giveScratch(m_rects);
    giveScratch(m_rowSpans);
    giveScratch(m_sortedRects);
    giveScratch(m_active);
    giveScratch(m_nextActive);
}

void RegionBuilder::addRect(const Rect& rect)
{
    // Rectangles are clipped to the builder's area, and empty ones are dropped, so every stored
    // top lies in 0 to height - 1.
    const Rect clipped = rect.intersected(Rect{0, 0, m_width, m_height});
    if (!clipped.isEmpty())
        m_rects.push_back(clipped);
}

void RegionBuilder::addSpan(int y, double left, double right)
{
    // The edges become the pixels whose centres lie in [left, right), clipped to the width; y is
    // not checked here, and the callers in this file pass only rows inside the height.
    const int first = std::max(pixelFromEdge(left), 0);
    const int last = std::min(pixelFromEdge(right), m_width);
    if (first < last)
        m_rowSpans.push_back(RowSpan{y, Span{first, last}});
}

void RegionBuilder::addRoundRect(const Rect& rect, int ellipseWidth, int ellipseHeight)
{
    if (rect.isEmpty())
        return;
    // Each radius is half the ellipse size, clamped so the corners fit in the rectangle.
    const double radiusX = std::clamp(ellipseWidth, 0, rect.width()) / 2.0;
    const double radiusY = std::clamp(ellipseHeight, 0, rect.height()) / 2.0;
    if (radiusX <= 0.0 || radiusY <= 0.0) {
        addRect(rect);
        return;
    }
    const int firstRow = std::max(rect.top, 0);
    const int lastRow = std::min(rect.bottom, m_height);
    // These are the rows of the upper and lower corner ellipses' centres; rows between them have
    // distance 0 and span the full width.
    const double upperCentre = rect.top + radiusY;
    const double lowerCentre = rect.bottom - radiusY;
    for (int y = firstRow; y < lastRow; ++y) {
        const double centreY = y + 0.5;
        double distance = 0.0;
        if (centreY < upperCentre)
            distance = upperCentre - centreY;
        else if (centreY > lowerCentre)
            distance = centreY - lowerCentre;
        const double ratio = distance / radiusY;
        // The inset is how far the ellipse falls away from the side at this row's centre: with
        // radiusX = radiusY = 4, a distance of 4 gives an inset of 4 and a distance of 0 gives 0.
        const double inset = radiusX - radiusX * std::sqrt(std::max(0.0, 1.0 - ratio * ratio));
        addSpan(y, rect.left + inset, rect.right - inset);
    }
}

void RegionBuilder::addPolygon(std::span<const Point> points)
{
    if (points.size() < 3)
        return;
    int top = points[0].y;
    int bottom = points[0].y;
    for (const Point& point : points) {
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, m_height);
    if (top >= bottom)
        return;
    // A member vector, so its capacity survives across polygons.
    std::vector<Crossing>& crossings = m_crossings; // reused: grids add thousands of polygons
    for (int y = top; y < bottom; ++y) {
        const double centreY = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& from = points[i];
            const Point& to = points[(i + 1) % points.size()];
            // Horizontal edges never cross a row centre and add no crossing.
            if (from.y == to.y)
                continue;
            const bool down = to.y > from.y;
            const double low = down ? from.y : to.y;
            const double high = down ? to.y : from.y;
            if (centreY < low || centreY >= high)
                continue;
            // The x at which the edge crosses the row's centre line.
            const double x = from.x + (centreY - from.y) * (to.x - from.x) / (to.y - from.y);
            crossings.push_back(Crossing{x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        // Spans are filled wherever the winding count is nonzero, so self-overlapping polygons
        // come out filled rather than with holes.
        int winding = 0;
        double start = 0.0;
        for (const Crossing& crossing : crossings) {
            const int before = winding;
            winding += crossing.winding;
            if (before == 0 && winding != 0)
                start = crossing.x;
            else if (before != 0 && winding == 0)
                addSpan(y, start, crossing.x);
        }
    }
}

void RegionBuilder::addRightTriangle(Point corner, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const int top = std::max(corner.y, 0);
    const int bottom = std::min(corner.y + height, m_height);
    if (top >= bottom || corner.x >= m_width || corner.x + width <= 0)
        return;
    // Row y holds the pixels whose centres lie left of the hypotenuse, which runs from
    // (x + width, y) down to (x, y + height): x <= px < x + width - floor(((2k + 1) width +
    // height) / (2 height)) with k = y - corner.y, in whole numbers.
    const int left = std::max(corner.x, 0);
    // Integer arithmetic keeps the edge exact. With width 4 and height 2, row k = 0 gets inset (4
    // + 2) / 4 = 1, so pixels up to x + 3; row k = 1 gets 14 / 4 = 3, so only pixel x.
    const std::int64_t twiceHeight = 2 * static_cast<std::int64_t>(height);
    for (int y = top; y < bottom; ++y) {
        const std::int64_t k = y - corner.y;
        const std::int64_t inset = ((2 * k + 1) * width + height) / twiceHeight;
        // The right end is clamped to the width, and left was already clamped to 0.
        const auto right = static_cast<int>(
            std::min<std::int64_t>(corner.x + static_cast<std::int64_t>(width) - inset, m_width));
        if (left < right)
            m_rowSpans.push_back(RowSpan{y, Span{left, right}});
    }
}

Region RegionBuilder::build()
{
    Region region;
    region.m_width = m_width;
    region.m_height = m_height;
    const auto rows = static_cast<std::size_t>(m_height);
    region.m_rows.assign(rows, Region::RowRange{});
    const auto byLeft = [](const Rect& a, const Rect& b) {
        return a.left < b.left;
    };

    // The spans of the other shapes, grouped by row, in the order they were added.
    std::vector<int> rowSpanStart(rows + 1, 0);
    // Counting sort: counts land at index y + 1 and the prefix sums turn them into start offsets,
    // keeping each row's spans in the order they were added.
    for (const RowSpan& rowSpan : m_rowSpans)
        ++rowSpanStart[static_cast<std::size_t>(rowSpan.y) + 1];
    for (std::size_t y = 0; y < rows; ++y)
        rowSpanStart[y + 1] += rowSpanStart[y];
    std::vector<Span> rowSpans(m_rowSpans.size());
    {
        std::vector<int> fill(rowSpanStart.begin(), rowSpanStart.end() - 1);
        for (const RowSpan& rowSpan : m_rowSpans)
            rowSpans[static_cast<std::size_t>(fill[static_cast<std::size_t>(rowSpan.y)]++)] =
                rowSpan.span;
    }

    // The rectangles grouped by their top row, in the order they were added.
    std::vector<int> topStart(rows + 1, 0);
    // The same counting sort groups the rectangles by their top row.
    for (const Rect& rect : m_rects)
        ++topStart[static_cast<std::size_t>(rect.top) + 1];
    for (std::size_t y = 0; y < rows; ++y)
        topStart[y + 1] += topStart[y];
    m_sortedRects.resize(m_rects.size());
    {
        std::vector<int> fill(topStart.begin(), topStart.end() - 1);
        for (const Rect& rect : m_rects)
            m_sortedRects[static_cast<std::size_t>(fill[static_cast<std::size_t>(rect.top)]++)] =
                rect;
    }

    std::vector<Span> spans = takeScratch<Span>();
    m_active.clear();
    int top = 0;
    // Each pass covers one band [top, bottom) over which the set of active rectangles does not
    // change.
    while (top < m_height) {
        // The rectangles that start here join the active ones, which stay sorted by their left
        // edge, so a band's spans come out merged in one pass.
        const auto joinBegin = m_sortedRects.begin() + topStart[static_cast<std::size_t>(top)];
        const auto joinEnd = m_sortedRects.begin() + topStart[static_cast<std::size_t>(top) + 1];
        if (joinBegin != joinEnd) {
            // The check skips the sort when the rectangles were added left to right.
            if (!std::is_sorted(joinBegin, joinEnd, byLeft))
                std::sort(joinBegin, joinEnd, byLeft);
            m_nextActive.clear();
            // Merging keeps m_active sorted by left edge; swapping the two buffers reuses both
            // without allocating.
            std::merge(m_active.begin(), m_active.end(), joinBegin, joinEnd,
                       std::back_inserter(m_nextActive), byLeft);
            std::swap(m_active, m_nextActive);
        }
        // The band ends where the next rectangle starts or an active one ends.
        int bottom = joinEnd != m_sortedRects.end() ? joinEnd->top : m_height;
        // The band starts out ending at the next group's top, or at the height, and is then cut at
        // the nearest active bottom, so a band with no active rectangle holds no spans.
        for (const Rect& rect : m_active)
            bottom = std::min(bottom, rect.bottom);

        const auto bandBegin = static_cast<int>(spans.size());
        // Because the rectangles are sorted by left, comparing with the last span is enough:
        // [0,5), [3,8), [10,12) become [0,8), [10,12).
        for (const Rect& rect : m_active) {
            if (static_cast<int>(spans.size()) > bandBegin && rect.left <= spans.back().right)
                spans.back().right = std::max(spans.back().right, rect.right);
            else
                spans.push_back(Span{rect.left, rect.right});
        }
        const auto bandEnd = static_cast<int>(spans.size());

        for (int y = top; y < bottom; ++y) {
            const auto row = static_cast<std::size_t>(y);
            const auto shapeBegin = static_cast<std::size_t>(rowSpanStart[row]);
            const auto shapeEnd = static_cast<std::size_t>(rowSpanStart[row + 1]);
            // Rows without other shapes share the band's span range without copying it.
            if (shapeBegin == shapeEnd) {
                region.m_rows[row] = Region::RowRange{bandBegin, bandEnd};
                continue;
            }
            // Otherwise the row gets its own copy of the band's spans plus its shape spans, merged
            // and cut back to the merged count.
            const std::size_t rowBegin = spans.size();
            for (int i = bandBegin; i < bandEnd; ++i) {
                const Span span = spans[static_cast<std::size_t>(i)];
                spans.push_back(span);
            }
            spans.insert(spans.end(), rowSpans.begin() + static_cast<std::ptrdiff_t>(shapeBegin),
                         rowSpans.begin() + static_cast<std::ptrdiff_t>(shapeEnd));
            const std::size_t count = mergeRow(spans.data() + rowBegin, spans.size() - rowBegin);
            spans.resize(rowBegin + count);
            region.m_rows[row] =
                Region::RowRange{static_cast<int>(rowBegin), static_cast<int>(spans.size())};
        }
        // Rectangles ending at this band's bottom leave; the rest carry into the next band.
        std::erase_if(m_active, [bottom](const Rect& rect) { return rect.bottom <= bottom; });
        top = bottom;
    }
    region.m_spans = std::move(spans);
    // Clearing the shapes lets the same builder build another region.
    m_rects.clear();
    m_rowSpans.clear();
    return region;
}

void drawThrough(Bitmap& screen, const Bitmap& image, const Region& region)
{
    // Only the rows and columns that every one of screen, image and region has are copied.
    const int height = std::min({screen.height(), image.height(), region.height()});
    const int width = std::min(screen.width(), image.width());
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* source = image.row(y);
        std::uint32_t* target = screen.row(y);
        for (const Span& span : region.row(y)) {
            // Spans are clipped to the common width; their left ends are never below 0 in regions
            // built here.
            const int right = std::min(span.right, width);
            if (span.left < right)
                std::memcpy(target + span.left, source + span.left,
                            static_cast<std::size_t>(right - span.left) * sizeof(std::uint32_t));
        }
    }
}

} // namespace lumetta::transitions
