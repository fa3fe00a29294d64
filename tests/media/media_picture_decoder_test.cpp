#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "media/picture_decoder.h"
#include "media/picture_info.h"
#include "test_paths.h"

namespace lumetta {
namespace {

QImage quadrants(QSize size)
{
    // Red top-left, green top-right, blue bottom-left, white bottom-right.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= size.width() / 2;
            const bool bottom = y >= size.height() / 2;
            QRgb colour = right ? (bottom ? qRgb(255, 255, 255) : qRgb(0, 255, 0))
                                : (bottom ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// The target of a picture shown fitted into `box` with its proportions kept.
DecodeTarget fitInto(QSize box)
{
    return [box](QSize upright) {
        return upright.scaled(box, Qt::KeepAspectRatio);
    };
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

// Inserts an APP1 EXIF block with one orientation tag after the JPEG's SOI marker.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray tiff;
    tiff += QByteArray("MM\0\x2a\0\0\0\x08", 8);       // big endian, IFD at 8
    tiff += QByteArray("\0\x01", 2);                   // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int length = app1.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xedb88320u : 0u);
    }
    return ~crc;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
    return bytes;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian32(quint32(data.size())) + body + bigEndian32(crc32(body));
}

// A PNG of `size` made by hand, since Qt's writer takes seconds over a picture this large: RGB,
// 8 or 16 bits per sample, black but for a red last pixel; or with 1 bit per sample, grey, black
// but for a white last pixel.
QByteArray blackPng(QSize size, int bitsPerSample, bool withData = true)
{
    const bool grey = bitsPerSample == 1;
    const QByteArray header = bigEndian32(quint32(size.width())) +
                              bigEndian32(quint32(size.height())) + char(bitsPerSample) +
                              QByteArray(grey ? "\x00\0\0\0" : "\x02\0\0\0", 4);
    QByteArray compressed;
    if (withData && grey) {
        const qsizetype rowBytes = 1 + (qsizetype(size.width()) + 7) / 8;
        QByteArray rows(rowBytes * size.height(), '\0');
        rows[rows.size() - 1] = char(0x80 >> ((size.width() - 1) % 8));
        compressed = qCompress(rows, 9).mid(4); // without Qt's length prefix: a zlib stream
    } else if (withData) {
        const qsizetype rowBytes = 1 + qsizetype(size.width()) * 3 * bitsPerSample / 8;
        QByteArray rows(rowBytes * size.height(), '\0');
        rows[rows.size() - 3 * bitsPerSample / 8] = char(0xff);
        if (bitsPerSample == 16)
            rows[rows.size() - 5] = char(0xff);
        compressed = qCompress(rows, 1).mid(4);
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", compressed) + pngChunk("IEND", {});
}

class PictureDecoderTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString writeImage(const QString& name, const QImage& image, const char* format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(95);
        EXPECT_TRUE(writer.write(image));
        return write(name, bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(PictureDecoderTest, DecodesCommonFormatsToRgb32)
{
    const QImage source = quadrants(QSize(64, 48));
    for (const char* format : {"png", "bmp", "jpeg", "tiff"}) {
        const QString path =
            writeImage(QStringLiteral("q.") + QLatin1String(format), source, format);
        const Result<DecodedPicture> decoded = decodePicture(path);
        ASSERT_TRUE(decoded.ok()) << format << ": " << decoded.errorMessage().toStdString();
        EXPECT_EQ(decoded->image.format(), QImage::Format_RGB32) << format;
        EXPECT_EQ(decoded->image.size(), QSize(64, 48)) << format;
        EXPECT_TRUE(near(decoded->image.pixel(5, 5), qRgb(255, 0, 0))) << format;
        EXPECT_TRUE(near(decoded->image.pixel(60, 44), qRgb(255, 255, 255))) << format;
    }
}

TEST_F(PictureDecoderTest, TransparentPartsComeOutBlack)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 0));
    const Result<DecodedPicture> decoded =
        decodePicture(writeImage(QStringLiteral("t.png"), image, "png"));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->image.pixel(3, 3), qRgb(0, 0, 0));
}

TEST_F(PictureDecoderTest, AppliesExifOrientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(quadrants(QSize(64, 32)).save(&buffer, "jpeg", 95));
    // Orientation 6: the stored picture must be turned a quarter clockwise to be seen upright.
    const QString path = write(QStringLiteral("rotated.jpg"), withExifOrientation(jpeg, 6));
    const Result<DecodedPicture> decoded = decodePicture(path);
    ASSERT_TRUE(decoded.ok()) << decoded.errorMessage().toStdString();
    EXPECT_EQ(decoded->image.size(), QSize(32, 64));
    // After a clockwise turn the stored bottom-left (blue) lies top-left.
    EXPECT_TRUE(near(decoded->image.pixel(4, 4), qRgb(0, 0, 255)));

    // The reduced decoding keeps the orientation and covers the fit of the turned picture.
    const QString big = write(QStringLiteral("rotated_big.jpg"),
                              withExifOrientation(
                                  [&] {
                                      QByteArray bytes;
                                      QBuffer b(&bytes);
                                      b.open(QIODevice::WriteOnly);
                                      quadrants(QSize(1600, 800)).save(&b, "jpeg", 90);
                                      return bytes;
                                  }(),
                                  6));
    const Result<DecodedPicture> reduced = decodePicture(big, fitInto(QSize(720, 480)));
    ASSERT_TRUE(reduced.ok());
    // Upright it is 800 x 1600, fitted into 720 x 480 as 240 x 480: half size covers that.
    EXPECT_EQ(reduced->image.size(), QSize(400, 800));
    EXPECT_TRUE(near(reduced->image.pixel(40, 40), qRgb(0, 0, 255)));
}

TEST(PictureReductionFactorTest, PicksTheSmallestDecodeThatStillCoversTheTarget)
{
    struct Case
    {
        QSize picture;
        QSize target;
        int factor;
    };
    const Case cases[] = {
        {{4000, 3000}, {640, 480}, 4}, // 1000 x 750 covers it, 500 x 375 does not
        {{6000, 4000}, {720, 480}, 8}, // 750 x 500
        {{1600, 900}, {720, 405}, 2},  // 800 x 450
        {{1000, 700}, {685, 480}, 1},  // 500 x 350 would not cover
        {{640, 480}, {320, 240}, 2},   // exactly half
        {{641, 481}, {320, 240}, 2},   // rounded up like libjpeg: 321 x 241
        {{4000, 3000}, {720, 480}, 4}, // stretched to a whole frame: 1000 x 750
        {{100, 100}, {0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureReductionFactor(c.picture, c.target), c.factor)
            << c.picture.width() << "x" << c.picture.height();
}

TEST_F(PictureDecoderTest, LargeJpegIsDecodedAtReducedScale)
{
    const QString path =
        writeImage(QStringLiteral("big.jpg"), quadrants(QSize(4000, 3000)), "jpeg");
    const Result<DecodedPicture> reduced = decodePicture(path, fitInto(QSize(720, 480)));
    ASSERT_TRUE(reduced.ok());
    EXPECT_EQ(reduced->image.size(), QSize(1000, 750));
    EXPECT_TRUE(near(reduced->image.pixel(100, 100), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(reduced->image.pixel(900, 700), qRgb(255, 255, 255)));
    const Result<DecodedPicture> full = decodePicture(path);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->image.size(), QSize(4000, 3000));
    // Other formats are not reduced.
    const QString png = writeImage(QStringLiteral("big.png"), quadrants(QSize(1600, 1200)), "png");
    EXPECT_EQ(decodePicture(png, fitInto(QSize(352, 240)))->image.size(), QSize(1600, 1200));
}

// Qt writes neither PCX nor GIF; FFmpeg makes them. PCX is then read through FFmpeg's decoder.
TEST_F(PictureDecoderTest, DecodesPcxAndGifMadeByFfmpeg)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString png = writeImage(QStringLiteral("p.png"), quadrants(QSize(40, 30)), "png");
    for (const char* extension : {"pcx", "gif"}) {
        const QString path = m_dir.filePath(QStringLiteral("p.") + QLatin1String(extension));
        QProcess process;
        process.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                               png, path});
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0);
        const Result<DecodedPicture> decoded = decodePicture(path);
        ASSERT_TRUE(decoded.ok()) << decoded.errorMessage().toStdString();
        EXPECT_EQ(decoded->image.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded->image.size(), QSize(40, 30));
        EXPECT_TRUE(near(decoded->image.pixel(2, 2), qRgb(255, 0, 0))) << extension;
        EXPECT_TRUE(near(decoded->image.pixel(38, 2), qRgb(0, 255, 0))) << extension;
        EXPECT_TRUE(near(decoded->image.pixel(2, 28), qRgb(0, 0, 255))) << extension;
    }
}

// A GIF's first frame may cover only part of its screen (20 x 10 of 20 x 3000): the whole
// screen is decoded, and the size reported is the screen's, as the header reader says. A screen
// 0 high is a damaged header, refused like any picture whose header cannot be read (one such file
// of 55 bytes had Qt take the height from a frame 18761 high: 115 million pixels).
TEST_F(PictureDecoderTest, GifScreenLargerThanItsFirstFrameIsItsSize)
{
    struct Case
    {
        const char* input;
        QSize size; // invalid: refused
    };
    const Case cases[] = {
        {"gif-screen-taller-than-first-frame", QSize(20, 3000)},
        {"gif-screen-of-no-height", QSize()},
        {"gif-screen-bomb-of-no-height", QSize()},
    };
    for (const Case& c : cases) {
        const QString path =
            QStringLiteral(LUMETTA_SOURCE_DIR "/fuzz/regressions/picture_decoder/") +
            QLatin1String(c.input);
        const Result<PictureInfo> header = readPictureInfo(path);
        const Result<DecodedPicture> decoded = decodePicture(path);
        ASSERT_EQ(header.ok(), c.size.isValid()) << c.input;
        if (!c.size.isValid()) {
            ASSERT_FALSE(decoded.ok()) << c.input;
            EXPECT_TRUE(decoded.errorMessage().contains(QStringLiteral("damaged GIF header")))
                << decoded.errorMessage().toStdString();
            continue;
        }
        EXPECT_EQ(QSize(header->width, header->height), c.size) << c.input;
        ASSERT_TRUE(decoded.ok()) << c.input << ": " << decoded.errorMessage().toStdString();
        EXPECT_EQ(decoded->fullSize, c.size) << c.input;
        EXPECT_EQ(decoded->image.size(), decoded->fullSize) << c.input;
    }
}

// Only the listed formats are decoded, each recognised from its content whatever the name says;
// no reader of another format sees the file. Qt's SVG reader would open the files a drawing
// names: a named pipe among them kept it waiting for a writer for ever.
TEST_F(PictureDecoderTest, UnlistedFormatsAreRefusedWithoutBeingRead)
{
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"48\">"
                       "<image xlink:href=\"pipe.png\" width=\"64\" height=\"48\"/>"
                       "<image xlink:href=\"%1\" width=\"64\" height=\"48\"/></svg>")
            .arg(QUrl::fromLocalFile(pipe).toString())
            .toUtf8();
    const QString files[] = {
        write(QStringLiteral("drawing.svg"), svg),
        write(QStringLiteral("drawing.jpg"), svg),
        write(QStringLiteral("icon.xpm"),
              "/* XPM */\nstatic char *icon[] = {\"2 1 1 1\", \"a c #ff0000\", \"aa\"};\n"),
        write(QStringLiteral("grey.pgm"), QByteArray("P5\n2 2\n255\n") + QByteArray(4, '\x80')),
        writeImage(QStringLiteral("icon.png"), quadrants(QSize(16, 16)), "ico"),
    };
    // Should a reader open the pipe after all, the test ends instead of waiting.
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done)
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
    });
    for (const QString& path : files) {
        const Result<DecodedPicture> decoded = decodePicture(path);
        EXPECT_FALSE(readPictureInfo(path).ok()) << path.toStdString();
        EXPECT_FALSE(decoded.ok()) << path.toStdString();
        if (decoded.ok())
            continue;
        EXPECT_EQ(decoded.errorMessage(),
                  QStringLiteral("cannot read %1: not a picture (JPEG, PNG, BMP, GIF, TIFF or PCX)")
                      .arg(path));
    }
    done = true;
    watchdog.join();
}

// Pictures larger than Qt's default allocation limit allows are decoded all the same; the
// frame needs every one of them.
TEST_F(PictureDecoderTest, LargePicturesAreShown)
{
    QImage flat(8000, 6000, QImage::Format_RGB888);
    flat.fill(Qt::black);
    flat.setPixel(7999, 5999, qRgb(255, 0, 0));
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(flat));
    flat = QImage();
    const QString paths[] = {
        write(QStringLiteral("wide.png"), blackPng(QSize(8000, 6000), 8)),
        write(QStringLiteral("wide.tif"), tiff),
        write(QStringLiteral("deep.png"), blackPng(QSize(5000, 4000), 16)),
    };
    for (const QString& path : paths) {
        const Result<DecodedPicture> decoded = decodePicture(path, fitInto(QSize(720, 576)));
        ASSERT_TRUE(decoded.ok()) << decoded.errorMessage().toStdString();
        const QSize size = decoded->image.size();
        EXPECT_EQ(decoded->fullSize, size);
        EXPECT_TRUE(size == QSize(8000, 6000) || size == QSize(5000, 4000));
        EXPECT_EQ(decoded->image.pixel(size.width() - 1, size.height() - 1), qRgb(255, 0, 0));
        EXPECT_EQ(decoded->image.pixel(10, 10), qRgb(0, 0, 0));
        EXPECT_TRUE(decoded->damage.isEmpty()) << decoded->damage.toStdString();
    }
}

// Only a picture that would truly take more memory than one picture may is refused, before it
// is read, with a message that says why.
TEST_F(PictureDecoderTest, PictureBeyondTheMemoryLimitIsRefusedWithTheReason)
{
    // A PNG that announces 30000 x 30000 pixels of 8-bit RGB (3.6 GB decoded).
    const QString path = write(QStringLiteral("huge.png"), blackPng(QSize(30000, 30000), 8, false));
    const Result<DecodedPicture> decoded = decodePicture(path);
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.errorMessage().contains(path));
    EXPECT_TRUE(decoded.errorMessage().contains(QStringLiteral("too large")))
        << decoded.errorMessage().toStdString();
}

// A few bytes that announce 12000 x 12000 pixels (within the memory limit, but far more than
// such a file can hold) are refused before anything is allocated. So is a picture of some
// hundred megapixels that holds less than a byte for every 256 pixels: a PNG of 31 KB that is
// 16000 x 16000 pixels of one bit, nearly all black, would take 1 GB.
TEST_F(PictureDecoderTest, PngBombIsRefusedBeforeDecoding)
{
    const struct
    {
        QSize size;
        int bitsPerSample;
        bool withData;
    } cases[] = {
        {QSize(12000, 12000), 8, false},
        {QSize(16000, 16000), 1, true},
    };
    for (const auto& c : cases) {
        const QString path =
            write(QStringLiteral("bomb.png"), blackPng(c.size, c.bitsPerSample, c.withData));
        const Result<DecodedPicture> decoded = decodePicture(path);
        ASSERT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.errorMessage().contains(path));
        EXPECT_TRUE(decoded.errorMessage().contains(
            QStringLiteral("%1 x %2 pixels").arg(c.size.width()).arg(c.size.height())))
            << decoded.errorMessage().toStdString();
    }
}

// A JPEG that decodes only in part shows what could be decoded, black where nothing could, and
// is named as damaged.
TEST_F(PictureDecoderTest, PartlyDecodableJpegIsNamedAsDamaged)
{
    QImage striped(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            striped.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(striped.save(&buffer, "jpeg", 90));
    const QString half = write(QStringLiteral("half.jpg"), jpeg.left(jpeg.size() / 2));
    const QString headerOnly = write(QStringLiteral("header.jpg"), jpeg.left(700));

    const Result<DecodedPicture> partly = decodePicture(half);
    const Result<DecodedPicture> nothing = decodePicture(headerOnly, fitInto(QSize(352, 240)));

    ASSERT_TRUE(partly.ok()) << partly.errorMessage().toStdString();
    EXPECT_TRUE(partly->damage.contains(half)) << partly->damage.toStdString();
    EXPECT_TRUE(partly->damage.contains(QStringLiteral("damaged")));
    EXPECT_TRUE(near(partly->image.pixel(70, 10), striped.pixel(70, 10)));
    EXPECT_EQ(partly->image.pixel(600, 470), qRgb(0, 0, 0));

    ASSERT_TRUE(nothing.ok()) << nothing.errorMessage().toStdString();
    EXPECT_TRUE(nothing->damage.contains(headerOnly));
    EXPECT_EQ(nothing->image.pixel(nothing->image.width() / 2, nothing->image.height() / 2),
              qRgb(0, 0, 0));

    // An intact file says nothing.
    const QString whole = write(QStringLiteral("whole.jpg"), jpeg);
    EXPECT_TRUE(decodePicture(whole)->damage.isEmpty());
}

TEST_F(PictureDecoderTest, BadFilesGiveAnErrorNamingTheFile)
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    const QString text = write(QStringLiteral("notes.jpg"), "this is not a picture at all");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(quadrants(QSize(64, 64)).save(&buffer, "jpeg"));
    const QString cut = write(QStringLiteral("cut.jpg"), jpeg.left(200));
    const QString empty = write(QStringLiteral("empty.png"), QByteArray());
    // Names with a control character are refused, though the pictures are fine: a NUL would
    // end the name at a.png.
    const QString good = writeImage(QStringLiteral("a.png"), quadrants(QSize(8, 8)), "png");
    const QString lineBreak =
        writeImage(QStringLiteral("a\nb.png"), quadrants(QSize(8, 8)), "png");
    const QString withNul = good + QChar(0) + QStringLiteral("x.png");
    // Nothing but the named file is read: Qt's readers try a missing name with each extension.
    const QString withoutExtension = m_dir.filePath(QStringLiteral("a"));
    for (const QString& path :
         {missing, text, cut, empty, m_dir.path(), lineBreak, withNul, withoutExtension}) {
        const Result<DecodedPicture> decoded = decodePicture(path);
        ASSERT_FALSE(decoded.ok()) << path.toStdString();
        EXPECT_TRUE(decoded.errorMessage().contains(path)) << decoded.errorMessage().toStdString();
    }
    EXPECT_TRUE(decodePicture(missing).errorMessage().contains(QStringLiteral("not found")));
    EXPECT_TRUE(decodePicture(withoutExtension).errorMessage().contains(QStringLiteral("not found")));
    for (const QString& path : {lineBreak, withNul}) {
        EXPECT_TRUE(
            decodePicture(path).errorMessage().contains(QStringLiteral("control character")));
        EXPECT_FALSE(readPictureInfo(path).ok());
    }
    EXPECT_TRUE(decodePicture(good).ok());
}

} // namespace
} // namespace lumetta
