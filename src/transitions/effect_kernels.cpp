#include "transitions/effect_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "transitions/random.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumetta::transitions {

namespace {

// Random(c) - Random(c), the two draws in this order.
int jitter(RandomDraws& draws, int amplitude)
{
    const int first = draws.next(amplitude);
    const int second = draws.next(amplitude);
    return first - second;
}

int nearest(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

Point rotated(Point point, int centreX, int centreY, double cosine, double sine)
{
    const double dx = point.x - centreX;
    const double dy = point.y - centreY;
    return Point{centreX + nearest(cosine * dx - sine * dy),
                 centreY + nearest(sine * dx + cosine * dy)};
}

// Roll width for a front at `position` along an extent of `size`.
int rollWidth(int position, int size)
{
    if (position < size / 5)
        return half(position);
    if (size < position + size / 5)
        return half(size - position);
    return size / 10;
}

} // namespace

void unroll(const EffectFrame& f, UnrollFrom from)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    switch (from) {
    case UnrollFrom::Left: {
        const int roll = rollWidth(X, W);
        mirrorCopy(f.screen, {X, 0, X + roll, H}, f.image, {X + roll, 0, X + 2 * roll, H},
                   Mirror::Horizontal);
        f.reveal({0, 0, X, H});
        break;
    }
    case UnrollFrom::Right: {
        const int roll = rollWidth(X, W);
        mirrorCopy(f.screen, {W - X - roll, 0, W - X, H}, f.image,
                   {W - X - 2 * roll, 0, W - X - roll, H}, Mirror::Horizontal);
        f.reveal({W - X, 0, W, H});
        break;
    }
    case UnrollFrom::Top: {
        const int roll = rollWidth(Y, H);
        mirrorCopy(f.screen, {0, Y, W, Y + roll}, f.image, {0, Y + roll, W, Y + 2 * roll},
                   Mirror::Vertical);
        f.reveal({0, 0, W, Y});
        break;
    }
    case UnrollFrom::Bottom: {
        const int roll = rollWidth(Y, H);
        mirrorCopy(f.screen, {0, H - Y - roll, W, H - Y}, f.image,
                   {0, H - Y - 2 * roll, W, H - Y - roll}, Mirror::Vertical);
        f.reveal({0, H - Y, W, H});
        break;
    }
    }
}

// Row mode: 1 every other row from the right, then the rows between from the right; 2 the same
// from the left; 3 even rows from the right and odd rows from the left at once; 4 left, then
// right; 5 right, then left. The caller passes twice the extent for the two-phase modes, so the
// first half of the transition fills every other strip and the second half the rest. Column
// modes are the same turned by a quarter (1 from the bottom, 2 from the top, 4 top then bottom,
// 5 bottom then top).
void addBars(const EffectFrame& f, RegionBuilder& region, int ex, int ey, int rowMode,
             int columnMode, int band)
{
    const int W = f.W;
    const int H = f.H;
    if (rowMode != 0) {
        if (ex <= W) {
            if (W < band + ex)
                ex = W; // close enough: the bars snap to the full width
            for (int y = 0; y < H + 5; y += 10) {
                if (rowMode == 1 || rowMode == 5) {
                    region.addRect({W - ex, y, W, y + 5});
                } else if (rowMode == 2 || rowMode == 4) {
                    region.addRect({0, y, ex, y + 5});
                } else if (rowMode == 3) {
                    region.addRect({W - ex, y, W, y + 5});
                    region.addRect({0, y + 5, ex, y + 10});
                }
            }
        } else {
            for (int y = 5; y < H + 5; y += 10) {
                region.addRect({0, y - 5, W, y});
                if (rowMode == 1 || rowMode == 4)
                    region.addRect({2 * W - ex, y, W, y + 5});
                else if (rowMode == 2 || rowMode == 5)
                    region.addRect({0, y, ex - W, y + 5});
            }
        }
    }
    if (columnMode != 0) {
        if (ey <= H) {
            if (H < band + ey)
                ey = H;
            for (int x = 0; x < W + 5; x += 10) {
                if (columnMode == 1 || columnMode == 5) {
                    region.addRect({x, H - ey, x + 5, H});
                } else if (columnMode == 2 || columnMode == 4) {
                    region.addRect({x, 0, x + 5, ey});
                } else if (columnMode == 3) {
                    region.addRect({x, H - ey, x + 5, H});
                    region.addRect({x + 5, 0, x + 10, ey});
                }
            }
        } else {
            for (int x = 5; x < W + 5; x += 10) {
                region.addRect({x - 5, 0, x, H});
                if (columnMode == 1 || columnMode == 4)
                    region.addRect({x, 2 * H - ey, x + 5, H});
                else if (columnMode == 2 || columnMode == 5)
                    region.addRect({x, 0, x + 5, ey - H});
            }
        }
    }
}

void bars(const EffectFrame& f, int ex, int ey, int rowMode, int columnMode, int band)
{
    RegionBuilder region = f.region();
    addBars(f, region, ex, ey, rowMode, columnMode, band);
    f.show(region.build());
}

void crissCrossIntersection(const EffectFrame& f)
{
    RegionBuilder first = f.region();
    addBars(f, first, 2 * f.X, 2 * f.Y, 1, 1, f.S);
    RegionBuilder second = f.region();
    addBars(f, second, 2 * f.X, 2 * f.Y, 2, 2, f.S);
    f.show(Region::intersected(first.build(), second.build()));
}

// Strips 5 pixels thick whose ends jitter at random; a new jitter for every strip of every
// frame, so the edges flicker as they advance. Row mode 1 from the right, 2 from the left, 3 out
// from the middle, 4 in to the middle; column modes 1 from the bottom, 2 from the top, 3 out
// from the horizon, 4 in to the horizon.
void shreds(const EffectFrame& f, int rowMode, int columnMode)
{
    RandomDraws draws;
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    RegionBuilder region = f.region();
    if (rowMode != 0) {
        const int amplitude = X < W ? W / 7 : 0;
        const int thickness = 5 + H % 5;
        for (int y = 0; y < H; y += 5) {
            const int bottom = y + thickness;
            if (rowMode == 1) {
                region.addRect({W - X + jitter(draws, amplitude), y, W, bottom});
            } else if (rowMode == 2) {
                region.addRect({0, y, X + jitter(draws, amplitude), bottom});
            } else if (rowMode == 3) {
                const int first = jitter(draws, amplitude);
                const int second = jitter(draws, amplitude);
                region.addRect({half(W - X + first), y, half(W), bottom});
                region.addRect({half(W), y, half(W + X + second), bottom});
            } else if (rowMode == 4) {
                const int first = jitter(draws, amplitude);
                const int second = jitter(draws, amplitude);
                region.addRect({W - half(X + first), y, W, bottom});
                region.addRect({0, y, half(X + second), bottom});
            }
        }
    }
    if (columnMode != 0) {
        const int amplitude = Y < H ? H / 7 : 0;
        const int thickness = 5 + W % 5;
        for (int x = 0; x < W; x += 5) {
            const int right = x + thickness;
            if (columnMode == 1) {
                region.addRect({x, H - Y + jitter(draws, amplitude), right, H});
            } else if (columnMode == 2) {
                region.addRect({x, 0, right, Y + jitter(draws, amplitude)});
            } else if (columnMode == 3) {
                const int first = jitter(draws, amplitude);
                const int second = jitter(draws, amplitude);
                region.addRect({x, half(H - Y + first), right, half(H)});
                region.addRect({x, half(H), right, half(H + Y + second)});
            } else if (columnMode == 4) {
                const int first = jitter(draws, amplitude);
                const int second = jitter(draws, amplitude);
                region.addRect({x, H - half(Y + first), right, H});
                region.addRect({x, 0, right, half(Y + second)});
            }
        }
    }
    f.show(region.build());
}

// A solid front with random specks ahead of it: near the front a speck shows with chance 2 / i,
// further out with chance 1 / i. Row mode 1 from the right, 2 from the left; column mode 1 from
// the bottom, 2 from the top.
void speckle(const EffectFrame& f, int rowMode, int columnMode)
{
    RandomDraws draws;
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    RegionBuilder region = f.region();
    const auto specksAhead = [&draws](int spread, auto&& addSpeck) {
        const int size = std::max(2, spread / 20);
        const int count = spread / size;
        const int nearCount = (3 * spread / size) / 4;
        for (int i = count; i >= 1; --i) {
            const int draw = draws.next(i);
            if (i <= nearCount ? draw <= 1 : draw == 0)
                addSpeck(i);
        }
    };
    if (rowMode != 0) {
        const int spread = X < W ? W / 10 : 0;
        const int size = std::max(2, spread / 20);
        // The fronts of the overlapping bands join into one rectangle.
        int lastBand = 0;
        for (int y = 0; y < H; y += half(size))
            lastBand = y;
        if (rowMode == 1)
            region.addRect({W - X, 0, W, lastBand + size});
        else
            region.addRect({0, 0, X, lastBand + size});
        for (int y = 0; y < H; y += half(size)) {
            if (rowMode == 1) {
                specksAhead(spread, [&](int i) {
                    region.addRect({W - X - size * i, y, W - X - size * i + size, y + size});
                });
            } else {
                specksAhead(spread, [&](int i) {
                    region.addRect({X + size * (i - 1), y, X + size * i, y + size});
                });
            }
        }
    }
    if (columnMode != 0) {
        const int spread = Y < H ? H / 10 : 0;
        const int size = std::max(2, spread / 20);
        int lastBand = 0;
        for (int x = 0; x < W; x += half(size))
            lastBand = x;
        if (columnMode == 1)
            region.addRect({0, H - Y, lastBand + size, H});
        else
            region.addRect({0, 0, lastBand + size, Y});
        for (int x = 0; x < W; x += half(size)) {
            if (columnMode == 1) {
                specksAhead(spread, [&](int i) {
                    region.addRect({x, H - Y - size * i, x + size, H - Y - size * i + size});
                });
            } else {
                specksAhead(spread, [&](int i) {
                    region.addRect({x, Y + size * (i - 1), x + size, Y + size * i});
                });
            }
        }
    }
    f.show(region.build());
}

// Blinds of a fixed period (the picture divided by S), each opening to P percent of it.
void regularBlinds(const EffectFrame& f, bool vertical)
{
    RegionBuilder region = f.region();
    if (vertical) {
        const int period = std::max(f.W / f.S, 1);
        const int open = f.P * period / 100;
        for (int k = 0; k * period < f.W; ++k)
            region.addRect({k * period, 0, k * period + open, f.H});
    } else {
        const int period = std::max(f.H / f.S, 1);
        const int open = f.P * period / 100;
        for (int k = 0; k * period < f.H; ++k)
            region.addRect({0, k * period, f.W, k * period + open});
    }
    f.show(region.build());
}

// Blinds whose period is the progress extent itself, so the blinds grow as they open.
void addUnevenBlinds(const EffectFrame& f, RegionBuilder& region, BlindsFrom from)
{
    const int W = f.W;
    const int H = f.H;
    const int periodX = std::max(f.X, 1);
    const int periodY = std::max(f.Y, 1);
    const int openX = f.P * f.X / 100;
    const int openY = f.P * f.Y / 100;
    switch (from) {
    case BlindsFrom::Left:
        for (int k = 0; k * periodX < W; ++k)
            region.addRect({k * periodX, 0, k * periodX + openX, H});
        break;
    case BlindsFrom::Right:
        for (int k = 0; W - k * periodX >= 0; ++k)
            region.addRect({W - openX - k * periodX, 0, W - k * periodX, H});
        break;
    case BlindsFrom::Top:
        for (int k = 0; k * periodY < H; ++k)
            region.addRect({0, k * periodY, W, k * periodY + openY});
        break;
    case BlindsFrom::Bottom:
        for (int k = 0; H - k * periodY >= 0; ++k)
            region.addRect({0, H - openY - k * periodY, W, H - k * periodY});
        break;
    }
}

void unevenBlinds(const EffectFrame& f, BlindsFrom from)
{
    RegionBuilder region = f.region();
    addUnevenBlinds(f, region, from);
    f.show(region.build());
}

void rectangles(const EffectFrame& f, BlindsFrom from)
{
    RegionBuilder region = f.region();
    if (from == BlindsFrom::Left || from == BlindsFrom::Right) {
        const int period = std::max(f.H / f.S, 1);
        const int reach = f.P * period / 200;
        for (int centre = half(period); centre - reach < f.H; centre += period)
            region.addRect({0, centre - reach, f.W, centre + reach});
    } else {
        const int period = std::max(f.W / f.S, 1);
        const int reach = f.P * period / 200;
        for (int centre = half(period); centre - reach < f.W; centre += period)
            region.addRect({centre - reach, 0, centre + reach, f.H});
    }
    addUnevenBlinds(f, region, from);
    f.show(region.build());
}

namespace {

// The union of the intervals [k * period - reach, k * period + reach) for k = 0 to count - 1:
// one interval when neighbours overlap or touch, otherwise each on its own.
template <typename Add> void periodicIntervals(int period, int reach, int count, Add&& add)
{
    if (reach <= 0 || count <= 0)
        return;
    if (2 * reach >= period) {
        add(-reach, (count - 1) * period + reach);
        return;
    }
    for (int k = 0; k < count; ++k)
        add(k * period - reach, k * period + reach);
}

// Draws the incoming picture's pixels left <= x < right of row y (clipped) into the frame: the
// grid shreds draw their union span by span instead of through a region, whose building would
// cost more than the drawing for the hundreds of thousands of tiny spans of large steps.
class RowPainter
{
public:
    explicit RowPainter(const EffectFrame& f)
        : m_screen(f.screen), m_image(f.image),
          m_width(std::min({f.W, f.screen.width(), f.image.width()})),
          m_height(std::min({f.H, f.screen.height(), f.image.height()}))
    {}

    int height() const { return m_height; }

    void reveal(int y, int left, int right) const
    {
        left = std::max(left, 0);
        right = std::min(right, m_width);
        if (left >= right || y < 0 || y >= m_height)
            return;
        const std::uint32_t* source = m_image.row(y);
        std::uint32_t* target = m_screen.row(y);
        if (right - left <= 8) {
            for (int x = left; x < right; ++x)
                target[x] = source[x];
        } else {
            std::memcpy(target + left, source + left,
                        static_cast<std::size_t>(right - left) * sizeof(std::uint32_t));
        }
    }

private:
    Bitmap& m_screen;
    const Bitmap& m_image;
    int m_width = 0;
    int m_height = 0;
};

} // namespace

// A grid of growing rectangles centred on the grid points; at the end they fill their cells.
// The rectangles are the products of a row of intervals across and a column of intervals down,
// so their union is the product of the two unions: with large steps the grid has a million
// points, but its rectangles merge into a few.
void rectangularShred(const EffectFrame& f)
{
    const int xs = f.X / f.S;
    const int ys = f.Y / f.S;
    const int h = f.S > 1 ? half(f.S) : f.S;
    const int ws = f.W / h;
    const int hs = f.H / h;
    const RowPainter painter(f);
    periodicIntervals(hs, ys, h + 1, [&](int top, int bottom) {
        for (int y = std::max(top, 0); y < std::min(bottom, painter.height()); ++y)
            periodicIntervals(ws, xs, h + 1,
                              [&](int left, int right) { painter.reveal(y, left, right); });
    });
}

// A grid of growing right-angled triangles with the right angle at the top left, corner
// (m ws - xs, n hs - ys), legs 2 xs across and 2 ys down, for m and n from 0 to h.
// On one row every triangle that crosses it starts at one of the same left edges, so the
// row shows, at each of those edges, the widest of the crossing triangles' spans there; it is
// drawn row by row from that width rather than triangle by triangle.
void triangularShred(const EffectFrame& f)
{
    const int h = f.S > 1 ? half(f.S) : f.S;
    const int xs = f.X / h;
    const int ys = f.Y / h;
    const int ws = f.W / h;
    const int hs = f.H / h;
    const int legX = 2 * xs;
    const int legY = 2 * ys;
    const RowPainter painter(f);
    if (legX <= 0 || legY <= 0 || painter.height() <= 0)
        return;
    // The span of a triangle's row k is legX - inset(k) wide, the pixels whose centres lie
    // left of the hypotenuse (the same rule as RegionBuilder::addRightTriangle).
    std::vector<int> widest(static_cast<std::size_t>(painter.height()), 0);
    const std::int64_t twiceLegY = 2 * static_cast<std::int64_t>(legY);
    for (int n = 0; n <= h; ++n) {
        const int top = n * hs - ys;
        const int first = std::max(top, 0);
        const int last = std::min(top + legY, painter.height());
        for (int y = first; y < last; ++y) {
            const std::int64_t k = y - top;
            const auto width = static_cast<int>(legX - ((2 * k + 1) * legX + legY) / twiceLegY);
            int& row = widest[static_cast<std::size_t>(y)];
            row = std::max(row, width);
        }
    }
    for (int y = 0; y < painter.height(); ++y) {
        const int width = widest[static_cast<std::size_t>(y)];
        if (width <= 0)
            continue;
        if (width >= ws) {
            painter.reveal(y, -xs, h * ws - xs + width);
            continue;
        }
        for (int m = 0; m <= h && m * ws - xs < f.W; ++m)
            painter.reveal(y, m * ws - xs, m * ws - xs + width);
    }
}

// Squares appearing at random on a grid. The seed is fixed by the picture's size at every
// frame, so the draws repeat and a square, once shown, stays as the progress grows.
void randomSquares(const EffectFrame& f)
{
    RandomDraws draws(static_cast<std::uint32_t>(f.W) * static_cast<std::uint32_t>(f.H));
    const int h = f.S > 1 ? half(f.S) : f.S;
    RegionBuilder region = f.region();
    for (int x = 0; x < f.W; x += h) {
        for (int y = 0; y < f.H; y += h) {
            if (draws.next(100) < f.P)
                region.addRect({x - h, y - h, x + h, y + h});
        }
    }
    f.show(region.build());
}

// A sector from 12 o'clock, 3.6 degrees per percent.
void sweep(const EffectFrame& f, bool clockwise)
{
    const int centreX = f.hW;
    const int centreY = f.hH;
    const double radius = std::ceil(
        std::sqrt(static_cast<double>(centreX) * centreX + static_cast<double>(centreY) * centreY));
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(f.P) + 1);
    points.push_back({centreX, centreY});
    for (int k = 0; k < f.P; ++k) {
        const double degrees = clockwise ? -90.0 + k * 3.6 : -90.0 - k * 3.6;
        const double angle = degrees * std::numbers::pi / 180.0;
        points.push_back({centreX + nearest(radius * std::cos(angle)),
                          centreY + nearest(radius * std::sin(angle))});
    }
    RegionBuilder region = f.region();
    region.addPolygon(points);
    f.show(region.build());
}

namespace {

void rotatedPolygon(const EffectFrame& f, std::span<Point> points)
{
    const double angle = f.P * std::numbers::pi / 50.0;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    for (Point& point : points)
        point = rotated(point, f.hW, f.hH, cosine, sine);
    RegionBuilder region = f.region();
    region.addPolygon(points);
    f.show(region.build());
}

} // namespace

// A growing rectangle turning once about the centre.
void rotatedRectangle(const EffectFrame& f)
{
    const int cx = f.hW;
    const int cy = f.hH;
    Point points[] = {{cx - f.hX, cy - f.hY},
                      {cx + f.hX, cy - f.hY},
                      {cx + f.hX, cy + f.hY},
                      {cx - f.hX, cy + f.hY}};
    rotatedPolygon(f, points);
}

// A growing four-pointed star turning once about the centre.
void rotatedStar(const EffectFrame& f)
{
    const int cx = f.hW;
    const int cy = f.hH;
    const int X = f.X;
    const int Y = f.Y;
    Point points[] = {{cx - 2 * X, cy},       {cx - f.hX, cy - f.hY}, {cx, cy - 2 * Y},
                      {cx + f.hX, cy - f.hY}, {cx + 2 * X, cy},       {cx + f.hX, cy + f.hY},
                      {cx, cy + 2 * Y},       {cx - f.hX, cy + f.hY}};
    rotatedPolygon(f, points);
}

void roundRect(const EffectFrame& f, const Rect& rect, int ellipseWidth, int ellipseHeight)
{
    RegionBuilder region = f.region();
    region.addRoundRect(rect, ellipseWidth, ellipseHeight);
    f.show(region.build());
}

// The whole picture except a shrinking rounded rectangle around the centre.
void circleToCentre(const EffectFrame& f)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    RegionBuilder full = f.region();
    full.addRect(f.F());
    RegionBuilder inner = f.region();
    inner.addRoundRect({X - f.hW, Y - f.hH, 3 * W / 2 - X, 3 * H / 2 - Y}, 9 * (W - X) / 5,
                       9 * (H - Y) / 5);
    f.show(Region::exclusiveOr(full.build(), inner.build()));
}

void triangles(const EffectFrame& f, std::initializer_list<Point> corners)
{
    RegionBuilder region = f.region();
    const Point* points = corners.begin();
    for (std::size_t i = 0; i + 3 <= corners.size(); i += 3)
        region.addPolygon(std::span<const Point>(points + i, 3));
    f.show(region.build());
}

namespace {

// (outgoingWeight * a + incomingWeight * b) div 100 per byte; a weight pair of 100 and 0 gives
// back the outgoing byte exactly.
std::uint8_t mixByte(std::uint32_t outgoingWeight, std::uint32_t a, std::uint32_t incomingWeight,
                     std::uint32_t b)
{
    return static_cast<std::uint8_t>((outgoingWeight * a + incomingWeight * b) / 100u);
}

#if defined(__x86_64__)
// The fade's four-pixel step below, eight pixels at a time where the processor has AVX2. The
// byte unpacking and packing work within each 128-bit half, so the halves keep their order.
// Returns how many pixels of the row it did.
[[gnu::target("avx2")]] int fadeRowWide(std::uint32_t* target, const std::uint32_t* source,
                                        int width, short outgoingWeight, short incomingWeight)
{
    const short wo = outgoingWeight;
    const short wi = incomingWeight;
    const __m256i outgoingWeights =
        _mm256_set_epi16(100, wo, wo, wo, 100, wo, wo, wo, 100, wo, wo, wo, 100, wo, wo, wo);
    const __m256i incomingWeights =
        _mm256_set_epi16(0, wi, wi, wi, 0, wi, wi, wi, 0, wi, wi, wi, 0, wi, wi, wi);
    const __m256i reciprocal = _mm256_set1_epi16(10486);
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i outgoing = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + x));
        const __m256i incoming = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        __m256i low = _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(outgoing, zero), outgoingWeights),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(incoming, zero), incomingWeights));
        __m256i high = _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(outgoing, zero), outgoingWeights),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(incoming, zero), incomingWeights));
        low = _mm256_srli_epi16(_mm256_mulhi_epu16(low, reciprocal), 4);
        high = _mm256_srli_epi16(_mm256_mulhi_epu16(high, reciprocal), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), _mm256_packus_epi16(low, high));
    }
    return x;
}

const bool wideFade = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace

// Cross-fade of the three colour bytes; the fourth byte keeps the outgoing picture's value.
void fade(const EffectFrame& f)
{
    const int width = std::min(f.screen.width(), f.image.width());
    const int height = std::min(f.screen.height(), f.image.height());
    const auto outgoingWeight = static_cast<std::uint32_t>(100 - f.P);
    const auto incomingWeight = static_cast<std::uint32_t>(f.P);
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; x div 100 is (x * 10486) >> 20 for x <= 25500.
    const auto wo = static_cast<short>(outgoingWeight);
    const auto wi = static_cast<short>(incomingWeight);
    const __m128i outgoingWeights = _mm_set_epi16(100, wo, wo, wo, 100, wo, wo, wo);
    const __m128i incomingWeights = _mm_set_epi16(0, wi, wi, wi, 0, wi, wi, wi);
    const __m128i reciprocal = _mm_set1_epi16(10486);
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int y = 0; y < height; ++y) {
        std::uint32_t* target = f.screen.row(y);
        const std::uint32_t* source = f.image.row(y);
        int x = 0;
#if defined(__x86_64__)
        if (wideFade)
            x = fadeRowWide(target, source, width, static_cast<short>(outgoingWeight),
                            static_cast<short>(incomingWeight));
#endif
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            const __m128i outgoing = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + x));
            const __m128i incoming = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            __m128i low =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(outgoing, zero), outgoingWeights),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(incoming, zero), incomingWeights));
            __m128i high =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(outgoing, zero), outgoingWeights),
                              _mm_mullo_epi16(_mm_unpackhi_epi8(incoming, zero), incomingWeights));
            low = _mm_srli_epi16(_mm_mulhi_epu16(low, reciprocal), 4);
            high = _mm_srli_epi16(_mm_mulhi_epu16(high, reciprocal), 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < width; ++x) {
            const std::uint32_t outgoing = target[x];
            const std::uint32_t incoming = source[x];
            std::uint32_t result = outgoing & 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8)
                result |=
                    static_cast<std::uint32_t>(mixByte(outgoingWeight, (outgoing >> shift) & 0xffu,
                                                       incomingWeight, (incoming >> shift) & 0xffu))
                    << shift;
            target[x] = result;
        }
    }
}

// The incoming picture swings in about a point just outside one corner, from a quarter turn
// away to its place, in 16.16 fixed point.
namespace {

// The smallest x in [0, limit] with start + x * slope >= threshold (limit when there is none),
// for slope >= 0.
int firstAtLeast(std::int64_t start, std::int64_t slope, std::int64_t threshold, int limit)
{
    if (start >= threshold)
        return 0;
    if (slope <= 0)
        return limit;
    const std::int64_t x = (threshold - start + slope - 1) / slope;
    return static_cast<int>(std::min<std::int64_t>(x, limit));
}

} // namespace

void pivot(const EffectFrame& f, int pivotX, int pivotY)
{
    const double angle = (100 - f.P) * std::numbers::pi / 200.0;
    const auto c = static_cast<std::int64_t>(std::sin(angle) * 65536.0);
    const auto d = static_cast<std::int64_t>(std::cos(angle) * 65536.0);
    const int width = std::min(f.screen.width(), f.image.width());
    const int height = std::min(f.screen.height(), f.image.height());
    constexpr std::int64_t kOne = 65536;
    // A turned picture is read across many rows for each target row, so the frame is drawn in
    // square tiles to keep the rows being read in the cache.
    constexpr int kTile = 64;
    struct Run
    {
        std::int64_t startX = 0;
        std::int64_t startY = 0;
        int first = 0;
        int last = 0;
    };
    std::vector<Run> runs(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        Run& run = runs[static_cast<std::size_t>(y)];
        const std::int64_t dy = y - pivotY;
        const std::int64_t dx0 = -pivotX;
        run.startX = dx0 * d - dy * c;
        run.startY = dx0 * c + dy * d;
        // For progress 1 to 99 both c and d are positive, so the source position only grows
        // along a row and the pixels that land inside the picture form one run.
        run.first = std::max(firstAtLeast(run.startX, d, -pivotX * kOne, width),
                             firstAtLeast(run.startY, c, -pivotY * kOne, width));
        run.last = std::min(firstAtLeast(run.startX, d, (width - pivotX) * kOne, width),
                            firstAtLeast(run.startY, c, (height - pivotY) * kOne, width));
    }
    for (int tileTop = 0; tileTop < height; tileTop += kTile) {
        const int tileBottom = std::min(tileTop + kTile, height);
        for (int tileLeft = 0; tileLeft < width; tileLeft += kTile) {
            const int tileRight = std::min(tileLeft + kTile, width);
            for (int y = tileTop; y < tileBottom; ++y) {
                const Run& run = runs[static_cast<std::size_t>(y)];
                const int first = std::max(run.first, tileLeft);
                const int last = std::min(run.last, tileRight);
                std::uint32_t* target = f.screen.row(y);
                std::int64_t numeratorX = run.startX + first * d;
                std::int64_t numeratorY = run.startY + first * c;
                for (int x = first; x < last; ++x, numeratorX += d, numeratorY += c) {
                    const auto sx = static_cast<int>(pivotX + (numeratorX >> 16));
                    const auto sy = static_cast<int>(pivotY + (numeratorY >> 16));
                    target[x] = f.image.row(sy)[sx];
                }
            }
        }
    }
}

} // namespace lumetta::transitions
