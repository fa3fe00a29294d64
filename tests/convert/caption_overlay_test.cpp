#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "convert/caption_overlay.h"
#include "convert/output_types.h"
#include "convert/test_application.h"

namespace lumetta {
namespace {

using testing::ensureApplication;

QImage blackFrame()
{
    QImage frame(720, 480, QImage::Format_RGB32);
    frame.fill(Qt::black);
    return frame;
}

// The bounding box of the pixels with the given colour (exact match).
QRect pixelsOf(const QImage& frame, QRgb colour)
{
    QRect box;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// White 36-point text (48 pixels) with a pure red shadow (Windows value 255) at (3, 2).
const QString whiteWithRedShadow =
    QStringLiteral("0|0|36|16777215|0|0|3|2|255|1|Holiday|0|0|Arial||");

TEST(CaptionOverlayTest, CaptionIsDrawnAtItsPlaceWithItsShadow)
{
    ensureApplication();
    CaptionOverlay overlay({whiteWithRedShadow});
    QImage frame = blackFrame();
    overlay.draw(frame, 0);

    const QRect text = pixelsOf(frame, qRgb(255, 255, 255));
    const QRect shadow = pixelsOf(frame, qRgb(255, 0, 0));
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(shadow.isEmpty());
    // The text starts just right of x = 20, its capitals' tops a little below y = 8 (inside the
    // 48-pixel cell), and it stays within a line.
    EXPECT_GE(text.left(), 20);
    EXPECT_LE(text.left(), 28);
    EXPECT_GE(text.top(), 8);
    EXPECT_LE(text.top(), 24);
    EXPECT_LE(text.bottom(), 8 + 60);
    EXPECT_GT(text.width(), 100); // "Holiday" at 48 pixels
    // The shadow is the text moved by (3, 2), under the text.
    EXPECT_EQ(shadow.right(), text.right() + 3);
    EXPECT_EQ(shadow.bottom(), text.bottom() + 2);
    // Nothing far from the caption.
    EXPECT_EQ(pixelsOf(frame.copy(0, 100, 720, 380), qRgb(255, 255, 255)), QRect());

    // The same frame again draws the same pixels (the caption is cached).
    QImage again = blackFrame();
    overlay.draw(again, 0);
    EXPECT_EQ(again, frame);
}

TEST(CaptionOverlayTest, NothingIsDrawnWithoutAUsableCaption)
{
    ensureApplication();
    CaptionOverlay overlay({QStringLiteral("0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||"),
                            QStringLiteral("0|0|big|16777215|0|0|3|2|255|1|Broken|0|0|Arial||"),
                            whiteWithRedShadow});
    const QImage black = blackFrame();
    for (int picture : {0, 1, -1, 3}) {
        QImage frame = blackFrame();
        overlay.draw(frame, picture);
        EXPECT_EQ(frame, black) << "picture " << picture;
    }
}

TEST(CaptionOverlayTest, ColoursAreWindowsValuesAndSizesArePoints)
{
    ensureApplication();
    CaptionRecord caption;
    caption.text = QStringLiteral("HHHH");
    caption.fontName = QStringLiteral("Arial");
    caption.fontSize = 18;        // 24 pixels
    caption.textColor = 0xff0000; // blue in a Windows colour value
    caption.shadowOffsetX = 0;
    caption.shadowOffsetY = 0;
    const RenderedCaption rendered = renderCaption(caption);
    ASSERT_FALSE(rendered.image.isNull());
    QImage frame = blackFrame();
    {
        QPainter painter(&frame);
        painter.drawImage(rendered.origin, rendered.image);
    }
    const QRect blue = pixelsOf(frame, qRgb(0, 0, 255));
    ASSERT_FALSE(blue.isEmpty());
    // Capital H of a 24-pixel Arial face is about 17 pixels high.
    EXPECT_GE(blue.height(), 14);
    EXPECT_LE(blue.height(), 20);
}

// Sizes and offsets come from project files and may be anything an int holds: 22369622 points
// overflowed the count of pixels. However large, a caption is drawn into a picture no larger than
// a few frames, and the part that shows is drawn.
TEST(CaptionOverlayTest, HugeSizesAndOffsetsStayWithinBounds)
{
    ensureApplication();
    const QString records[] = {
        QStringLiteral("0|0|22369622|16777215|0|0|1|1|255|1|H|0|0|Arial||"),
        QStringLiteral("0|0|2147483647|16777215|0|0|-2147483648|2147483647|255|1|H|0|0|Arial||"),
        QStringLiteral("0|0|600|16777215|0|0|1999|-1999|255|1|%1|0|0|Arial||")
            .arg(QString(300, u'W')),
    };
    for (const QString& record : records) {
        SCOPED_TRACE(record.left(40).toStdString());
        CaptionOverlay overlay({record});
        QImage frame = blackFrame();
        overlay.draw(frame, 0);
        EXPECT_FALSE(pixelsOf(frame, qRgb(255, 255, 255)).isEmpty());
        const Result<CaptionRecord> caption = parseCaptionRecord(record);
        ASSERT_TRUE(caption.ok());
        const RenderedCaption rendered = renderCaption(*caption, 2.25);
        ASSERT_FALSE(rendered.image.isNull());
        EXPECT_LE(rendered.image.width(), 4096);
        EXPECT_LE(rendered.image.height(), 4096);
    }
}

// The bounding box of every pixel that is not black.
QRect inkOf(const QImage& frame)
{
    QRect box;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if ((frame.pixel(x, y) & 0xffffff) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

struct LongTextCase
{
    OutputTypeNumber type;
    int points;
    const char* text;
};

// A text wider than the frame wraps (or, when even wrapped it would run below the picture,
// shrinks) so that the text and its shadow stay inside the part of the frame every TV shows.
TEST(CaptionOverlayTest, LongTextStaysInsideTheTitleSafeArea)
{
    ensureApplication();
    const QString sentence =
        QStringLiteral("Our summer holidays by the sea with the whole family ");
    const LongTextCase cases[] = {
        {OutputTypeNumber::NtscVcd, 18, "sentence"},
        {OutputTypeNumber::PalVcd, 36, "sentence x8"}, // too long even wrapped: shrinks
        {OutputTypeNumber::Hd1080, 24, "sentence"},
        {OutputTypeNumber::Hd720, 24, "chinese"},    // no spaces to break at
        {OutputTypeNumber::NtscDvd, 18, "one word"}, // a single word longer than the line
    };
    for (const LongTextCase& c : cases) {
        const OutputType& type = *findOutputType(c.type);
        const QString name = QString::fromUtf8(c.text);
        QString text = sentence.repeated(2);
        if (name == QStringLiteral("sentence x8"))
            text = sentence.repeated(8);
        else if (name == QStringLiteral("chinese"))
            text =
                QStringLiteral("我们在海边度过了一个非常愉快的暑假，全家人都很开心。").repeated(2);
        else if (name == QStringLiteral("one word"))
            text = QString(120, u'W');
        SCOPED_TRACE(type.shortName.toStdString() + " " + c.text);
        const QString record =
            QStringLiteral("0|0|%1|16777215|0|0|3|3|255|1|%2|0|0|Arial||").arg(c.points).arg(text);
        QImage frame(type.width, type.height, QImage::Format_RGB32);
        frame.fill(Qt::black);
        CaptionOverlay overlay({record}, type.captionScale);
        overlay.draw(frame, 0);

        const QRect ink = inkOf(frame);
        const QRect safe = titleSafeArea(frame.size());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.right(), safe.right());
        EXPECT_LE(ink.bottom(), safe.bottom());
        EXPECT_GE(ink.left(), int(20 * type.captionScale) - 2); // glyphs may overhang a little
        // It uses the room it has: several lines across most of the safe width.
        EXPECT_GT(ink.right(), safe.left() + safe.width() * 3 / 4);
        const int oneLine = c.points * 96 / 72 * type.captionScale * 3 / 2;
        EXPECT_GT(ink.height(), oneLine);
    }
    // The same long text without a frame to fit stays one line, as before.
    const Result<CaptionRecord> caption = parseCaptionRecord(
        QStringLiteral("0|0|18|16777215|0|0|1|1|255|1|%1|0|0|Arial||").arg(sentence.repeated(2)));
    ASSERT_TRUE(caption.ok());
    EXPECT_GT(renderCaption(*caption).image.width(), 720);
}

// Greek and Chinese letters are drawn from a face that has them when the chosen face (here the
// Arial stand-in) lacks them: each letter its own shape, not the same empty box.
TEST(CaptionOverlayTest, NonLatinTextIsDrawnWithItsLetters)
{
    ensureApplication();
    const auto drawn = [](const QString& text) {
        CaptionRecord caption;
        caption.text = text;
        caption.fontName = QStringLiteral("Arial");
        caption.fontSize = 36;
        caption.textColor = 0xffffff;
        const RenderedCaption rendered = renderCaption(caption);
        return rendered.image;
    };
    const std::pair<const char*, const char*> letterPairs[] = {
        {"你", "好"}, {"界", "海"}, {"λ", "Ω"}, {"ж", "ф"}};
    for (const auto& [first, second] : letterPairs) {
        const QString a = QString::fromUtf8(first);
        const QString b = QString::fromUtf8(second);
        SCOPED_TRACE(first);
        CaptionRecord caption;
        caption.fontName = QStringLiteral("Arial");
        caption.text = a + b;
        EXPECT_EQ(captionCharactersWithoutGlyphs(caption), QString());
        const QImage imageA = drawn(a);
        const QImage imageB = drawn(b);
        ASSERT_FALSE(imageA.isNull());
        EXPECT_NE(imageA, imageB);
    }
    // Characters no face has are told apart, and are what an empty box looks like.
    CaptionRecord unassigned;
    unassigned.fontName = QStringLiteral("Arial");
    unassigned.text = QStringLiteral("a\u0378b\u0379\u0378");
    EXPECT_EQ(captionCharactersWithoutGlyphs(unassigned), QStringLiteral("\u0378\u0379"));
    EXPECT_EQ(drawn(QStringLiteral("\u0378")), drawn(QStringLiteral("\u0379")));
}

} // namespace
} // namespace lumetta
