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
// is exact.
//
// SVCD and DVD video has a variable rate, and what the encoder writes depends on the pictures,
// so the estimate looks at them (estimateShowSizes): each picture is fitted to the frame as the
// conversion fits it and coded twice, as the intra picture a hold of it starts each group with
// and as an intra picture at the finest step of moving frames. A hold then costs a copy of the
// first per group of pictures (or the coarser copy and refining picture that stand in for it
// when the decoder buffer cannot take it, or frames coded one by one) and a repeat of a few
// hundred bytes for every other frame; a transition costs its frames, sized from the second,
// and not much more than the average rate (the chosen DVD bit rate for the DVD types). The
// shares are those the encoder was measured to write (see videoBytes); the audio comes at its
// constant rate, and the program stream's packs add their headers.
//
// estimateSize works from the lengths alone, for when the pictures are not at hand: it takes the
// transitions at the average rate and the holds at the minimum rate (at least a quarter of the
// average) and a tenth more, an upper bound far above most shows.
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

// The estimate of `show` in each of `types`, from its pictures (see above). Each picture is read
// once, whatever the number of types; a picture that cannot be read counts as black.
QList<SizeEstimate> estimateShowSizes(const ProjectData& show,
                                      const QList<const OutputType*>& types,
                                      const ConversionOptions& options);
SizeEstimate estimateShowSize(const ProjectData& show, const OutputType& type,
                              const ConversionOptions& options);

// Whether the show fits its disc, for a warning or a refusal before converting: the estimate
// from the lengths alone when it leaves half as much again to spare (the show surely fits, and
// no picture is read), the estimate from the pictures otherwise.
SizeEstimate estimateShowFit(const ProjectData& show, const OutputType& type,
                             const ConversionOptions& options);

// How an existing file of `bytes` fits the disc of `type`: the estimate replaced by the truth.
SizeEstimate fileOnDisc(const OutputType& type, double lengthSeconds, std::int64_t bytes);

// "4.38 GB", "712.4 MB", "86 KB": decimal units, as disc sizes are given.
QString formatBytes(std::int64_t bytes);

// "The show needs about 5.21 GB on a NTSC DVD(720*480) disc; a DVD (4.7 GB) holds 4.69 GB:
// 0.52 GB too much, about 11:20 of the show."
QString describeOverflow(const SizeEstimate& estimate);

} // namespace lumetta::disc
