// Feeds arbitrary bytes as the one music file of a conversion to the audio feed: decoded,
// resampled to 44.1 kHz stereo and encoded as MPEG-1 layer II, as a VCD conversion does, until
// the feed marks the end of the music. Either the feed fails with a message naming the file, or
// it delivers packets in time order and then the mark.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "convert/encoder/audio_feed.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = lumetta::fuzz::writeInput(data, size, QStringLiteral("music"));
    lumetta::encoder::AudioFeed feed({path}, 44100, 2, 224);
    if (!feed.openEncoder())
        std::abort();
    feed.start();
    std::int64_t lastStart = -1;
    for (;;) {
        std::optional<lumetta::encoder::AudioItem> item = feed.next();
        if (!item) {
            const std::optional<lumetta::Error> failure = feed.failure();
            // The feed ends only by failing here; it is not stopped.
            if (!failure || !failure->message.contains(path)) {
                std::fprintf(stderr, "the feed ended without a message naming the file: %s\n",
                             failure ? qPrintable(failure->message) : "(none)");
                std::abort();
            }
            break;
        }
        if (item->filesEndSample >= 0)
            break;
        if (!item->packet || item->startSample < lastStart)
            std::abort();
        lastStart = item->startSample;
    }
    feed.stop();
    return 0;
}
