/*
 * Checks that readPictureInfo reads a picture's format, width, height and bit depth from its
 * header alone. It covers files Qt writes and headers spelt out byte by byte here, and checks that
 * each refusal names both its reason and the path. The byte helpers append little- or big-endian
 * integers, and each header builder writes only as many bytes as the reader needs. Every case's
 * file is made inside the fixture's temporary folder just before it is read.
 */
#include <functional>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/picture_info.h"
#include "media/test_files.h"

namespace lumetta {

// Lets googletest print a PictureInfo as its format name and label when an expectation fails; it
// sits in namespace lumetta so argument-dependent lookup finds it.
void PrintTo(const PictureInfo& info, std::ostream* out)
{
    *out << pictureFormatName(info.format).toStdString() << ' ' << info.label().toStdString();
}

namespace {

// Little helpers to spell out headers byte by byte.
void putU16(QByteArray& bytes, int value, bool bigEndian = false)
{
    // Only the low 16 bits count, so -50 writes as 0xCE then 0xFF little-endian; 0x1234 gives 34
    // 12 little-endian and 12 34 big-endian.
    const char low = static_cast<char>(value & 0xff);
    const char high = static_cast<char>((value >> 8) & 0xff);
    bytes.append(bigEndian ? high : low);
    bytes.append(bigEndian ? low : high);
}
void putU32(QByteArray& bytes, std::uint32_t value, bool bigEndian = false)
{
    // The high half goes first when big-endian: 0x00010002 becomes 00 01 00 02, and little-endian
    // 02 00 01 00.
    putU16(bytes, static_cast<int>(bigEndian ? value >> 16 : value & 0xffff), bigEndian);
    putU16(bytes, static_cast<int>(bigEndian ? value & 0xffff : value >> 16), bigEndian);
}

// A TIFF with one directory: width (SHORT), height (LONG), BitsPerSample (`samples` SHORT values,
// stored outside the entry when there are more than two) and SamplesPerPixel.
QByteArray tiff(bool bigEndian, int width, int height, int bitsPerSample, int samples)
{
    QByteArray bytes = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    putU32(bytes, 8, bigEndian);
    const int entries = 4;
    // 62 = 8-byte header + 2-byte entry count + four 12-byte entries + 4-byte next-directory
    // offset, so out-of-entry BitsPerSample values start right after the directory.
    const std::uint32_t valuesOffset = 8 + 2 + entries * 12 + 4;
    putU16(bytes, entries, bigEndian);
    const auto entry = [&](int tag, int type, std::uint32_t count, std::uint32_t value) {
        putU16(bytes, tag, bigEndian);
        putU16(bytes, type, bigEndian);
        putU32(bytes, count, bigEndian);
        // SHORT values that fit in the four-byte value field sit in it from its start: one value
        // and a zero pad, or the same value twice.
        if (type == 3 && count <= 2) {
            putU16(bytes, static_cast<int>(value), bigEndian);
            putU16(bytes, count == 2 ? static_cast<int>(value) : 0, bigEndian);
        } else {
            putU32(bytes, value, bigEndian);
        }
    };
    entry(256, 3, 1, static_cast<std::uint32_t>(width));
    entry(257, 4, 1, static_cast<std::uint32_t>(height));
    entry(258, 3, static_cast<std::uint32_t>(samples),
          samples > 2 ? valuesOffset : static_cast<std::uint32_t>(bitsPerSample));
    entry(277, 3, 1, static_cast<std::uint32_t>(samples));
    putU32(bytes, 0, bigEndian); // no next directory
    // Only more than two samples need values outside the entry; four 8-bit samples give eight
    // bytes at offset 62 and the expected depth 32.
    for (int i = 0; i < samples && samples > 2; ++i)
        putU16(bytes, bitsPerSample, bigEndian);
    return bytes;
}

QByteArray pcx(int width, int height, int bitsPerPlane, int planes)
{
    QByteArray bytes(128, '\0');
    // The first bytes give the PCX marker, version, encoding and bits per plane; the window's
    // inclusive corners go in bytes 4 to 11, so a width of 100 starting at 10 ends at 109, and the
    // plane count goes in byte 65.
    bytes[0] = 0x0A;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = static_cast<char>(bitsPerPlane);
    QByteArray window;
    putU16(window, 10);
    putU16(window, 20);
    putU16(window, 10 + width - 1);
    putU16(window, 20 + height - 1);
    bytes.replace(4, 8, window);
    bytes[65] = static_cast<char>(planes);
    // The expected depth is bits per plane times planes, 8 * 3 = 24 for the colour case.
    return bytes + QByteArray(64, '\0');
}

QByteArray gif(int width, int height, int packed, int localPacked = 0)
{
    QByteArray bytes("GIF89a");
    putU16(bytes, width);
    putU16(bytes, height);
    bytes.append(static_cast<char>(packed));
    bytes.append(2, '\0');
    // A global colour table follows when bit 0x80 is set, with 2^(N+1) three-byte entries for the
    // low three bits N; packed 0xF2 has N = 2, so 24 bytes and the expected depth N + 1 = 3.
    if (packed & 0x80)
        bytes.append(QByteArray(3 << ((packed & 7) + 1), '\0'));
    // A graphic control extension, then the image descriptor.
    bytes.append(QByteArray("\x21\xf9\x04\x00\x00\x00\x00\x00", 8));
    bytes.append('\x2c');
    bytes.append(QByteArray(8, '\0'));
    // The image descriptor's packed byte; 0x86 marks a local table with N = 6, so the expected
    // depth is 7, and with no table at all 8 is expected.
    bytes.append(static_cast<char>(localPacked));
    return bytes;
}

// A 16-bit top-down BMP (negative height) and an old OS/2 one, spelt out.
QByteArray bmp(bool os2, int width, int height, int bits)
{
    // The file header's size, reserved and pixel-offset fields stay zero. Then comes either a
    // 12-byte OS/2 header with 16-bit sizes or a 40-byte one with 32-bit sizes, whose last 24
    // bytes stay zero.
    QByteArray bytes("BM");
    putU32(bytes, 0);
    putU32(bytes, 0);
    putU32(bytes, 0);
    if (os2) {
        putU32(bytes, 12);
        putU16(bytes, width);
        putU16(bytes, height);
        putU16(bytes, 1);
        putU16(bytes, bits);
    } else {
        putU32(bytes, 40);
        putU32(bytes, static_cast<std::uint32_t>(width));
        putU32(bytes, static_cast<std::uint32_t>(height));
        putU16(bytes, 1);
        putU16(bytes, bits);
        bytes.append(QByteArray(24, '\0'));
    }
    return bytes;
}

// A JPEG whose frame header comes after fill bytes and a large application segment.
QByteArray jpegWithLargeSegment()
{
    QByteArray bytes("\xFF\xD8", 2);
    bytes.append("\xFF\xE1", 2);
    // The length counts its own two bytes, hence 60000 - 2 filler bytes after it.
    putU16(bytes, 60000, true);
    bytes.append(QByteArray(60000 - 2, 'x'));
    bytes.append("\xFF\xFF\xFF\xC2", 4); // fill bytes, then a progressive frame header
    // 11 = 2 length bytes + 1 precision + 2 height + 2 width + 1 component count + 3 for the one
    // component; one 12-bit component gives the expected depth 12.
    putU16(bytes, 11, true);
    bytes.append('\x0c');     // 12-bit samples
    putU16(bytes, 480, true); // height
    putU16(bytes, 640, true); // width
    bytes.append('\x01');     // one component
    bytes.append(QByteArray(3, '\0'));
    return bytes;
}

class PictureInfoTest : public ::testing::Test
{
protected:
    QDir folder() const { return QDir(m_folder.path()); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder().filePath(name);
        // A failed write is flagged but the path is still returned, so the read that follows fails
        // with its own message.
        EXPECT_TRUE(test::writeBytes(path, bytes));
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(PictureInfoTest, ReadsEachKindFromItsHeader)
{
    struct Case
    {
        QString name;
        // Called inside the loop, so each file is written just before it is read.
        std::function<QString()> make;
        PictureInfo expected;
    };
    const QDir dir = folder();
    const QList<Case> cases = {
        {"jpeg rgb",
         [&] { return test::writePicture(dir, "a.jpg", 64, 48, "JPEG"); },
         {PictureFormat::Jpeg, 64, 48, 24}},
        {"jpeg grey",
         [&] {
             return test::writePicture(dir, "g.jpg", 30, 70, "JPEG", QImage::Format_Grayscale8);
         },
         {PictureFormat::Jpeg, 30, 70, 8}},
        {"jpeg after a large segment",
         [&] { return write("big.jpg", jpegWithLargeSegment()); },
         {PictureFormat::Jpeg, 640, 480, 12}},
        {"png rgb",
         [&] { return test::writePicture(dir, "a.png", 33, 17); },
         {PictureFormat::Png, 33, 17, 24}},
        {"png rgba",
         [&] { return test::writePicture(dir, "b.png", 5, 9, "PNG", QImage::Format_ARGB32); },
         {PictureFormat::Png, 5, 9, 32}},
        {"png palette",
         [&] { return test::writePicture(dir, "c.png", 8, 8, "PNG", QImage::Format_Indexed8); },
         {PictureFormat::Png, 8, 8, 8}}, // palette: the bit depth of the indexes
        {"bmp",
         [&] { return test::writePicture(dir, "a.bmp", 21, 13, "BMP"); },
         {PictureFormat::Bmp, 21, 13, 24}},
        {"bmp top-down",
         [&] { return write("td.bmp", bmp(false, 100, -50, 16)); },
         {PictureFormat::Bmp, 100, 50, 16}},
        {"bmp os/2",
         [&] { return write("os2.bmp", bmp(true, 7, 3, 8)); },
         {PictureFormat::Bmp, 7, 3, 8}},
        {"gif global table",
         [&] { return write("a.gif", gif(320, 200, 0xF2)); },
         {PictureFormat::Gif, 320, 200, 3}},
        {"gif local table",
         [&] { return write("b.gif", gif(16, 16, 0x00, 0x86)); },
         {PictureFormat::Gif, 16, 16, 7}},
        {"gif no table",
         [&] { return write("c.gif", gif(16, 16, 0x00)); },
         {PictureFormat::Gif, 16, 16, 8}},
        {"tiff intel",
         [&] { return write("le.tif", tiff(false, 33, 21, 8, 3)); },
         {PictureFormat::Tiff, 33, 21, 24}},
        {"tiff motorola",
         [&] { return write("be.tif", tiff(true, 1024, 768, 16, 1)); },
         {PictureFormat::Tiff, 1024, 768, 16}},
        {"tiff rgba",
         [&] { return write("rgba.tif", tiff(true, 2, 3, 8, 4)); },
         {PictureFormat::Tiff, 2, 3, 32}},
        {"pcx",
         [&] { return write("a.pcx", pcx(100, 50, 8, 3)); },
         {PictureFormat::Pcx, 100, 50, 24}},
        {"pcx mono",
         [&] { return write("m.pcx", pcx(640, 480, 1, 1)); },
         {PictureFormat::Pcx, 640, 480, 1}},
    };
    for (const Case& c : cases) {
        const QString path = c.make();
        ASSERT_FALSE(path.isEmpty()) << c.name.toStdString();
        const Result<PictureInfo> info = readPictureInfo(path);
        ASSERT_TRUE(info.ok()) << c.name.toStdString() << ": " << info.errorMessage().toStdString();
        EXPECT_EQ(*info, c.expected) << c.name.toStdString() << ": " << info->label().toStdString();
    }
}

TEST_F(PictureInfoTest, InfoLabel)
{
    EXPECT_EQ((PictureInfo{PictureFormat::Jpeg, 1024, 768, 24}.label()),
              QStringLiteral("1024x768x24b"));
}

TEST_F(PictureInfoTest, RefusesWhatIsNoPictureWithAReason)
{
    // Each message must contain its reason text and the path; the short PCX keeps only 40 of its
    // 128 header bytes.
    const std::pair<QString, const char*> cases[] = {
        {folder().filePath(QStringLiteral("missing.jpg")), "file not found"},
        {m_folder.path(), "folder"},
        {write("notes.jpg", "Dear diary, today I took no picture."), "not a picture"},
        {write("empty.png", QByteArray()), "empty file"},
        {write("cut.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIH", 14)), "damaged PNG header"},
        {write("cut.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)), "damaged JPEG header"},
        {write("cut.tif", QByteArray("II*\0\x08\0\0\0\x01\0", 10)), "damaged TIFF header"},
        {write("short.pcx", pcx(10, 10, 8, 1).left(40)), "not a picture"},
    };
    for (const auto& [path, reason] : cases) {
        const Result<PictureInfo> info = readPictureInfo(path);
        ASSERT_FALSE(info.ok()) << path.toStdString();
        EXPECT_TRUE(info.errorMessage().contains(QString::fromUtf8(reason)))
            << info.errorMessage().toStdString();
        EXPECT_TRUE(info.errorMessage().contains(path)) << info.errorMessage().toStdString();
    }
}

} // namespace
} // namespace lumetta
