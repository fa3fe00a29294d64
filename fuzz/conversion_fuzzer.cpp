// Converts a one-picture show whose picture is arbitrary bytes: the shortest show there is (no
// transition, a one-second hold, no music) into a PAL VCD file. An unreadable picture is shown
// black, so every input must end in a completed conversion.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QFile>

#include "convert/conversion.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lumetta::PictureEntry picture;
    picture.path = lumetta::fuzz::writeInput(data, size, QStringLiteral("picture"));
    picture.transitionSeconds = 0;
    picture.intervalSeconds = 1;
    lumetta::ProjectData show;
    show.pictures.append(picture);

    lumetta::ConversionOptions options;
    options.outputType = lumetta::OutputTypeNumber::PalVcd;
    options.outputFileName = lumetta::fuzz::scratchFolder() + QStringLiteral("/show.mpg");

    lumetta::Conversion conversion(show, options);
    const lumetta::ConversionResult result = conversion.run();
    if (result.outcome != lumetta::ConversionOutcome::Completed)
        std::abort();
    QFile::remove(options.outputFileName);
    return 0;
}
