// Converts a one-picture show whose picture is arbitrary bytes: the shortest show there is (no
// transition, a one-second hold, a second of silence as the music) into a PAL VCD file. An
// unreadable picture is shown black, so every input must end in a completed conversion.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QFile>

#include "convert/conversion.h"
#include "fuzz_input.h"

namespace {

QString silencePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silencePath = lumetta::fuzz::writeSilentWav(QStringLiteral("silence.wav"), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lumetta::PictureEntry picture;
    picture.path = lumetta::fuzz::writeInput(data, size, QStringLiteral("picture"));
    picture.transitionSeconds = 0;
    picture.intervalSeconds = 1;
    lumetta::ProjectData show;
    show.pictures.append(picture);
    show.soundtrack.append(lumetta::SoundtrackRow{silencePath, 1});

    lumetta::ConversionOptions options;
    options.outputType = lumetta::OutputTypeNumber::PalVcd;
    options.outputFileName = lumetta::fuzz::scratchFolder() + QStringLiteral("/show.mpg");

    lumetta::Conversion conversion(show, options);
    conversion.start();
    conversion.wait();
    const lumetta::ConversionResult result = conversion.result();
    if (result.outcome != lumetta::ConversionOutcome::Completed) {
        std::fprintf(stderr, "conversion did not complete: %s\n", qPrintable(result.errorMessage));
        std::abort();
    }
    QFile::remove(options.outputFileName);
    return 0;
}
