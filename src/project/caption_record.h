#pragma once

#include <cstdint>

#include <QColor>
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
// write it (the text made storable, see storableCaptionText).
QString captionRecordWithText(const QString& text);

// The character a "|" in a caption becomes.
inline constexpr char16_t captionBarStandIn = u'\u00a6';

// `text` as a record can hold it: a "|" would shift every later field, so it becomes a broken
// bar "¦" (U+00A6), which every caption face has and which looks like one; line breaks become
// spaces, since a record is one line of the project file.
QString storableCaptionText(const QString& text);

// The fields of a record that the caption editor writes, by their number in the record.
enum class CaptionField
{
    FontSize = 3,
    TextColor = 4,
    ShadowOffsetX = 7,
    ShadowOffsetY = 8,
    ShadowColor = 9,
    Text = 11,
    FontName = 14,
};

// `record` with one field replaced and every other field kept exactly as it was written. A
// record of fewer than sixteen fields is completed with the default record's fields first.
// Texts (caption and font name) are made storable.
QString withCaptionField(const QString& record, CaptionField field, const QString& value);
QString withCaptionField(const QString& record, CaptionField field, std::int64_t number);
// The field as written in `record` (empty when the record is shorter).
QString captionField(const QString& record, CaptionField field);

// A Windows colour value (red in the lowest byte) and back.
std::uint32_t windowsColorValue(QRgb colour);
QRgb colorOfWindowsValue(std::uint32_t value);

// The file name part of a path: the text after the last "/" or "\".
QString pictureFileName(const QString& path);
// That file name up to, not including, its first "." (the whole name when it has none).
QString pictureFileNameWithoutExtension(const QString& path);

} // namespace lumetta
