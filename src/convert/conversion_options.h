#pragma once

#include <QString>

namespace lumetta {

// The choices confirmed in the conversion dialog, as one value. The conversion reads them; the
// encoder set-up (runEncoderJob) turns them into encoder settings.
struct ConversionOptions
{
    int outputType = 3;           // 1..6, see output_types.h
    QString outputFileName;       // ends in ".mpg" or ".mpeg"
    bool separateStreams = false; // write a .m2v video and a .mp2 audio file instead
    int dvdBitrate = 6000;        // kbit/s, DVD types only
    int dvdMinBitrate = 2500;     // kbit/s
    int dvdMaxBitrate = 8000;     // kbit/s
    int aspectRatio = 2;      // MPEG aspect code: 0 none matched, 1 square, 2 4:3, 3 16:9, 4 2.21:1
    int resampleFilter = 2;   // 0..9 name a filter ("rfNone".."rfFastLinear"); 10, 11 no resampling
    bool fadePrevious = true; // transitions start from the previous picture, not from black
    bool stopMusicAtEnd = true; // the video and the music end with the last picture's hold
};

} // namespace lumetta
