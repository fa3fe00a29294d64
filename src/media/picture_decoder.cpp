#include "media/picture_decoder.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <QTransform>

extern "C" {
#include <libavutil/imgutils.h>
}
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <tiffio.h>

#include "base/ffmpeg.h"
#include "base/input_file.h"
#include "media/picture_info.h"
#include "media/png_decoder.h"

namespace lumetta {

namespace {

Error pictureError(const QString& path, const QString& problem)
{
    return Error{QStringLiteral("cannot read %1: %2").arg(path, problem),
                 ErrorCode::InputUnreadable};
}

int reducedLength(int length, int factor)
{
    return (length + factor - 1) / factor;
}

QImage toRgb32(QImage image)
{
    if (image.format() == QImage::Format_RGB32)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    // Transparent parts show the frame's black background.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

// PCX is the one format Qt has no reader for; FFmpeg's decoder takes the whole file as one
// packet.
Result<DecodedPicture> decodeWithFfmpeg(const QString& path, const QByteArray& bytes)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCX);
    if (codec == nullptr)
        return pictureError(path, QStringLiteral("no PCX decoder available"));
    const CodecContextPtr context(avcodec_alloc_context3(codec));
    const PacketPtr packet = makePacket();
    const FramePtr frame = makeFrame();
    if (!context || !packet || !frame || avcodec_open2(context.get(), codec, nullptr) < 0)
        return pictureError(path, QStringLiteral("out of memory"));
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return pictureError(path, QStringLiteral("out of memory"));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 ||
        avcodec_receive_frame(context.get(), frame.get()) < 0 || frame->width <= 0 ||
        frame->height <= 0)
        return pictureError(path, QStringLiteral("damaged PCX picture"));

    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return pictureError(path, QStringLiteral("picture too large"));
    const ScalerPtr scaler(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler)
        return pictureError(path, QStringLiteral("unsupported PCX pixel format"));
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination,
              destinationStride);
    // The BGRA alpha byte is not meaningful for PCX; make every pixel opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    DecodedPicture decoded;
    decoded.fullSize = image.size();
    decoded.image = std::move(image);
    return decoded;
}

// Qt's image readers speak through Qt's message log (libjpeg's and libpng's remarks among
// them). While a picture is decoded on a thread, everything that thread logs is collected for
// that picture instead; other threads, and this one at other times, log as before. The handler
// is installed once and hands everything it does not collect to the handler it replaced.
class ReaderMessages
{
public:
    ReaderMessages() : m_outer(t_current)
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            s_next = qInstallMessageHandler(&ReaderMessages::handle);
            // Qt's TIFF reader leaves libtiff's remarks to libtiff, which prints them.
            TIFFSetErrorHandler(&ReaderMessages::tiffError);
            TIFFSetWarningHandler(&ReaderMessages::tiffWarning);
        });
        t_current = this;
    }
    ~ReaderMessages() { t_current = m_outer; }
    ReaderMessages(const ReaderMessages&) = delete;
    ReaderMessages& operator=(const ReaderMessages&) = delete;

    const QStringList& messages() const { return m_messages; }

    // The remarks that tell of a damaged file, joined; empty when there are none.
    QString damage() const
    {
        QStringList damage;
        for (const QString& message : m_messages) {
            if (tellsOfDamage(message) && !damage.contains(message))
                damage.append(message);
        }
        return damage.join(QStringLiteral("; "));
    }

private:
    static bool tellsOfDamage(const QString& message)
    {
        // Stray bytes between JPEG markers and the odd scan parameters some cameras write cost
        // nothing; libpng's warnings are about unusual but harmless chunks (colour profiles and
        // the like).
        if (message.contains(QLatin1String("extraneous bytes")) ||
            message.contains(QLatin1String("Invalid SOS parameters")) ||
            message.startsWith(QLatin1String("libpng warning")) ||
            message.startsWith(QLatin1String("libtiff warning")))
            return false;
        static const char* const signs[] = {"corrupt",        "premature", "truncat", "invalid",
                                            "bogus",          "error",     "crc",     "damaged",
                                            "unexpected end", "not enough"};
        const QString lower = message.toLower();
        return std::any_of(std::begin(signs), std::end(signs), [&lower](const char* sign) {
            return lower.contains(QLatin1String(sign));
        });
    }

    // libtiff speaks from whichever thread reads: its remarks are kept when that thread is
    // decoding a picture and dropped otherwise.
    static void tiffError(const char* module, const char* format, va_list arguments)
    {
        collectTiff("libtiff error", module, format, arguments);
    }
    static void tiffWarning(const char* module, const char* format, va_list arguments)
    {
        collectTiff("libtiff warning", module, format, arguments);
    }
    static void collectTiff(const char* kind, const char* module, const char* format,
                            va_list arguments)
    {
        if (t_current == nullptr)
            return;
        char text[512] = {};
        std::vsnprintf(text, sizeof text, format, arguments);
        t_current->m_messages.append(
            module != nullptr && *module != 0
                ? QStringLiteral("%1: %2: %3")
                      .arg(QLatin1String(kind), QString::fromUtf8(module), QString::fromUtf8(text))
                : QStringLiteral("%1: %2").arg(QLatin1String(kind), QString::fromUtf8(text)));
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (t_current != nullptr && type != QtFatalMsg) {
            t_current->m_messages.append(message);
            return;
        }
        if (const QtMessageHandler next = s_next.load())
            next(type, context, message);
    }

    static inline thread_local ReaderMessages* t_current = nullptr;
    static inline std::atomic<QtMessageHandler> s_next = nullptr;

    ReaderMessages* m_outer;
    QStringList m_messages;
};

// What libjpeg could not decode of a damaged file it leaves flat grey (all coefficients zero):
// whole rows at the end and the rest of the last row of blocks. Those are made black, the
// frame's background, so that a damaged picture does not show as a grey box.
void blackenUndecodedJpegTail(QImage& image)
{
    const auto isGrey = [](QRgb pixel) {
        return std::abs(qRed(pixel) - 128) <= 1 && std::abs(qGreen(pixel) - 128) <= 1 &&
               std::abs(qBlue(pixel) - 128) <= 1;
    };
    const int width = image.width();
    int firstGreyRow = image.height();
    while (firstGreyRow > 0) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(firstGreyRow - 1));
        if (!std::all_of(line, line + width, isGrey))
            break;
        --firstGreyRow;
    }
    if (firstGreyRow == image.height())
        return;
    for (int y = firstGreyRow; y < image.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width, qRgb(0, 0, 0));
    // The last row of blocks (at most 16 lines) is cut off somewhere along its width.
    constexpr int blockRows = 16;
    constexpr int shortestRun = 8;
    for (int y = std::max(0, firstGreyRow - blockRows); y < firstGreyRow; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        int run = 0;
        while (run < width && isGrey(line[width - 1 - run]))
            ++run;
        if (run >= shortestRun)
            std::fill_n(line + width - run, run, qRgb(0, 0, 0));
    }
}

// The EXIF orientation, applied the way Qt's readers do when they transform on their own.
QImage orient(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                           transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

constexpr std::int64_t megabyte = 1024 * 1024;

// Qt's readers refuse pictures above a process-wide allocation limit (128 MB by default, less
// than an 8000 x 6000 photo takes). The decoder checks every picture against its own limit
// before reading it, so Qt's is raised to that.
void raiseReaderAllocationLimit()
{
    static std::once_flag raised;
    std::call_once(raised, [] {
        const int limitMegabytes = static_cast<int>(pictureMemoryLimitBytes / megabyte);
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < limitMegabytes)
            QImageReader::setAllocationLimit(limitMegabytes);
    });
}

// The bytes a decoded picture of `size` takes: in the reader's own format and then as RGB32.
std::int64_t decodedBytes(QSize size, QImage::Format readerFormat)
{
    int bitsPerPixel = 32;
    if (readerFormat != QImage::Format_Invalid)
        bitsPerPixel = std::max(32, int(QImage::toPixelFormat(readerFormat).bitsPerPixel()));
    // A damaged header may name sizes up to 2^31 on each side; counting no more pixels than
    // this keeps the product in range, and such a picture is refused all the same.
    constexpr std::int64_t mostPixelsCounted = std::numeric_limits<std::int64_t>::max() / 64;
    const std::int64_t pixels =
        std::min(std::int64_t{size.width()} * size.height(), mostPixelsCounted);
    return pixels * bitsPerPixel / 8 + (bitsPerPixel > 32 ? pixels * 4 : 0);
}

// No picture format packs more than a few thousand pixels into a byte: a flat JPEG still spends
// a few bits on every 8 x 8 block, deflate (PNG) and LZW (GIF) shrink a run at most about a
// thousandfold, even for one bit a pixel. A header that names far more pixels than the file could
// hold is damaged or a decompression bomb (a few bytes that would have the reader fill hundreds
// of megabytes); it is refused before anything is allocated.
constexpr std::int64_t mostPixelsPerByte = 16384;

// A large picture is held to what photographs and scans are: a photograph keeps at least a byte
// for every few pixels, even a scanned page of one bit a pixel one for a few hundred. Only a
// nearly empty picture packs a thousand pixels into a byte, and one that large is shown no better
// than a small one, while every copy of it being decoded takes gigabytes (a PNG of 31 KB named
// 16000 x 16000 pixels of one bit and took 1.2 GB).
constexpr std::int64_t largePicturePixels = std::int64_t{64} * 1000 * 1000;
constexpr std::int64_t mostPixelsPerByteOfLargePicture = 256;

bool implausiblySmall(QSize size, qint64 fileBytes)
{
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    const std::int64_t bytes = std::max<qint64>(fileBytes, 1);
    if (pixels > largePicturePixels && pixels > mostPixelsPerByteOfLargePicture * bytes)
        return true;
    return pixels > mostPixelsPerByte * bytes;
}

Error implausibleSizeError(const QString& path, QSize size, qint64 fileBytes)
{
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    if (pixels > largePicturePixels && pixels <= mostPixelsPerByte * std::max<qint64>(fileBytes, 1))
        return pictureError(
            path, QStringLiteral("%1 x %2 pixels in a file of only %3 bytes: a picture of more "
                                 "than %4 megapixels must hold at least a byte for every %5 "
                                 "pixels, as photographs and scans do")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(fileBytes)
                      .arg(largePicturePixels / 1000000)
                      .arg(mostPixelsPerByteOfLargePicture));
    return pictureError(path, QStringLiteral("damaged picture: its header names %1 x %2 pixels, "
                                             "far more than a file of %3 bytes can hold")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(fileBytes));
}

Error tooLargeError(const QString& path, QSize size, std::int64_t bytes)
{
    return pictureError(path, QStringLiteral("the picture is too large to show: %1 x %2 pixels "
                                             "take %3 MB, more than the %4 MB one picture may "
                                             "take")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg((bytes + megabyte - 1) / megabyte)
                                  .arg(pictureMemoryLimitBytes / megabyte));
}

// PNG goes to libpng directly rather than through Qt's reader, which leaves libpng's errors to
// libpng's default handler, a line on the terminal.
Result<DecodedPicture> decodePngFile(const QString& path, const QByteArray& bytes)
{
    // The bounds are checked again on libpng's reading of the header, which is the one it
    // decodes by.
    const PngDecoding png = decodePng(bytes, [&bytes](QSize size) {
        return decodedBytes(size, QImage::Format_Invalid) <= pictureMemoryLimitBytes &&
               !implausiblySmall(size, bytes.size());
    });
    if (png.refused) {
        if (implausiblySmall(png.headerSize, bytes.size()))
            return implausibleSizeError(path, png.headerSize, bytes.size());
        return tooLargeError(path, png.headerSize,
                             decodedBytes(png.headerSize, QImage::Format_Invalid));
    }
    if (png.image.isNull())
        return pictureError(path, png.error.isEmpty()
                                      ? QStringLiteral("damaged picture")
                                      : QStringLiteral("damaged picture (%1)").arg(png.error));
    DecodedPicture decoded;
    decoded.image = png.image;
    decoded.fullSize = png.image.size();
    if (!png.error.isEmpty())
        decoded.damage =
            QStringLiteral("%1: damaged picture, shown as far as it could be decoded (%2)")
                .arg(path, png.error);
    return decoded;
}

// The name of Qt's reader for a format it reads for us; PNG and PCX are read without Qt.
QByteArray qtReaderFormat(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return QByteArrayLiteral("jpeg");
    case PictureFormat::Bmp:
        return QByteArrayLiteral("bmp");
    case PictureFormat::Gif:
        return QByteArrayLiteral("gif");
    case PictureFormat::Tiff:
        return QByteArrayLiteral("tiff");
    case PictureFormat::Png:
    case PictureFormat::Pcx:
        break;
    }
    return {};
}

// Decodes with Qt's reader for exactly `format`, from the file already open: the reader never
// picks a format of its own (Qt would take an SVG, which names other files and opens them, or
// any format an installed plugin reads) and never opens a file by name.
Result<DecodedPicture> decodeWithQt(const QString& path, QFile& file, PictureFormat format,
                                    QSize headerSize, const DecodeTarget& target)
{
    raiseReaderAllocationLimit();
    ReaderMessages messages;
    QImageReader reader(&file, qtReaderFormat(format));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // The orientation is applied after the undecoded part of a damaged file is made black.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return pictureError(path,
                            QStringLiteral("damaged %1 picture").arg(pictureFormatName(format)));
    const bool jpeg = format == PictureFormat::Jpeg;
    const QSize storedSize = reader.size();
    const QImageIOHandler::Transformations transformation = reader.transformation();
    const bool quarterTurn = transformation.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize uprightSize = quarterTurn ? storedSize.transposed() : storedSize;
    QSize decodedSize = storedSize;
    if (target && jpeg && storedSize.isValid()) {
        // The reduction is chosen in the stored orientation; a quarter turn swaps the target.
        QSize wanted = target(uprightSize);
        if (quarterTurn)
            wanted.transpose();
        const int factor = pictureReductionFactor(storedSize, wanted);
        if (factor > 1) {
            // Asking for exactly libjpeg's reduced size keeps Qt from rescaling on top.
            decodedSize = QSize(reducedLength(storedSize.width(), factor),
                                reducedLength(storedSize.height(), factor));
            reader.setScaledSize(decodedSize);
        }
    }
    // The reader reports a GIF's first frame but allocates the whole screen its header names,
    // which may be far larger; the checks take the larger of the two.
    if (!jpeg)
        decodedSize = decodedSize.expandedTo(headerSize);
    const QSize claimedSize = storedSize.expandedTo(headerSize);
    if (decodedSize.isValid()) {
        const std::int64_t bytes = decodedBytes(decodedSize, reader.imageFormat());
        if (bytes > pictureMemoryLimitBytes)
            return tooLargeError(path, claimedSize, bytes);
    }
    if (implausiblySmall(claimedSize, file.size()))
        return implausibleSizeError(path, claimedSize, file.size());
    QImage image = reader.read();
    if (image.isNull()) {
        QString reason = messages.damage();
        if (reason.isEmpty() && !messages.messages().isEmpty())
            reason = messages.messages().join(QStringLiteral("; "));
        if (reason.isEmpty())
            reason = reader.errorString();
        return pictureError(path, reason.isEmpty()
                                      ? QStringLiteral("damaged picture")
                                      : QStringLiteral("damaged picture (%1)").arg(reason));
    }
    DecodedPicture decoded;
    decoded.image = toRgb32(std::move(image));
    const QString damage = messages.damage();
    if (!damage.isEmpty()) {
        decoded.damage = QStringLiteral("%1: damaged picture, shown as far as it could be "
                                        "decoded (%2)")
                             .arg(path, damage);
        if (jpeg)
            blackenUndecodedJpegTail(decoded.image);
    }
    decoded.image = orient(std::move(decoded.image), transformation);
    decoded.fullSize = storedSize.isValid() ? uprightSize : decoded.image.size();
    // A GIF is decoded as its whole screen, which its first frame need not fill: its size is the
    // screen's, as the header reader says too, and at least what was decoded.
    if (format == PictureFormat::Gif)
        decoded.fullSize = decoded.fullSize.expandedTo(headerSize).expandedTo(decoded.image.size());
    return decoded;
}

} // namespace

int pictureReductionFactor(QSize pictureSize, QSize targetSize)
{
    if (pictureSize.isEmpty() || targetSize.isEmpty())
        return 1;
    for (int factor : {8, 4, 2}) {
        if (reducedLength(pictureSize.width(), factor) >= targetSize.width() &&
            reducedLength(pictureSize.height(), factor) >= targetSize.height())
            return factor;
    }
    return 1;
}

Result<DecodedPicture> decodePicture(const QString& path, const DecodeTarget& target)
{
    Result<std::unique_ptr<QFile>> opened = openInputFile(path, InputFileKind::Picture);
    if (!opened)
        return opened.error();
    QFile& file = **opened;
    // The gate every picture passes, the first frame too: one of the listed formats, recognised
    // from the content, with a header that can be read. Its size is checked against the memory
    // one picture may take (a JPEG's once its reduction is known) and against what the file can
    // hold before any decoder allocates anything.
    const Result<PictureInfo> header = readPictureInfo(file, path);
    if (!header)
        return header.error();
    const QSize headerSize(header->width, header->height);
    if (header->format != PictureFormat::Jpeg) {
        const std::int64_t bytes = decodedBytes(headerSize, QImage::Format_Invalid);
        if (bytes > pictureMemoryLimitBytes)
            return tooLargeError(path, headerSize, bytes);
    }
    if (implausiblySmall(headerSize, file.size()))
        return implausibleSizeError(path, headerSize, file.size());
    if (!file.seek(0))
        return pictureError(path, file.errorString());

    switch (header->format) {
    case PictureFormat::Png:
        return decodePngFile(path, file.readAll());
    case PictureFormat::Pcx:
        return decodeWithFfmpeg(path, file.readAll());
    case PictureFormat::Jpeg:
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
    case PictureFormat::Tiff:
        break;
    }
    return decodeWithQt(path, file, header->format, headerSize, target);
}

} // namespace lumetta
