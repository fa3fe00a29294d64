/*
 * Builds the audio source callback, which owns the path list and answers each index with that file
 * or with finished.
 */
#include "convert/audio_feed.h"

namespace lumetta {

encoder::AudioSourceCallback makeAudioFeed(QStringList soundtrackPaths)
{
    return [paths = std::move(soundtrackPaths)](encoder::AudioSource& source, int index) {
        if (index >= 0 && index < paths.size())
            source.setFile(paths.at(index));
        else
            source.finished();
    };
}

} // namespace lumetta
