#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetta::transitions {

// A rectangle covers the pixels with left <= x < right and top <= y < bottom; x grows to the
// right and y downward. Rectangles may reach beyond a bitmap: whatever falls outside is
// clipped, and a rectangle with no width or no height draws nothing.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    Rect intersected(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 32-bit picture: each pixel is four bytes in memory, blue, green, red and a fourth byte that
// no effect changes (read as a uint32_t on a little-endian machine: 0xXXRRGGBB). This is the
// layout of QImage::Format_RGB32, so a conversion copies rows in and out.
// Rows may be padded: `stride` is the number of pixels from one row to the next (>= width).
class Bitmap
{
public:
    Bitmap() = default;
    // A bitmap filled with `fill`; a stride of 0 means rows without padding.
    Bitmap(int width, int height, std::uint32_t fill = 0, int stridePixels = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    Rect rect() const { return Rect{0, 0, m_width, m_height}; }

    std::uint32_t* row(int y)
    {
        return m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_stride);
    }
    const std::uint32_t* row(int y) const
    {
        return m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_stride);
    }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, std::uint32_t value) { row(y)[x] = value; }

    // The whole buffer, padding included (stride x height pixels).
    std::vector<std::uint32_t>& buffer() { return m_pixels; }
    const std::vector<std::uint32_t>& buffer() const { return m_pixels; }

    // Fills `area` (clipped) with `value`.
    void fill(std::uint32_t value, const Rect& area);
    void fill(std::uint32_t value) { fill(value, rect()); }

    // Same size and the same visible pixels (padding is ignored).
    friend bool operator==(const Bitmap& a, const Bitmap& b);

private:
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<std::uint32_t> m_pixels;
};

enum class Mirror
{
    None,
    Horizontal,
    Vertical
};

// Copies `source`[sourceArea] into `target`[targetArea]: unscaled when both have the same size,
// otherwise stretched by nearest pixel. Target pixels outside `target` are clipped, and target
// pixels whose source pixel lies outside `source` keep their value. With a mirror the copy is
// flipped along that axis.
void copyRect(Bitmap& target, const Rect& targetArea, const Bitmap& source, const Rect& sourceArea,
              Mirror mirror = Mirror::None);

// The same within one bitmap: the source area is read as it was before the copy began, so the
// two areas may overlap.
void copyWithin(Bitmap& bitmap, const Rect& targetArea, const Rect& sourceArea);

// The mirror copy of the unroll effects: `sourceArea` is first clipped to `source`; along the
// mirrored axis the target is `targetArea` widened by one pixel on each side, and the copy runs
// backwards along it.
void mirrorCopy(Bitmap& target, const Rect& targetArea, const Bitmap& source,
                const Rect& sourceArea, Mirror mirror);

} // namespace lumetta::transitions
