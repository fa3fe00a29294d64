#pragma once

#include <cstdint>

#include <QString>

#include "convert/conversion_options.h"
#include "convert/output_types.h"
#include "project/project_data.h"

namespace lumetta::disc {

// What a converted show will take on its disc, worked out before anything is encoded.
//
// A VCD is multiplexed at a constant 75 sectors a second whatever its content, so its estimate
// is exact. SVCD and DVD video has a variable rate: the encoder spends about the average rate
// (the chosen DVD bit rate for the DVD types) on moving pictures and falls to the minimum rate on
// a held picture. So the estimate takes the transitions at the average rate and the rest of the
// show at the minimum rate, but at least a quarter of the average (the intra frames of every
// group cost that much even when nothing moves), adds the audio at its constant rate and the
// program stream's pack headers, and a tenth more for what the encoder spends above its
// minimum on held pictures.
//
// The discs: a DVD type goes on a single-layer DVD of 4,700,000,000 bytes, of which 8 MiB are
// kept for the file system and the IFO files. A VCD or SVCD type goes on an 80-minute CD:
// 360,000 sectors of which 1,000 are kept for the CD's file system track and pregaps; each
// sector carries 2,324 bytes of MPEG. The plan also says whether the show fits the older
// 74-minute CD (333,000 sectors).
//
// An HD file has a quality-based rate: the estimate takes the transitions at the type's typical
// rate of moving pictures and the rest at its typical rate of held ones. It goes on no disc and
// always fits.
struct ShowLength
{
    double seconds = 0.0;           // the whole video
    double transitionSeconds = 0.0; // of that, the time the pictures change
};

struct SizeEstimate
{
    const OutputType* type = nullptr;
    double lengthSeconds = 0.0;
    std::int64_t estimatedBytes = 0; // the MPEG file
    std::int64_t discBytes = 0;      // what the show may use of its disc
    QString discName;                // "DVD (4.7 GB)", "CD (80 min)"
    bool fitsSmallCd = false;        // a (S)VCD that fits a 74-minute CD too

    bool fits() const { return estimatedBytes <= discBytes; }
    std::int64_t overBytes() const { return std::max<std::int64_t>(estimatedBytes - discBytes, 0); }
    // How much shorter the show must become to fit.
    double overSeconds() const;
};

// The length of the converted video: the pictures' timeline, and when the music is to play to
// its end, the music's length if it is longer.
ShowLength showLength(const ProjectData& show, const OutputType& type,
                      const ConversionOptions& options);

SizeEstimate estimateSize(const OutputType& type, ShowLength length,
                          const ConversionOptions& options);

// "4.38 GB", "712.4 MB", "86 KB": decimal units, as disc sizes are given.
QString formatBytes(std::int64_t bytes);

// "The show needs about 5.21 GB on a NTSC DVD(720*480) disc; a DVD (4.7 GB) holds 4.69 GB:
// 0.52 GB too much, about 11:20 of the show."
QString describeOverflow(const SizeEstimate& estimate);

} // namespace lumetta::disc
