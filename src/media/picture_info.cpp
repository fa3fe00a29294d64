#include "media/picture_info.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QFile>

#include "base/input_file.h"

namespace lumetta {

namespace {

// Bounds-checked random access to a file's bytes, read in small blocks as the parsers ask for
// them, so that a header behind large metadata (or a TIFF directory at the end of the file) is
// found without reading the whole picture. A read past the end gives nothing.
class Bytes
{
public:
    explicit Bytes(QIODevice& file) : m_file(file), m_size(file.size()) {}

    qint64 size() const { return m_size; }

    std::optional<std::uint8_t> u8(qint64 at) const
    {
        if (at < 0 || at >= m_size)
            return std::nullopt;
        const qint64 blockIndex = at / blockSize;
        auto block = m_blocks.find(blockIndex);
        if (block == m_blocks.end()) {
            QByteArray data;
            if (m_file.seek(blockIndex * blockSize))
                data = m_file.read(blockSize);
            block = m_blocks.emplace(blockIndex, std::move(data)).first;
        }
        const qint64 offset = at % blockSize;
        if (offset >= block->second.size())
            return std::nullopt;
        return static_cast<std::uint8_t>(block->second[offset]);
    }
    std::optional<std::uint16_t> u16(qint64 at, bool bigEndian) const
    {
        const auto a = u8(at);
        const auto b = u8(at + 1);
        if (!a || !b)
            return std::nullopt;
        return static_cast<std::uint16_t>(bigEndian ? (*a << 8) | *b : (*b << 8) | *a);
    }
    std::optional<std::uint32_t> u32(qint64 at, bool bigEndian) const
    {
        const auto low = u16(at + (bigEndian ? 2 : 0), bigEndian);
        const auto high = u16(at + (bigEndian ? 0 : 2), bigEndian);
        if (!low || !high)
            return std::nullopt;
        return (static_cast<std::uint32_t>(*high) << 16) | *low;
    }
    bool startsWith(std::string_view magic) const
    {
        for (std::size_t i = 0; i < magic.size(); ++i) {
            if (u8(static_cast<qint64>(i)) != static_cast<std::uint8_t>(magic[i]))
                return false;
        }
        return true;
    }

private:
    static constexpr qint64 blockSize = 4096;

    QIODevice& m_file;
    qint64 m_size = 0;
    mutable std::map<qint64, QByteArray> m_blocks;
};

using Parsed = std::optional<PictureInfo>;

PictureInfo makeInfo(PictureFormat format, std::int64_t width, std::int64_t height,
                     std::int64_t bitsPerPixel)
{
    return PictureInfo{format, static_cast<int>(width), static_cast<int>(height),
                       static_cast<int>(bitsPerPixel)};
}

// JPEG: walk the marker segments up to the first start-of-frame (any SOFn but DHT, JPG and DAC),
// which holds the sample precision, the size and the number of components.
Parsed parseJpeg(const Bytes& bytes)
{
    qint64 at = 2;
    while (at < bytes.size()) {
        if (bytes.u8(at) != 0xFF)
            return std::nullopt;
        while (bytes.u8(at) == 0xFF) // fill bytes before a marker
            ++at;
        const auto marker = bytes.u8(at);
        if (!marker)
            return std::nullopt;
        ++at;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7))
            continue; // markers without a segment
        if (*marker == 0xD9 || *marker == 0xDA)
            return std::nullopt; // end of image or scan data before any frame header
        const auto length = bytes.u16(at, true);
        if (!length || *length < 2)
            return std::nullopt;
        const bool startOfFrame = *marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 &&
                                  *marker != 0xC8 && *marker != 0xCC;
        if (startOfFrame) {
            const auto precision = bytes.u8(at + 2);
            const auto height = bytes.u16(at + 3, true);
            const auto width = bytes.u16(at + 5, true);
            const auto components = bytes.u8(at + 7);
            if (!precision || !height || !width || !components)
                return std::nullopt;
            return makeInfo(PictureFormat::Jpeg, *width, *height, *precision * *components);
        }
        at += *length;
    }
    return std::nullopt;
}

// PNG: the IHDR chunk right after the signature; bits per pixel is the bit depth times the
// channels of the colour type.
Parsed parsePng(const Bytes& bytes)
{
    constexpr qint64 ihdr = 8;
    const auto type = bytes.u32(ihdr + 4, true);
    if (type != 0x49484452u) // "IHDR"
        return std::nullopt;
    const auto width = bytes.u32(ihdr + 8, true);
    const auto height = bytes.u32(ihdr + 12, true);
    const auto depth = bytes.u8(ihdr + 16);
    const auto colourType = bytes.u8(ihdr + 17);
    if (!width || !height || !depth || !colourType)
        return std::nullopt;
    int channels = 0;
    switch (*colourType) {
    case 0: // grey
    case 3: // palette
        channels = 1;
        break;
    case 2: // RGB
        channels = 3;
        break;
    case 4: // grey and alpha
        channels = 2;
        break;
    case 6: // RGBA
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    return makeInfo(PictureFormat::Png, *width, *height, *depth * channels);
}

// BMP: the file header, then the info header whose size tells the old OS/2 layout (16-bit sizes)
// from the Windows ones (32-bit sizes, a negative height for top-down rows).
Parsed parseBmp(const Bytes& bytes)
{
    const auto headerSize = bytes.u32(14, false);
    if (!headerSize)
        return std::nullopt;
    if (*headerSize == 12) {
        const auto width = bytes.u16(18, false);
        const auto height = bytes.u16(20, false);
        const auto bits = bytes.u16(24, false);
        if (!width || !height || !bits)
            return std::nullopt;
        return makeInfo(PictureFormat::Bmp, *width, *height, *bits);
    }
    if (*headerSize < 40)
        return std::nullopt;
    const auto width = bytes.u32(18, false);
    const auto height = bytes.u32(22, false);
    const auto bits = bytes.u16(28, false);
    if (!width || !height || !bits)
        return std::nullopt;
    const std::int64_t signedHeight = static_cast<std::int32_t>(*height);
    return makeInfo(PictureFormat::Bmp, static_cast<std::int32_t>(*width),
                    signedHeight < 0 ? -signedHeight : signedHeight, *bits);
}

// GIF: the logical screen size, and as bits per pixel the size of the colour table (2^bits
// entries): the global one, else the first image's local one, else 8.
Parsed parseGif(const Bytes& bytes)
{
    const auto width = bytes.u16(6, false);
    const auto height = bytes.u16(8, false);
    const auto packed = bytes.u8(10);
    if (!width || !height || !packed)
        return std::nullopt;
    if (*packed & 0x80)
        return makeInfo(PictureFormat::Gif, *width, *height, (*packed & 0x07) + 1);

    // No global table: skip extension blocks up to the first image descriptor.
    qint64 at = 13;
    while (const auto introducer = bytes.u8(at)) {
        if (*introducer == 0x2C) {
            const auto local = bytes.u8(at + 9);
            const int bits = local && (*local & 0x80) ? (*local & 0x07) + 1 : 8;
            return makeInfo(PictureFormat::Gif, *width, *height, bits);
        }
        if (*introducer != 0x21)
            break;
        at += 2; // introducer and label
        while (const auto blockSize = bytes.u8(at)) {
            at += 1 + *blockSize;
            if (*blockSize == 0)
                break;
        }
    }
    return makeInfo(PictureFormat::Gif, *width, *height, 8);
}

// TIFF, either byte order: the first image file directory's width, height, BitsPerSample (first
// sample; 1 when absent) and SamplesPerPixel (1 when absent).
Parsed parseTiff(const Bytes& bytes)
{
    const bool bigEndian = bytes.startsWith(std::string_view("MM", 2));
    const auto directory = bytes.u32(4, bigEndian);
    if (!directory)
        return std::nullopt;
    const auto entryCount = bytes.u16(*directory, bigEndian);
    if (!entryCount)
        return std::nullopt;

    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::uint32_t bitsPerSample = 1;
    std::uint32_t samplesPerPixel = 1;
    for (int i = 0; i < *entryCount; ++i) {
        const qint64 entry = *directory + 2 + qint64{12} * i;
        const auto tag = bytes.u16(entry, bigEndian);
        const auto type = bytes.u16(entry + 2, bigEndian);
        const auto count = bytes.u32(entry + 4, bigEndian);
        if (!tag || !type || !count)
            return std::nullopt;
        // The first value of a SHORT or LONG field; it lies in the entry itself when it fits.
        const auto firstValue = [&]() -> std::optional<std::uint32_t> {
            const bool isShort = *type == 3;
            if (!isShort && *type != 4)
                return std::nullopt;
            const std::uint64_t size = std::uint64_t{*count} * (isShort ? 2 : 4);
            qint64 at = entry + 8;
            if (size > 4) {
                const auto offset = bytes.u32(at, bigEndian);
                if (!offset)
                    return std::nullopt;
                at = *offset;
            }
            if (isShort) {
                const auto value = bytes.u16(at, bigEndian);
                return value ? std::optional<std::uint32_t>(*value) : std::nullopt;
            }
            return bytes.u32(at, bigEndian);
        };
        switch (*tag) {
        case 256:
            width = firstValue();
            break;
        case 257:
            height = firstValue();
            break;
        case 258:
            if (const auto value = firstValue())
                bitsPerSample = *value;
            break;
        case 277:
            if (const auto value = firstValue())
                samplesPerPixel = *value;
            break;
        default:
            break;
        }
    }
    if (!width || !height)
        return std::nullopt;
    return makeInfo(PictureFormat::Tiff, *width, *height,
                    std::int64_t{bitsPerSample} * samplesPerPixel);
}

// PCX: a 128-byte header with the window corners, the bits per pixel of one plane and the
// number of planes.
Parsed parsePcx(const Bytes& bytes)
{
    const auto bitsPerPlane = bytes.u8(3);
    const auto xMin = bytes.u16(4, false);
    const auto yMin = bytes.u16(6, false);
    const auto xMax = bytes.u16(8, false);
    const auto yMax = bytes.u16(10, false);
    const auto planes = bytes.u8(65);
    if (!bitsPerPlane || !xMin || !yMin || !xMax || !yMax || !planes || *xMax < *xMin ||
        *yMax < *yMin)
        return std::nullopt;
    return makeInfo(PictureFormat::Pcx, *xMax - *xMin + 1, *yMax - *yMin + 1,
                    *bitsPerPlane * *planes);
}

std::optional<PictureFormat> recognise(const Bytes& bytes)
{
    if (bytes.startsWith(std::string_view("\xFF\xD8\xFF", 3)))
        return PictureFormat::Jpeg;
    if (bytes.startsWith(std::string_view("\x89PNG\r\n\x1a\n", 8)))
        return PictureFormat::Png;
    if (bytes.startsWith(std::string_view("BM", 2)))
        return PictureFormat::Bmp;
    if (bytes.startsWith(std::string_view("GIF87a", 6)) ||
        bytes.startsWith(std::string_view("GIF89a", 6)))
        return PictureFormat::Gif;
    if (bytes.startsWith(std::string_view("II*\0", 4)) ||
        bytes.startsWith(std::string_view("MM\0*", 4)))
        return PictureFormat::Tiff;
    // PCX has no real signature: the manufacturer byte 10, a known version and RLE encoding.
    const auto version = bytes.u8(1);
    const auto encoding = bytes.u8(2);
    if (bytes.u8(0) == 0x0A && version && (*version <= 5 && *version != 1) && encoding &&
        *encoding <= 1 && bytes.size() >= 128)
        return PictureFormat::Pcx;
    return std::nullopt;
}

} // namespace

QString pictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return QStringLiteral("JPEG");
    case PictureFormat::Png:
        return QStringLiteral("PNG");
    case PictureFormat::Bmp:
        return QStringLiteral("BMP");
    case PictureFormat::Gif:
        return QStringLiteral("GIF");
    case PictureFormat::Tiff:
        return QStringLiteral("TIFF");
    case PictureFormat::Pcx:
        return QStringLiteral("PCX");
    }
    return {};
}

QString PictureInfo::label() const
{
    return QStringLiteral("%1x%2x%3b").arg(width).arg(height).arg(bitsPerPixel);
}

Result<PictureInfo> readPictureInfo(const QString& path)
{
    Result<std::unique_ptr<QFile>> file = openInputFile(path, InputFileKind::Picture);
    if (!file)
        return file.error();
    return readPictureInfo(**file, path);
}

Result<PictureInfo> readPictureInfo(QIODevice& file, const QString& path)
{
    const auto failure = [&](const QString& reason) {
        return Error{QStringLiteral("cannot read %1: %2").arg(path, reason),
                     ErrorCode::InputUnreadable};
    };
    const Bytes bytes(file);
    const std::optional<PictureFormat> format = recognise(bytes);
    if (!format)
        return failure(QStringLiteral("not a picture (JPEG, PNG, BMP, GIF, TIFF or PCX)"));

    Parsed parsed;
    switch (*format) {
    case PictureFormat::Jpeg:
        parsed = parseJpeg(bytes);
        break;
    case PictureFormat::Png:
        parsed = parsePng(bytes);
        break;
    case PictureFormat::Bmp:
        parsed = parseBmp(bytes);
        break;
    case PictureFormat::Gif:
        parsed = parseGif(bytes);
        break;
    case PictureFormat::Tiff:
        parsed = parseTiff(bytes);
        break;
    case PictureFormat::Pcx:
        parsed = parsePcx(bytes);
        break;
    }
    if (!parsed || parsed->width <= 0 || parsed->height <= 0 || parsed->bitsPerPixel <= 0)
        return failure(QStringLiteral("damaged %1 header").arg(pictureFormatName(*format)));
    return *parsed;
}

} // namespace lumetta
