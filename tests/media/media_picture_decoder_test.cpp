#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/picture_decoder.h"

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
        const Result<QImage> decoded = decodePicture(path);
        ASSERT_TRUE(decoded.ok()) << format << ": " << decoded.errorMessage().toStdString();
        EXPECT_EQ(decoded->format(), QImage::Format_RGB32) << format;
        EXPECT_EQ(decoded->size(), QSize(64, 48)) << format;
        EXPECT_TRUE(near(decoded->pixel(5, 5), qRgb(255, 0, 0))) << format;
        EXPECT_TRUE(near(decoded->pixel(60, 44), qRgb(255, 255, 255))) << format;
    }
}

TEST_F(PictureDecoderTest, TransparentPartsComeOutBlack)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 0));
    const Result<QImage> decoded = decodePicture(writeImage(QStringLiteral("t.png"), image, "png"));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->pixel(3, 3), qRgb(0, 0, 0));
}

TEST_F(PictureDecoderTest, AppliesExifOrientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(quadrants(QSize(64, 32)).save(&buffer, "jpeg", 95));
    // Orientation 6: the stored picture must be turned a quarter clockwise to be seen upright.
    const QString path = write(QStringLiteral("rotated.jpg"), withExifOrientation(jpeg, 6));
    const Result<QImage> decoded = decodePicture(path);
    ASSERT_TRUE(decoded.ok()) << decoded.errorMessage().toStdString();
    EXPECT_EQ(decoded->size(), QSize(32, 64));
    // After a clockwise turn the stored bottom-left (blue) lies top-left.
    EXPECT_TRUE(near(decoded->pixel(4, 4), qRgb(0, 0, 255)));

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
    const Result<QImage> reduced = decodePicture(big, QSize(720, 480));
    ASSERT_TRUE(reduced.ok());
    // Upright it is 800 x 1600, fitted into 720 x 480 as 240 x 480: half size covers that.
    EXPECT_EQ(reduced->size(), QSize(400, 800));
    EXPECT_TRUE(near(reduced->pixel(40, 40), qRgb(0, 0, 255)));
}

TEST(PictureReductionFactorTest, PicksTheSmallestDecodeThatStillCoversTheFit)
{
    struct Case
    {
        QSize picture;
        QSize box;
        int factor;
    };
    const Case cases[] = {
        {{4000, 3000}, {720, 480}, 4}, // fit 640 x 480: 1000 x 750 covers it, 500 x 375 does not
        {{6000, 4000}, {720, 480}, 8}, // fit 720 x 480: 750 x 500
        {{1600, 900}, {720, 480}, 2},  // fit 720 x 405: 800 x 450
        {{1000, 700}, {720, 480}, 1},  // fit 685 x 480: 500 x 350 would not cover
        {{640, 480}, {352, 240}, 2},   // fit 320 x 240: exactly half
        {{641, 481}, {352, 240}, 2},   // rounded up like libjpeg: 321 x 241
        {{100, 100}, {0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureReductionFactor(c.picture, c.box), c.factor)
            << c.picture.width() << "x" << c.picture.height();
}

TEST_F(PictureDecoderTest, LargeJpegIsDecodedAtReducedScale)
{
    const QString path =
        writeImage(QStringLiteral("big.jpg"), quadrants(QSize(4000, 3000)), "jpeg");
    const Result<QImage> reduced = decodePicture(path, QSize(720, 480));
    ASSERT_TRUE(reduced.ok());
    EXPECT_EQ(reduced->size(), QSize(1000, 750));
    EXPECT_TRUE(near(reduced->pixel(100, 100), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(reduced->pixel(900, 700), qRgb(255, 255, 255)));
    const Result<QImage> full = decodePicture(path);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->size(), QSize(4000, 3000));
    // Other formats are not reduced.
    const QString png = writeImage(QStringLiteral("big.png"), quadrants(QSize(1600, 1200)), "png");
    EXPECT_EQ(decodePicture(png, QSize(352, 240))->size(), QSize(1600, 1200));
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
        const Result<QImage> decoded = decodePicture(path);
        ASSERT_TRUE(decoded.ok()) << decoded.errorMessage().toStdString();
        EXPECT_EQ(decoded->format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded->size(), QSize(40, 30));
        EXPECT_TRUE(near(decoded->pixel(2, 2), qRgb(255, 0, 0))) << extension;
        EXPECT_TRUE(near(decoded->pixel(38, 2), qRgb(0, 255, 0))) << extension;
        EXPECT_TRUE(near(decoded->pixel(2, 28), qRgb(0, 0, 255))) << extension;
    }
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
    for (const QString& path : {missing, text, cut, empty, m_dir.path()}) {
        const Result<QImage> decoded = decodePicture(path);
        ASSERT_FALSE(decoded.ok()) << path.toStdString();
        EXPECT_TRUE(decoded.errorMessage().contains(path)) << decoded.errorMessage().toStdString();
    }
    EXPECT_TRUE(decodePicture(missing).errorMessage().contains(QStringLiteral("not found")));
}

} // namespace
} // namespace lumetta
