/*
 * Reads, builds and edits caption records, which are lines of fields separated by "|" and numbered
 * from 1. parseCaptionRecord pulls the numeric settings, the text and the font name into a
 * CaptionRecord. withCaptionField and captionField write or read a single field as text, and
 * withCaptionField first pads a short record from the default record. Text placed in a field
 * passes through storableCaptionText, so it cannot add fields or lines.
 */
#include "project/caption_record.h"

#include <algorithm>

#include <QStringList>
#include <QStringView>

#include "base/file_names.h"
#include "project/project_data.h"

namespace lumetta {

namespace {

// Field n (from 1) of a record: the text between the (n-1)th and the nth "|", empty when the
// record has fewer fields.
class FieldReader
{
public:
    explicit FieldReader(QStringView record) : m_record(record) {}

    // Each call consumes one field, and once m_position passes the end further calls return empty
    // views: "a|b" gives "a", then "b", then empty.
    QStringView next()
    {
        if (m_position > m_record.size())
            return {};
        const qsizetype bar = m_record.indexOf(u'|', m_position);
        const qsizetype end = bar < 0 ? m_record.size() : bar;
        const QStringView field = m_record.mid(m_position, end - m_position);
        m_position = end + 1;
        return field;
    }

private:
    QStringView m_record;
    qsizetype m_position = 0;
};

// A 32-bit whole number in decimal, as the record's writers store every number.
Result<std::int32_t> wholeNumber(QStringView field, int fieldNumber)
{
    bool ok = false;
    // An empty field, other characters or a value beyond the int range fails, and the error names
    // the field number.
    const int value = field.toInt(&ok);
    if (!ok) {
        return Error{QStringLiteral("caption field %1 is \"%2\", not a whole number")
                         .arg(fieldNumber)
                         .arg(field.toString())};
    }
    return value;
}

} // namespace

QString defaultCaptionRecordText()
{
    return QString::fromUtf16(defaultCaptionRecord);
}

Result<CaptionRecord> parseCaptionRecord(const QString& record)
{
    FieldReader reader(record);
    // Indexed from 1 to match field numbers, so slot 0 stays unused; fields missing from a short
    // record are empty views.
    QStringView fields[15];
    for (int number = 1; number <= 14; ++number)
        fields[number] = reader.next();

    CaptionRecord parsed;
    std::int32_t numbers[15] = {};
    // Only these fields must be numbers, checked in this order; the first bad one ends parsing, so
    // a record cut short before field 10 fails.
    for (const int number : {1, 3, 4, 7, 8, 9, 10}) {
        const Result<std::int32_t> value = wholeNumber(fields[number], number);
        if (!value)
            return value.error();
        numbers[number] = *value;
    }
    // Only the low 8 bits of the character set count: 300 gives 44.
    parsed.charset = static_cast<std::uint8_t>(numbers[1] & 0xff);
    parsed.fontSize = numbers[3];
    // Negative values wrap to their 32-bit pattern, so −1 becomes 0xffffffff.
    parsed.textColor = static_cast<std::uint32_t>(numbers[4]);
    parsed.shadowOffsetX = numbers[7];
    parsed.shadowOffsetY = numbers[8];
    parsed.shadowColor = static_cast<std::uint32_t>(numbers[9]);
    parsed.reservedNumber = numbers[10];
    parsed.text = fields[11].toString();
    parsed.fontName = fields[14].toString();
    return parsed;
}

QString captionRecordWithText(const QString& text)
{
    // Sixteen fields with the text in field 11, the same count withCaptionField pads to.
    return QStringLiteral("0|0|18|12632256|0|0|1|1|4194368|1|") + storableCaptionText(text) +
           QStringLiteral("|0|0|Arial||");
}

QString storableCaptionText(const QString& text)
{
    QString safeText = text;
    safeText.replace(u'|', captionBarStandIn);
    safeText.replace(u'\r', u' ');
    safeText.replace(u'\n', u' ');
    return safeText;
}

QString withCaptionField(const QString& record, CaptionField field, const QString& value)
{
    constexpr qsizetype recordFields = 16;
    QStringList fields = record.split(u'|');
    // A short record, even an empty one, takes the default record's later fields; a longer record
    // keeps its extra fields.
    if (fields.size() < recordFields) {
        const QStringList defaults = defaultCaptionRecordText().split(u'|');
        for (qsizetype number = fields.size(); number < recordFields; ++number)
            fields.append(defaults.at(number));
    }
    // CaptionField values are field numbers counted from 1.
    fields[static_cast<int>(field) - 1] = storableCaptionText(value);
    return fields.join(u'|');
}

QString withCaptionField(const QString& record, CaptionField field, std::int64_t number)
{
    return withCaptionField(record, field, QString::number(number));
}

QString captionField(const QString& record, CaptionField field)
{
    return record.section(u'|', static_cast<int>(field) - 1, static_cast<int>(field) - 1);
}

std::uint32_t windowsColorValue(QRgb colour)
{
    // Red goes in the low byte and blue in bits 16 to 23, so pure red gives 255 and pure blue
    // gives 0xff0000.
    return std::uint32_t(qRed(colour)) | std::uint32_t(qGreen(colour)) << 8 |
           std::uint32_t(qBlue(colour)) << 16;
}

QRgb colorOfWindowsValue(std::uint32_t value)
{
    // The high byte is ignored and the result is opaque.
    return qRgb(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

QString pictureFileName(const QString& path)
{
    return path.mid(fileNameStart(path));
}

QString pictureFileNameWithoutExtension(const QString& path)
{
    const QString name = pictureFileName(path);
    // The name is cut at its first dot, so "a.b.jpg" gives "a" and ".jpg" gives an empty name.
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

} // namespace lumetta
