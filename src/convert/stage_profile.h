#pragma once

#include <QString>

namespace lumetta {

// Where the time of one conversion went. decode and fit run partly ahead on a second thread,
// and the encoder works on its own threads, so the stages can add up to more than the wall
// time.
struct StageProfile
{
    double decodeSeconds = 0.0;     // reading picture files
    double fitSeconds = 0.0;        // resampling and centring on black
    double transitionSeconds = 0.0; // drawing transition frames with the engine
    double captionSeconds = 0.0;    // drawing captions onto frames
    double encodeSeconds = 0.0;     // colour conversion and video encoding
    double audioSeconds = 0.0;      // decoding, resampling and encoding the music
    double muxSeconds = 0.0;        // writing the program stream
    double wallSeconds = 0.0;       // the whole conversion

    // One "stage   seconds" line per stage, for lumetta-cli convert --profile.
    QString toText() const;
};

} // namespace lumetta
