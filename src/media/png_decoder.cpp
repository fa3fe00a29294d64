#include "media/png_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace lumetta {

namespace {

// What the libpng callbacks share with the reading code. Everything that must survive a jump
// back to setjmp lives here, not in locals of the reading function.
struct ReadState
{
    const QByteArray* bytes = nullptr;
    qsizetype offset = 0;
    char error[256] = {};
};

void readBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    const qsizetype left = state->bytes->size() - state->offset;
    if (left < 0 || static_cast<png_size_t>(left) < length)
        png_error(png, "the file ends too early");
    std::memcpy(data, state->bytes->constData() + state->offset, length);
    state->offset += static_cast<qsizetype>(length);
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about unusual but harmless chunks (colour profiles and the like).
void onWarning(png_structp, png_const_charp) {}

// Blends the BGRA pixels of one row onto black in place and makes them opaque.
void blendOntoBlack(uchar* row, int width)
{
    for (int x = 0; x < width; ++x) {
        uchar* pixel = row + std::ptrdiff_t{4} * x;
        const unsigned alpha = pixel[3];
        if (alpha != 255) {
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uchar>((pixel[c] * alpha + 127) / 255);
            pixel[3] = 255;
        }
    }
}

// The part that libpng may jump out of: no object with a destructor is made in here.
void readPng(png_structp png, png_infop info, const PngSizeCheck& acceptSize, PngDecoding& out)
{
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    out.headerSize = QSize(static_cast<int>(std::min<png_uint_32>(width, 0x7fffffff)),
                           static_cast<int>(std::min<png_uint_32>(height, 0x7fffffff)));
    if (!acceptSize(out.headerSize)) {
        out.refused = true;
        return;
    }
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png); // palettes, grey below 8 bits and tRNS transparency
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    out.image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (out.image.isNull()) {
        out.error = QStringLiteral("out of memory");
        return;
    }
    // What a damaged file leaves undecoded shows as black.
    out.image.fill(Qt::black);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < out.image.height(); ++y)
            png_read_row(png, out.image.scanLine(y), nullptr);
    }
    png_read_end(png, nullptr);
}

} // namespace

PngDecoding decodePng(const QByteArray& bytes, const PngSizeCheck& acceptSize)
{
    PngDecoding out;
    ReadState state;
    state.bytes = &bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, &onError, &onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        out.error = QStringLiteral("out of memory");
        return out;
    }
    png_set_read_fn(png, &state, &readBytes);
    // Pictures are checked against the caller's bound, not libpng's default of a million pixels
    // a side.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    if (setjmp(png_jmpbuf(png)) == 0)
        readPng(png, info, acceptSize, out);
    else
        out.error = QString::fromUtf8(state.error);
    png_destroy_read_struct(&png, &info, nullptr);
    // Rows arrive with their alpha in the fourth byte; the frame behind them is black.
    if (!out.image.isNull()) {
        for (int y = 0; y < out.image.height(); ++y)
            blendOntoBlack(out.image.scanLine(y), out.image.width());
    }
    return out;
}

} // namespace lumetta
