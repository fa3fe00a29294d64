/*
 * Builds the list of transition-style icons once, in the constructor. Two contrasting 48 x 48
 * pictures are drawn; a hard-edged split between them stands for style 0, and each style from 1 to
 * 150 is run through a real transition engine to its half-way frame. Three hand-drawn 16 x 16
 * symbols follow. Every picture icon is shrunk and outlined by framed(), while the symbols start
 * from a transparent canvas. The random seed is saved before the effects run and put back
 * afterwards, and icon() returns references into the list, falling back to the first icon for an
 * index out of range.
 */
#include "windows/transition_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "media/bitmap_image.h"
#include "transitions/bitmap.h"
#include "transitions/random.h"
#include "transitions/transition_engine.h"

namespace lumetta {

namespace {

// The effects are drawn larger than the icon and scaled down, so that thin strips and small
// squares still show as a pattern.
constexpr int kRenderSize = 48;

// Outgoing picture: dark blue with a faint lighter band. Incoming: warm yellow with a white sun,
// so both moving edges and revealed areas stand out.
QImage outgoingPicture()
{
    QImage image(kRenderSize, kRenderSize, QImage::Format_RGB32);
    image.fill(QColor(28, 52, 112));
    QPainter painter(&image);
    // The lighter band covers the bottom third: at 48 pixels it starts at row 32 and is 16 rows
    // high.
    painter.fillRect(0, kRenderSize * 2 / 3, kRenderSize, kRenderSize / 3, QColor(40, 76, 150));
    return image;
}

QImage incomingPicture()
{
    QImage image(kRenderSize, kRenderSize, QImage::Format_RGB32);
    image.fill(QColor(246, 176, 36));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 244, 200));
    // The sun's box starts 9.6 pixels from the top-left corner and is 16.8 pixels across.
    painter.drawEllipse(
        QRectF(kRenderSize * 0.2, kRenderSize * 0.2, kRenderSize * 0.35, kRenderSize * 0.35));
    // A darker orange strip fills the bottom quarter, rows 36 to 47.
    painter.fillRect(0, kRenderSize * 3 / 4, kRenderSize, kRenderSize / 4, QColor(200, 96, 20));
    return image;
}

QImage framed(const QImage& picture)
{
    // Scales the 48 x 48 frame to 16 x 16 without keeping the aspect ratio, then converts it to
    // the same premultiplied format that blankIcon() uses.
    QImage icon = picture
                      .scaled(TransitionIcons::kIconSize, TransitionIcons::kIconSize,
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&icon);
    painter.setPen(QColor(60, 60, 60));
    // With a one-pixel pen, drawRect covers width + 1 pixels, so 15 puts the outline on the last
    // row and column.
    painter.drawRect(0, 0, TransitionIcons::kIconSize - 1, TransitionIcons::kIconSize - 1);
    return icon;
}

QImage blankIcon()
{
    QImage icon(TransitionIcons::kIconSize, TransitionIcons::kIconSize,
                QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    return icon;
}

// Style 0 is a cut: half old picture, half new, with a hard edge.
QImage cutIcon(const QImage& outgoing, const QImage& incoming)
{
    // Copies the whole old picture, then paints the right half of the new one (x from 24) over the
    // same region. A 4-pixel white line centred on x = 24 marks the edge.
    QImage frame = outgoing.copy();
    QPainter painter(&frame);
    painter.drawImage(QRect(kRenderSize / 2, 0, kRenderSize / 2, kRenderSize), incoming,
                      QRect(kRenderSize / 2, 0, kRenderSize / 2, kRenderSize));
    painter.fillRect(kRenderSize / 2 - 2, 0, 4, kRenderSize, Qt::white);
    return framed(frame);
}

QImage effectIcon(int style, const transitions::Bitmap& outgoing,
                  const transitions::Bitmap& incoming)
{
    // Show the outgoing picture whole, then run the style to half-way towards the incoming one.
    transitions::TransitionEngine engine;
    // The first pass is run to 100 and stopped before the style is set, so that the styled pass
    // starts from a screen that holds the outgoing picture.
    engine.setPicture(outgoing);
    engine.execute();
    engine.setProgress(100);
    engine.stop();
    engine.setStyle(style);
    engine.setPicture(incoming);
    engine.execute();
    engine.setProgress(50);
    // The screen is read while the engine still stands at 50, before stop().
    QImage frame = imageFromBitmap(engine.screen());
    engine.stop();
    return framed(frame);
}

QImage folderIcon()
{
    QImage icon = blankIcon();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(150, 110, 20));
    painter.setBrush(QColor(232, 190, 80));
    // The tab is drawn first and the body over it. The .5 offsets put the one-pixel pen on pixel
    // centres.
    painter.drawRoundedRect(QRectF(1.5, 2.5, 6, 3), 1, 1);
    painter.setBrush(QColor(250, 214, 110));
    painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1, 1);
    return icon;
}

QImage randomIcon()
{
    QImage icon = blankIcon();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(90, 20, 20));
    painter.setBrush(QColor(214, 50, 50));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Five pips in the layout of a die's five.
    for (const QPointF centre :
         {QPointF(5, 5), QPointF(11, 5), QPointF(8, 8), QPointF(5, 11), QPointF(11, 11)})
        painter.drawEllipse(centre, 1.4, 1.4);
    return icon;
}

QImage serialIcon()
{
    QImage icon = blankIcon();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colors[] = {QColor(40, 110, 200), QColor(40, 150, 90), QColor(230, 140, 30)};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(colors[i].darker(150));
        painter.setBrush(colors[i]);
        // The bars are 5 pixels apart, each 4 taller and starting 4 higher than the last: heights
        // 5, 9 and 13, all ending at y = 15.5.
        painter.drawRect(QRectF(0.5 + i * 5, 10.5 - i * 4, 4, 5 + i * 4));
    }
    return icon;
}

} // namespace

TransitionIcons::TransitionIcons()
{
    // The effect passes may use the program-wide generator, so its seed is captured here and
    // restored at the end.
    const std::uint32_t seed = transitions::randomSeed();
    const QImage outgoingImage = outgoingPicture();
    const QImage incomingImage = incomingPicture();
    const transitions::Bitmap outgoing = bitmapFromImage(outgoingImage);
    const transitions::Bitmap incoming = bitmapFromImage(incomingImage);

    m_icons.reserve(kIconCount);
    // Icons are appended in style order, so index equals style: 0 is the cut, 1 to 150 the
    // effects, then 151, 152 and 153 as the header's constants name them, 154 in all.
    m_icons.append(cutIcon(outgoingImage, incomingImage));
    for (int style = 1; style < kGroupIcon; ++style)
        m_icons.append(effectIcon(style, outgoing, incoming));
    m_icons.append(folderIcon());
    m_icons.append(randomIcon());
    m_icons.append(serialIcon());
    transitions::setRandomSeed(seed);
}

const QImage& TransitionIcons::icon(int index) const
{
    // Any out-of-range index gets icon 0. The constructor always fills the list, so first() has an
    // element.
    if (index < 0 || index >= count())
        return m_icons.first();
    return m_icons.at(index);
}

} // namespace lumetta
