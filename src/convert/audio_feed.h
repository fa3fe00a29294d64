#pragma once

#include <QStringList>

#include "convert/encoder/encoder_job.h"

namespace lumetta {

// The audio source callback: index i is answered with soundtrack file i, in play order, and
// every index past the last with "finished".
encoder::AudioSourceCallback makeAudioFeed(QStringList soundtrackPaths);

} // namespace lumetta
