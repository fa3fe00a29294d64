#include "convert/caption_overlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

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
// A text fitted into the title-safe area is made no smaller than this (pixels on a disc frame).
constexpr int smallestFittedPixels = 8;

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
    font.setPixelSize(static_cast<int>(std::clamp<std::int64_t>(
        scale == 1.0 ? pixels : std::llround(scaledPixels), 1, largestCaptionPixels)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The text broken into lines no wider than `width` pixels: between words where it has spaces,
// anywhere in a word longer than the line (and between the characters of scripts written
// without spaces).
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(text);
    return lines;
}

int blockHeight(const QFontMetrics& metrics, qsizetype lines)
{
    return metrics.height() + static_cast<int>(lines - 1) * metrics.lineSpacing();
}

// The lines of a text too wide for `width`: wrapped, and the font made smaller (down to
// `smallestPixels`) until the lines fit in `height`. What still does not fit at the smallest
// size is cut, the last line shown ending in "…".
QStringList fittedLines(const QString& text, QFont& font, int width, int height, int smallestPixels)
{
    for (;;) {
        QStringList lines = wrappedLines(text, font, width);
        const QFontMetrics metrics(font);
        if (blockHeight(metrics, lines.size()) <= height)
            return lines;
        const int pixels = font.pixelSize();
        if (pixels <= smallestPixels) {
            const qsizetype kept = std::clamp<qsizetype>(1 + (height - metrics.height()) /
                                                                 std::max(1, metrics.lineSpacing()),
                                                         1, lines.size());
            const QString rest = QStringList(lines.mid(kept - 1)).join(u' ');
            lines.resize(kept);
            lines.back() = metrics.elidedText(rest, Qt::ElideRight, width);
            return lines;
        }
        font.setPixelSize(std::max(smallestPixels, pixels * 9 / 10));
    }
}

} // namespace

QRect titleSafeArea(QSize frameSize)
{
    if (frameSize.isEmpty())
        return {};
    const int percent = frameSize.height() > 576 ? 5 : 10;
    const int marginX = frameSize.width() * percent / 100;
    const int marginY = frameSize.height() * percent / 100;
    return {marginX, marginY, frameSize.width() - 2 * marginX, frameSize.height() - 2 * marginY};
}

RenderedCaption renderCaption(const CaptionRecord& caption, double scale, QSize frameSize)
{
    RenderedCaption rendered;
    if (caption.text.isEmpty() || caption.fontSize <= 0 || !(scale > 0.0))
        return rendered;
    QFont font = captionFont(caption, scale);
    const auto scaled = [scale](int value) {
        return static_cast<int>(std::lround(std::clamp(value * scale, -1e6, 1e6)));
    };
    const int shadowX = scaled(caption.shadowOffsetX);
    const int shadowY = scaled(caption.shadowOffsetY);
    // Keep pictures sane for absurd offsets: a shadow beyond any frame is not drawn.
    constexpr int maximumOffset = 2000;
    const bool drawShadow = std::abs(shadowX) < maximumOffset && std::abs(shadowY) < maximumOffset;
    const QPoint corner(scaled(captionLeft), scaled(captionTop));

    QStringList lines{caption.text};
    if (!frameSize.isEmpty()) {
        // The text and its shadow end inside the title-safe area.
        const QRect safe = titleSafeArea(frameSize);
        const int width = safe.right() + 1 - (drawShadow ? std::max(0, shadowX) : 0) - corner.x();
        const int height = safe.bottom() + 1 - (drawShadow ? std::max(0, shadowY) : 0) - corner.y();
        if (width > 0 && height > 0 && QFontMetrics(font).horizontalAdvance(caption.text) > width)
            lines = fittedLines(caption.text, font, width, height,
                                std::max(6, scaled(smallestFittedPixels)));
    }

    const QFontMetrics metrics(font);
    // Room for glyphs that reach outside their advance (italics, accents).
    const int margin = metrics.height() / 4 + 2;
    int widest = 0;
    for (const QString& line : std::as_const(lines))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // What lies beyond the largest frame is never seen; a long text at a large size would
    // otherwise ask for a picture of gigabytes.
    const int textWidth = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{widest} + 2 * margin, 1, largestCaptionImageSide));
    const int textHeight = blockHeight(metrics, lines.size()) + 2 * margin;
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
    const auto drawLines = [&](QPoint firstBaseline) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(firstBaseline + QPoint(0, static_cast<int>(i) * metrics.lineSpacing()),
                             lines.at(i));
    };
    const QPoint text(margin - left, margin - top + metrics.ascent());
    if (drawShadow) {
        painter.setPen(windowsColor(caption.shadowColor));
        drawLines(text + QPoint(shadowX, shadowY));
    }
    painter.setPen(windowsColor(caption.textColor));
    drawLines(text);
    painter.end();

    rendered.image = std::move(image);
    rendered.origin = corner - QPoint(margin, margin) + QPoint(left, top);
    return rendered;
}

QString captionCharactersWithoutGlyphs(const CaptionRecord& caption)
{
    CaptionRecord sized = caption;
    sized.fontSize = 18;
    const QFont font = captionFont(sized, 1.0);
    QString missing;
    const QList<uint> characters = caption.text.toUcs4();
    for (const uint character : characters) {
        const QString single = QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1);
        if (single.trimmed().isEmpty() || missing.contains(single))
            continue;
        QTextLayout layout(single, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Glyph 0 of a face is the box it draws for a character it does not have.
        bool drawn = true;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes())
                drawn = drawn && glyph != 0;
        }
        if (!drawn)
            missing.append(single);
    }
    return missing;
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
            m_cached = renderCaption(*caption, m_scale, frame.size());
    }
    if (!m_cached.image.isNull()) {
        QPainter painter(&frame);
        painter.drawImage(m_cached.origin, m_cached.image);
    }
    m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace lumetta
