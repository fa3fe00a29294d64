#pragma once

#include <cstdint>

#include <QString>

#include "base/result.h"

namespace lumetta {

// A picture's caption as the overlay uses it, parsed from its record text: sixteen fields
// separated by "|", without escaping,
//   charset|0|size|colour|0|0|shadowX|shadowY|shadowColour|reserved|text|0|0|font||
// Colours are Windows colour values (red in the lowest byte) in decimal.
struct CaptionRecord
{
    std::uint8_t charset = 0;
    std::int32_t fontSize = 0;
    std::uint32_t textColor = 0;
    std::int32_t shadowOffsetX = 0;
    std::int32_t shadowOffsetY = 0;
    std::uint32_t shadowColor = 0;
    std::int32_t reservedNumber = 0;
    QString text; // empty: no caption
    QString fontName;

    friend bool operator==(const CaptionRecord&, const CaptionRecord&) = default;
};

// The record of a new picture: no text, Arial 18 in light grey with a dark purple shadow.
QString defaultCaptionRecordText();

// Parses fields 1 to 14; fields 1, 3, 4, 7, 8, 9 and 10 must be whole numbers (only the low 8
// bits of the character set count), fields 11 and 14 are taken as they are. A record with fewer
// than ten fields fails, one with ten to thirteen parses with an empty font name. The error
// names the field and its text.
Result<CaptionRecord> parseCaptionRecord(const QString& record);

// The default record with `text` as its caption, as the "picture name as the text" commands
// write it. A "|" in the text would shift every later field, so it is written as a broken bar
// "¦" (U+00A6); line breaks become spaces, since a record is one line of the project file.
QString captionRecordWithText(const QString& text);

// The file name part of a path: the text after the last "/" or "\".
QString pictureFileName(const QString& path);
// That file name up to, not including, its first "." (the whole name when it has none).
QString pictureFileNameWithoutExtension(const QString& path);

} // namespace lumetta
