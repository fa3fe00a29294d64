#pragma once

#include <optional>

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "project/caption_record.h"

namespace lumetta {

// Top-left corner of every caption in the frame, whatever the output size.
inline constexpr int captionLeft = 20;
inline constexpr int captionTop = 8;

// A caption drawn once into a small transparent picture, ready to be laid over frames.
struct RenderedCaption
{
    QImage image;  // Format_ARGB32_Premultiplied; null when there is nothing to draw
    QPoint origin; // where image's top-left goes in the frame
};

// Draws a caption: the shadow at the shadow offset first, then the text on top, its cell's
// top-left corner at (captionLeft, captionTop). The font is the record's face at its size in
// points at 96 pixels per inch; the character set chooses a face that has the script's letters
// when the named one lacks them, and letters no chosen face has come from another face of the
// system that has them. Colours are Windows colour values (red in the low byte). Nothing for an
// empty text or a size of 0 or less.
//
// `scale` enlarges everything (size, corner, shadow offsets) for frames taller than a disc's,
// so that the caption keeps its share of the picture.
//
// Given the frame's size, a text too wide for the frame's title-safe area (what every TV shows,
// see titleSafeArea) is wrapped onto further lines, between words where it has spaces; lines
// that would run below the area make the letters smaller until they fit, the shadow included.
// A caption that fits on one line is drawn as without the frame.
RenderedCaption renderCaption(const CaptionRecord& caption, double scale = 1.0,
                              QSize frameSize = QSize());

// The part of a frame that every TV shows, even one that overscans: on disc frames the middle
// four fifths of the width and height, on HD frames (taller than 576 lines) the middle nine
// tenths.
QRect titleSafeArea(QSize frameSize);

// The characters of the caption's text that no face on this system can draw (they would show
// as empty boxes), each once, in the order of the text; empty when every one can be drawn.
QString captionCharactersWithoutGlyphs(const CaptionRecord& caption);

// Lays the caption of each picture over the frames of its segment, fitted to the frame's
// title-safe area. The caption of a picture is rendered once, the first time one of its frames
// comes by; each frame then only gets the blend. A record that does not parse draws nothing.
class CaptionOverlay
{
public:
    explicit CaptionOverlay(QList<QString> captionRecords, double scale = 1.0);

    // Draws the caption of picture `pictureIndex` onto `frame`; nothing for -1 (the first-frame
    // picture) or an index outside the list.
    void draw(QImage& frame, int pictureIndex);

    double seconds() const { return m_seconds; }

private:
    QList<QString> m_records;
    double m_scale = 1.0;
    int m_cachedIndex = -2;
    RenderedCaption m_cached;
    double m_seconds = 0.0;
};

} // namespace lumetta
