/*
 * Tests the caption record: a line of '|'-separated fields parsed into a CaptionRecord, written
 * from a text, and edited one field at a time. Parsing needs at least ten fields and whole numbers
 * where it reads them, while positions it does not read may hold anything. withCaptionField
 * changes one field's text, replaces bars and line breaks in captions, and keeps every other
 * field's text as it was. Helpers also convert colours to and from Windows values and take file
 * names from paths.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "project/caption_record.h"

namespace lumetta {
namespace {

CaptionRecord defaultValues()
{
    // The same values the default record text parses to, field for field.
    CaptionRecord record;
    record.charset = 0;
    record.fontSize = 18;
    record.textColor = 12632256;
    record.shadowOffsetX = 1;
    record.shadowOffsetY = 1;
    record.shadowColor = 4194368;
    record.reservedNumber = 1;
    record.fontName = QStringLiteral("Arial");
    return record;
}

// Takes the record by value, so each case changes its own copy and the default stays as it was.
CaptionRecord with(CaptionRecord record, const std::function<void(CaptionRecord&)>& change)
{
    change(record);
    return record;
}

TEST(ParseCaptionRecord, Table)
{
    struct Case
    {
        const char* record;
        std::optional<CaptionRecord> expected; // none: the parse fails
    };
    // Charset 300 parses as 44, the same as 300 mod 256. Ten fields parse with empty text and font
    // name. An empty, non-numeric, fractional or too large number in a read field fails, but
    // fields 1, 4, 5, 11 and 12 are never read.
    const Case cases[] = {
        {"0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||", defaultValues()},
        {"0|0|18|12632256|0|0|1|1|4194368|1|beach.jpg|0|0|Arial||",
         with(defaultValues(), [](CaptionRecord& r) { r.text = QStringLiteral("beach.jpg"); })},
        {"300|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||",
         with(defaultValues(), [](CaptionRecord& r) { r.charset = 44; })},
        {"0|0|18|12632256|0|0|1|1|4194368|1",
         with(defaultValues(), [](CaptionRecord& r) { r.fontName.clear(); })},
        {"0|0|18|12632256|0|0|1|1|4194368|1|Hi|0|0", with(defaultValues(),
                                                          [](CaptionRecord& r) {
                                                              r.text = QStringLiteral("Hi");
                                                              r.fontName.clear();
                                                          })},
        {"238|9|24|255|9|9|-2|3|0|7|Zürich|9|9|DejaVu Sans|x|y",
         CaptionRecord{238, 24, 255, -2, 3, 0, 7, QStringLiteral("Zürich"),
                       QStringLiteral("DejaVu Sans")}},
        {"0|0|18|12632256|0|0|1|1|4194368", std::nullopt}, // nine fields
        {"", std::nullopt},
        {"0|0||12632256|0|0|1|1|4194368|1||0|0|Arial||", std::nullopt},     // empty size
        {"0|0|18|light|0|0|1|1|4194368|1||0|0|Arial||", std::nullopt},      // colour not a number
        {"0|0|18|12632256|0|0|1.5|1|4194368|1||0|0|Arial||", std::nullopt}, // not whole
        {"0|0|18|12632256|0|0|1|1|4194368|99999999999||0|0|Arial||", std::nullopt}, // too big
        {"0|x|18|12632256|y|z|1|1|4194368|1||w|v|Arial||", defaultValues()},        // unread fields
    };
    for (const Case& c : cases) {
        const Result<CaptionRecord> parsed = parseCaptionRecord(QString::fromUtf8(c.record));
        // A case expects success exactly when it has a value, and every failure must carry a
        // message.
        ASSERT_EQ(parsed.ok(), c.expected.has_value()) << c.record;
        if (parsed.ok())
            EXPECT_EQ(*parsed, *c.expected) << c.record;
        else
            EXPECT_FALSE(parsed.errorMessage().isEmpty());
    }
}

TEST(CaptionRecordWriters, NameRecordKeepsTheFormatAndMakesABarHarmless)
{
    EXPECT_EQ(captionRecordWithText(QStringLiteral("beach.jpg")),
              QStringLiteral("0|0|18|12632256|0|0|1|1|4194368|1|beach.jpg|0|0|Arial||"));
    EXPECT_EQ(defaultCaptionRecordText(), captionRecordWithText(QString()));

    // A bar in the text becomes '¦' and a line break a space, so the field count stays the same
    // and the font name is still read from its own place.
    const Result<CaptionRecord> parsed =
        parseCaptionRecord(captionRecordWithText(QStringLiteral("rock|roll\nnight")));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->text, QStringLiteral("rock\u00a6roll night"));
    EXPECT_EQ(parsed->fontName, QStringLiteral("Arial"));
}

// Each field the caption editor writes lands in its own place; every other field, the unread
// and reserved ones included, keeps its text exactly.
TEST(CaptionRecordWriters, OneFieldChangesAndTheOthersKeepTheirText)
{
    // Every field, unread ones included, differs from the default, so a field written to the wrong
    // place or rewritten would show.
    const QString odd = QStringLiteral("161|7|24|255|5|6|-2|3|0|9|Hi|12|13|DejaVu Sans|x|y");
    struct Case
    {
        CaptionField field;
        QString value;
        const char* expected;
    };
    const Case cases[] = {
        {CaptionField::Text, QStringLiteral("Καλημέρα 你好"),
         "161|7|24|255|5|6|-2|3|0|9|Καλημέρα 你好|12|13|DejaVu Sans|x|y"},
        {CaptionField::Text, QStringLiteral("a|b\r\nc"),
         "161|7|24|255|5|6|-2|3|0|9|a¦b  c|12|13|DejaVu Sans|x|y"},
        {CaptionField::Text, QString(), "161|7|24|255|5|6|-2|3|0|9||12|13|DejaVu Sans|x|y"},
        {CaptionField::FontName, QStringLiteral("Liberation Serif"),
         "161|7|24|255|5|6|-2|3|0|9|Hi|12|13|Liberation Serif|x|y"},
        {CaptionField::FontSize, QStringLiteral("36"),
         "161|7|36|255|5|6|-2|3|0|9|Hi|12|13|DejaVu Sans|x|y"},
        {CaptionField::TextColor, QStringLiteral("16777215"),
         "161|7|24|16777215|5|6|-2|3|0|9|Hi|12|13|DejaVu Sans|x|y"},
        {CaptionField::ShadowOffsetX, QStringLiteral("4"),
         "161|7|24|255|5|6|4|3|0|9|Hi|12|13|DejaVu Sans|x|y"},
        {CaptionField::ShadowOffsetY, QStringLiteral("-1"),
         "161|7|24|255|5|6|-2|-1|0|9|Hi|12|13|DejaVu Sans|x|y"},
        {CaptionField::ShadowColor, QStringLiteral("65280"),
         "161|7|24|255|5|6|-2|3|65280|9|Hi|12|13|DejaVu Sans|x|y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withCaptionField(odd, c.field, c.value), QString::fromUtf8(c.expected))
            << c.expected;
    }
    // The default record with the text set is what the name commands write.
    EXPECT_EQ(withCaptionField(defaultCaptionRecordText(), CaptionField::Text,
                               QStringLiteral("beach.jpg")),
              captionRecordWithText(QStringLiteral("beach.jpg")));
    // The number 40 lands as text in the size field of the default record.
    EXPECT_EQ(withCaptionField(defaultCaptionRecordText(), CaptionField::FontSize, 40),
              QStringLiteral("0|0|40|12632256|0|0|1|1|4194368|1||0|0|Arial||"));
    // A short record (ten fields parse) is completed from the default record.
    EXPECT_EQ(withCaptionField(QStringLiteral("0|0|18|255|0|0|1|1|0|1"), CaptionField::FontName,
                               QStringLiteral("DejaVu Sans")),
              QStringLiteral("0|0|18|255|0|0|1|1|0|1||0|0|DejaVu Sans||"));
    EXPECT_EQ(captionField(odd, CaptionField::FontName), QStringLiteral("DejaVu Sans"));
    // Reading a field the record is too short to hold gives an empty string.
    EXPECT_EQ(captionField(QStringLiteral("0|0|18"), CaptionField::Text), QString());
    // Windows colour values keep red in the lowest byte.
    EXPECT_EQ(windowsColorValue(qRgb(0x40, 0x00, 0x40)), 4194368u);
    // 255 has only its lowest byte set, so it gives pure red.
    EXPECT_EQ(colorOfWindowsValue(255), qRgb(255, 0, 0));
}

TEST(CaptionRecordWriters, NamesFromPaths)
{
    // Both '\' and '/' separate folders whatever the platform, and a path ending in a separator
    // has an empty name.
    const std::pair<const char*, const char*> fileNames[] = {
        {"C:\\pics\\beach.jpg", "beach.jpg"},
        {"/home/ann/pics/beach.jpg", "beach.jpg"},
        {"beach.jpg", "beach.jpg"},
        {"/home/ann/", ""},
    };
    for (const auto& [path, name] : fileNames)
        EXPECT_EQ(pictureFileName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;

    // The extension starts at the first dot of the name, so my.holiday.jpg gives my and a name
    // starting with a dot gives an empty string; dots in folder names do not count.
    const std::pair<const char*, const char*> baseNames[] = {
        {"C:\\pics\\my.holiday.jpg", "my"},
        {"/home/ann/pics/sunset", "sunset"},
        {"/home/ann/.hidden.png", ""},
        {"/home/a.b/c", "c"},
    };
    for (const auto& [path, name] : baseNames) {
        EXPECT_EQ(pictureFileNameWithoutExtension(QString::fromUtf8(path)), QString::fromUtf8(name))
            << path;
    }
}

} // namespace
} // namespace lumetta
