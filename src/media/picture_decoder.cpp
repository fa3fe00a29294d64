#include "media/picture_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace lumetta {

namespace {

Error pictureError(const QString& path, const QString& problem)
{
    return Error{QStringLiteral("cannot read %1: %2").arg(path, problem)};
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
Result<QImage> decodeWithFfmpeg(const QString& path, const QByteArray& bytes)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCX);
    if (codec == nullptr)
        return pictureError(path, QStringLiteral("no PCX decoder available"));
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); });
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
    SwsContext* scaler = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler == nullptr)
        return pictureError(path, QStringLiteral("unsupported PCX pixel format"));
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination,
              destinationStride);
    sws_freeContext(scaler);
    // The BGRA alpha byte is not meaningful for PCX; make every pixel opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

bool looksLikePcx(const QByteArray& bytes)
{
    // Manufacturer 10, version 0..5, encoding 0 or 1, 1/2/4/8 bits per plane.
    return bytes.size() > 128 && bytes.at(0) == 10 && bytes.at(1) >= 0 && bytes.at(1) <= 5 &&
           (bytes.at(2) == 0 || bytes.at(2) == 1) &&
           (bytes.at(3) == 1 || bytes.at(3) == 2 || bytes.at(3) == 4 || bytes.at(3) == 8);
}

} // namespace

int pictureReductionFactor(QSize pictureSize, QSize boundingSize)
{
    if (pictureSize.isEmpty() || boundingSize.isEmpty())
        return 1;
    // The fit of the picture into the box, as the frame source computes it.
    const double boxRatio = double(boundingSize.width()) / boundingSize.height();
    const double pictureRatio = double(pictureSize.width()) / pictureSize.height();
    int fittedWidth = 0;
    int fittedHeight = 0;
    if (boxRatio > pictureRatio) {
        fittedHeight = boundingSize.height();
        fittedWidth = static_cast<int>(qint64(pictureSize.width()) * boundingSize.height() /
                                       pictureSize.height());
    } else {
        fittedWidth = boundingSize.width();
        fittedHeight = static_cast<int>(qint64(pictureSize.height()) * boundingSize.width() /
                                        pictureSize.width());
    }
    for (int factor : {8, 4, 2}) {
        if (reducedLength(pictureSize.width(), factor) >= fittedWidth &&
            reducedLength(pictureSize.height(), factor) >= fittedHeight)
            return factor;
    }
    return 1;
}

Result<QImage> decodePicture(const QString& path, std::optional<QSize> boundingSize,
                             QSize* fullSize)
{
    const QFileInfo info(path);
    if (!info.exists())
        return pictureError(path, QStringLiteral("file not found"));
    if (!info.isFile())
        return pictureError(path, QStringLiteral("not a file"));

    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
        const QByteArray format = reader.format();
        const QSize storedSize = reader.size();
        const bool quarterTurn =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        if (boundingSize && format == "jpeg" && storedSize.isValid()) {
            // The reduction is chosen in the stored orientation; a quarter turn swaps the box.
            QSize box = *boundingSize;
            if (quarterTurn)
                box.transpose();
            const int factor = pictureReductionFactor(storedSize, box);
            if (factor > 1) {
                // Asking for exactly libjpeg's reduced size keeps Qt from rescaling on top.
                reader.setScaledSize(QSize(reducedLength(storedSize.width(), factor),
                                           reducedLength(storedSize.height(), factor)));
            }
        }
        QImage image = reader.read();
        if (image.isNull())
            return pictureError(
                path, reader.errorString().isEmpty()
                          ? QStringLiteral("damaged picture")
                          : QStringLiteral("damaged picture (%1)").arg(reader.errorString()));
        if (fullSize != nullptr)
            *fullSize = storedSize.isValid() ? (quarterTurn ? storedSize.transposed() : storedSize)
                                             : image.size();
        return toRgb32(std::move(image));
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pictureError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return pictureError(path, QStringLiteral("empty file"));
    if (looksLikePcx(bytes)) {
        Result<QImage> decoded = decodeWithFfmpeg(path, bytes);
        if (decoded && fullSize != nullptr)
            *fullSize = decoded->size();
        return decoded;
    }
    return pictureError(path, QStringLiteral("not a picture"));
}

} // namespace lumetta
