#include "convert/caption_overlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace lumetta {

namespace {

QColor windowsColor(std::uint32_t value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

// The Windows character sets name scripts; the text itself is already Unicode, so the set only
// matters for choosing a face that can show it.
QFontDatabase::WritingSystem writingSystemOf(std::uint8_t charset)
{
    switch (charset) {
    case 2:
        return QFontDatabase::Symbol;
    case 128:
        return QFontDatabase::Japanese;
    case 129:
    case 130:
        return QFontDatabase::Korean;
    case 134:
        return QFontDatabase::SimplifiedChinese;
    case 136:
        return QFontDatabase::TraditionalChinese;
    case 161:
        return QFontDatabase::Greek;
    case 177:
        return QFontDatabase::Hebrew;
    case 178:
        return QFontDatabase::Arabic;
    case 163:
        return QFontDatabase::Vietnamese;
    case 204:
        return QFontDatabase::Cyrillic;
    case 222:
        return QFontDatabase::Thai;
    default: // 0 ANSI, 1 default, 162 Turkish, 186 Baltic, 238 Central European, 77 Mac ...
        return QFontDatabase::Latin;
    }
}

// Letters taller than the tallest frame (1080 lines) show nothing more of the caption, cost
// ever more to draw, and far above it the font engines' own arithmetic overflows.
constexpr int largestCaptionPixels = 1080;
// No frame is wider or taller than this; a caption's picture is cut there.
constexpr int largestCaptionImageSide = 4096;

QFont captionFont(const CaptionRecord& caption, double scale)
{
    QFont font;
    QStringList families;
    if (!caption.fontName.isEmpty())
        families.append(caption.fontName);
    const QFontDatabase::WritingSystem script = writingSystemOf(caption.charset);
    if (script != QFontDatabase::Latin) {
        const QStringList withScript = QFontDatabase::families(script);
        if (!withScript.isEmpty() &&
            (caption.fontName.isEmpty() ||
             !QFontDatabase::writingSystems(caption.fontName).contains(script)))
            families.append(withScript.front());
    }
    if (!families.isEmpty())
        font.setFamilies(families);
    // Widened: a size read from a project may be anything up to the largest int.
    const std::int64_t pixels = (std::int64_t{caption.fontSize} * 96 + 36) / 72;
    const double scaledPixels =
        std::clamp(caption.fontSize * 96.0 / 72.0 * scale, 1.0, double(largestCaptionPixels));
    font.setPixelSize(static_cast<int>(
        std::clamp<std::int64_t>(scale == 1.0 ? pixels : std::llround(scaledPixels), 1,
                                 largestCaptionPixels)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

RenderedCaption renderCaption(const CaptionRecord& caption, double scale)
{
    RenderedCaption rendered;
    if (caption.text.isEmpty() || caption.fontSize <= 0 || !(scale > 0.0))
        return rendered;
    const QFont font = captionFont(caption, scale);
    const QFontMetrics metrics(font);
    // Room for glyphs that reach outside their advance (italics, accents).
    const int margin = metrics.height() / 4 + 2;
    // What lies beyond the largest frame is never seen; a long text at a large size would
    // otherwise ask for a picture of gigabytes.
    const int textWidth = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{metrics.horizontalAdvance(caption.text)} + 2 * margin,
                                 1, largestCaptionImageSide));
    const int textHeight = metrics.height() + 2 * margin;
    const auto scaled = [scale](int value) {
        return static_cast<int>(std::lround(std::clamp(value * scale, -1e6, 1e6)));
    };
    const int shadowX = scaled(caption.shadowOffsetX);
    const int shadowY = scaled(caption.shadowOffsetY);
    // Keep pictures sane for absurd offsets: a shadow beyond any frame is not drawn.
    constexpr int maximumOffset = 2000;
    const bool drawShadow = std::abs(shadowX) < maximumOffset && std::abs(shadowY) < maximumOffset;
    const int left = drawShadow ? std::min(0, shadowX) : 0;
    const int top = drawShadow ? std::min(0, shadowY) : 0;
    const int right = textWidth + (drawShadow ? std::max(0, shadowX) : 0);
    const int bottom = textHeight + (drawShadow ? std::max(0, shadowY) : 0);

    QImage image(std::min(right - left, largestCaptionImageSide),
                 std::min(bottom - top, largestCaptionImageSide),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return rendered;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPoint text(margin - left, margin - top + metrics.ascent());
    if (drawShadow) {
        painter.setPen(windowsColor(caption.shadowColor));
        painter.drawText(text + QPoint(shadowX, shadowY), caption.text);
    }
    painter.setPen(windowsColor(caption.textColor));
    painter.drawText(text, caption.text);
    painter.end();

    rendered.image = std::move(image);
    rendered.origin =
        QPoint(scaled(captionLeft) - margin + left, scaled(captionTop) - margin + top);
    return rendered;
}

CaptionOverlay::CaptionOverlay(QList<QString> captionRecords, double scale)
    : m_records(std::move(captionRecords)), m_scale(scale)
{}

void CaptionOverlay::draw(QImage& frame, int pictureIndex)
{
    if (pictureIndex < 0 || pictureIndex >= m_records.size())
        return;
    const auto start = std::chrono::steady_clock::now();
    if (pictureIndex != m_cachedIndex) {
        m_cachedIndex = pictureIndex;
        m_cached = {};
        const Result<CaptionRecord> caption = parseCaptionRecord(m_records.at(pictureIndex));
        if (caption)
            m_cached = renderCaption(*caption, m_scale);
    }
    if (!m_cached.image.isNull()) {
        QPainter painter(&frame);
        painter.drawImage(m_cached.origin, m_cached.image);
    }
    m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace lumetta
