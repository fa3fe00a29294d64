#include "transitions/bitmap.h"

#include <algorithm>
#include <cstring>

namespace lumetta::transitions {

namespace {

// Nearest-pixel mapping of target offset i (0 <= i < targetSize) onto a source extent.
int mapOffset(int i, int targetSize, int sourceSize, bool mirrored)
{
    const int offset = mirrored ? targetSize - 1 - i : i;
    if (targetSize == sourceSize)
        return offset;
    return static_cast<int>((2 * static_cast<std::int64_t>(offset) + 1) * sourceSize /
                            (2 * static_cast<std::int64_t>(targetSize)));
}

} // namespace

Rect Rect::intersected(const Rect& other) const
{
    return Rect{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
}

Bitmap::Bitmap(int width, int height, std::uint32_t fill, int stridePixels)
{
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    m_stride = std::max(stridePixels, width);
    m_pixels.assign(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(height), fill);
}

void Bitmap::fill(std::uint32_t value, const Rect& area)
{
    const Rect clipped = area.intersected(rect());
    if (clipped.isEmpty())
        return;
    for (int y = clipped.top; y < clipped.bottom; ++y)
        std::fill(row(y) + clipped.left, row(y) + clipped.right, value);
}

bool operator==(const Bitmap& a, const Bitmap& b)
{
    if (a.m_width != b.m_width || a.m_height != b.m_height)
        return false;
    for (int y = 0; y < a.m_height; ++y) {
        if (!std::equal(a.row(y), a.row(y) + a.m_width, b.row(y)))
            return false;
    }
    return true;
}

void copyRect(Bitmap& target, const Rect& targetArea, const Bitmap& source, const Rect& sourceArea,
              Mirror mirror)
{
    if (targetArea.isEmpty() || sourceArea.isEmpty() || target.isEmpty() || source.isEmpty())
        return;
    const int targetWidth = targetArea.width();
    const int targetHeight = targetArea.height();
    const int sourceWidth = sourceArea.width();
    const int sourceHeight = sourceArea.height();
    const bool mirrorX = mirror == Mirror::Horizontal;
    const bool mirrorY = mirror == Mirror::Vertical;

    // The target columns whose source column lies inside the source form one run, since the
    // mapping is monotonic.
    const Rect clipped = targetArea.intersected(target.rect());
    if (clipped.isEmpty())
        return;
    int firstX = clipped.right;
    int lastX = clipped.left; // exclusive
    std::vector<int> sourceColumns(static_cast<std::size_t>(clipped.width()), -1);
    for (int x = clipped.left; x < clipped.right; ++x) {
        const int sx =
            sourceArea.left + mapOffset(x - targetArea.left, targetWidth, sourceWidth, mirrorX);
        if (sx < 0 || sx >= source.width())
            continue;
        sourceColumns[static_cast<std::size_t>(x - clipped.left)] = sx;
        firstX = std::min(firstX, x);
        lastX = std::max(lastX, x + 1);
    }
    if (firstX >= lastX)
        return;
    const bool contiguous = !mirrorX && targetWidth == sourceWidth;
    const int* columns = sourceColumns.data() + (firstX - clipped.left);
    const int runLength = lastX - firstX;

    const std::size_t runBytes = static_cast<std::size_t>(runLength) * sizeof(std::uint32_t);
    int previousSourceRow = -1;
    const std::uint32_t* previousTargetRow = nullptr;
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        const int sy =
            sourceArea.top + mapOffset(y - targetArea.top, targetHeight, sourceHeight, mirrorY);
        if (sy < 0 || sy >= source.height())
            continue;
        const std::uint32_t* sourceRow = source.row(sy);
        std::uint32_t* targetRow = target.row(y) + firstX;
        if (sy == previousSourceRow) {
            // Magnified: the row just drawn is the same, and copying it beats gathering again.
            std::memcpy(targetRow, previousTargetRow, runBytes);
        } else if (contiguous) {
            std::memcpy(targetRow, sourceRow + columns[0], runBytes);
        } else {
            for (int i = 0; i < runLength; ++i)
                targetRow[i] = sourceRow[columns[i]];
        }
        previousSourceRow = sy;
        previousTargetRow = targetRow;
    }
}

void copyWithin(Bitmap& bitmap, const Rect& targetArea, const Rect& sourceArea)
{
    const Rect inside = sourceArea.intersected(bitmap.rect());
    if (inside.isEmpty() || targetArea.isEmpty())
        return;
    if (targetArea.width() == sourceArea.width() && targetArea.height() == sourceArea.height()) {
        // Unscaled: move the rows in place, in the order that reads each row before it is
        // overwritten (memmove takes care of the overlap within a row).
        const int dx = targetArea.left - sourceArea.left;
        const int dy = targetArea.top - sourceArea.top;
        const Rect moved =
            Rect{inside.left + dx, inside.top + dy, inside.right + dx, inside.bottom + dy}
                .intersected(targetArea)
                .intersected(bitmap.rect());
        if (moved.isEmpty())
            return;
        const auto bytes = static_cast<std::size_t>(moved.width()) * sizeof(std::uint32_t);
        if (dy > 0) {
            for (int y = moved.bottom - 1; y >= moved.top; --y)
                std::memmove(bitmap.row(y) + moved.left, bitmap.row(y - dy) + moved.left - dx,
                             bytes);
        } else {
            for (int y = moved.top; y < moved.bottom; ++y)
                std::memmove(bitmap.row(y) + moved.left, bitmap.row(y - dy) + moved.left - dx,
                             bytes);
        }
        return;
    }
    // Scaled: take the source as it is now, then copy from the snapshot; offsets are kept so that
    // what lies outside the bitmap still maps outside the snapshot. The squeezes take the whole
    // frame at every frame, so the snapshot's buffer is kept for the next frame of the same size
    // rather than allocated (and faulted in) anew each time.
    thread_local Bitmap snapshot;
    if (snapshot.width() != inside.width() || snapshot.height() != inside.height())
        snapshot = Bitmap(inside.width(), inside.height());
    for (int y = inside.top; y < inside.bottom; ++y)
        std::memcpy(snapshot.row(y - inside.top), bitmap.row(y) + inside.left,
                    static_cast<std::size_t>(inside.width()) * sizeof(std::uint32_t));
    const Rect shifted{sourceArea.left - inside.left, sourceArea.top - inside.top,
                       sourceArea.right - inside.left, sourceArea.bottom - inside.top};
    copyRect(bitmap, targetArea, snapshot, shifted);
}

void mirrorCopy(Bitmap& target, const Rect& targetArea, const Bitmap& source,
                const Rect& sourceArea, Mirror mirror)
{
    const Rect from = sourceArea.intersected(source.rect());
    if (from.isEmpty())
        return;
    Rect to = targetArea;
    if (mirror == Mirror::Horizontal) {
        to.left -= 1;
        to.right += 1;
    } else if (mirror == Mirror::Vertical) {
        to.top -= 1;
        to.bottom += 1;
    }
    copyRect(target, to, source, from, mirror);
}

} // namespace lumetta::transitions
