// Draws an arbitrary caption record the way a conversion does: over a disc frame, and at a
// 1080-line frame's scale (wrapped into its title-safe area), with every field (character set,
// size, colours, shadow offsets, text, font name) as the record gives it. Checks that the drawing
// stays within bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "convert/caption_overlay.h"
#include "project/caption_record.h"

namespace {

int argumentCount = 1;
char programName[] = "fuzz_caption_overlay";
char* arguments[] = {programName, nullptr};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Fonts need a GUI application; run-fuzzers.sh sets the offscreen platform.
    static QGuiApplication application(argumentCount, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString record =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto caption = lumetta::parseCaptionRecord(record);
    if (caption) {
        const lumetta::RenderedCaption rendered =
            lumetta::renderCaption(*caption, 2.25, QSize(1920, 1080));
        // No frame is larger than 1920 x 1080; a caption's picture is cut well before it would
        // take gigabytes.
        if (rendered.image.width() > 4096 || rendered.image.height() > 4096)
            std::abort();
    }
    QImage frame(352, 240, QImage::Format_RGB32);
    frame.fill(Qt::black);
    lumetta::CaptionOverlay overlay({record});
    overlay.draw(frame, 0);
    if (frame.size() != QSize(352, 240))
        std::abort();
    return 0;
}
