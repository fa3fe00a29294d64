// Reads the play time of arbitrary bytes as a music file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "media/audio_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = lumetta::fuzz::writeInput(data, size, QStringLiteral("music"));
    const auto seconds = lumetta::audioPlaySeconds(path);
    if (seconds && (!std::isfinite(*seconds) || *seconds < 0))
        std::abort();
    (void)lumetta::audioPlayWholeSeconds(path);
    return 0;
}
