#pragma once

#include <atomic>
#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/result.h"
#include "base/safe_output.h"
#include "convert/conversion_options.h"
#include "convert/output_types.h"
#include "project/project_data.h"

namespace lumetta::disc {

// What a disc image is made from: a converted show and where its pictures start.
struct DiscImageRequest
{
    const OutputType* type = nullptr;
    QString mpegFile;                  // one multiplexed MPEG file of that type
    QList<double> pictureStartSeconds; // from the start of the MPEG file
    // DVD types: "NAME.iso"; the DVD-Video folder is written beside it as "NAME-dvd" and kept.
    // VCD and SVCD types: "NAME.cue"; the disc data goes to "NAME.bin" beside it.
    QString imageFile;
    QString volumeLabel; // made fit for the disc; "LUMETTA" when empty
    // The show's own files (pictures, first frame, music): no file of the image may be one.
    QList<ShowInput> inputs;
    // How long the show's video lasts: a file whose video is longer or shorter by more than a
    // frame is another show's, or a stopped conversion, and is refused. Not checked when
    // negative. With music that plays to its end the length is known to the second only; it
    // lies between `showSeconds` and `showSecondsAtMost`.
    double showSeconds = -1.0;
    double showSecondsAtMost = -1.0;
};

struct DiscImage
{
    QStringList files;    // everything written: the image, the .bin, the DVD-Video folder
    QStringList warnings; // "dvdauthor: ..." lines a tool printed as warnings, and our own notes
};

// Called with what is being done now ("dvdauthor: writing the DVD-Video folder") and how far the
// whole image is, 0..100.
using DiscProgress = std::function<void(const QString& stage, int percent)>;

// The image's expected file name extension for a type: "iso" for DVD types, "cue" otherwise.
QString imageExtension(const OutputType& type);

// Where each picture's segment begins in the converted video of `show`, in seconds, at the
// output frame that first shows it.
QList<double> pictureStartSeconds(const ProjectData& show, const OutputType& type);

// Refuses names the disc tools would read wrong, before anything is made: the MPEG file and the
// image's files (NAME.iso with the folder NAME-dvd, or NAME.cue with NAME.bin) are named in the
// tools' XML files and cue sheets, where a quote, a line break or another control character
// would end or change the name.
Result<void> checkNamesForTools(const QString& mpegFile, const QString& imageFile);
// What the image of a show whose pictures start at these times will say about its chapters or
// entry points (pictures beyond the disc's limit, pictures too short for one of their own), so
// that it can be said before converting.
QStringList markWarnings(const OutputType& type, const QList<double>& pictureStartSeconds);

// Whether the request's MPEG file is a conversion of its show in its type: a file of another
// type, or whose video is longer or shorter than the show by more than a frame, gives an Error
// that says what the file holds. makeDiscImage checks this first.
Result<void> checkConversionFile(const DiscImageRequest& request);

// Makes the disc image with the Debian tools, run with argument lists: dvdauthor (a title that
// plays at once, without menu, a chapter at every picture) and genisoimage (the ISO 9660 and
// UDF image players need) for the DVD types, or xorriso (ISO 9660 only, with a warning) when
// genisoimage is missing; vcdxbuild from vcdimager (VCD 2.0 or SVCD, an entry point at every
// picture up to the 99th) for the others. A tool that is missing or fails gives an Error naming the
// tool and what it said. `cancel`, when given, stops the running tool.
//
// Everything is made in a private temporary folder beside the image and moved into place only
// when complete, so earlier images and DVD folders survive a failure, a cancel or a kill. Of a
// DVD folder made before, only its VIDEO_TS and AUDIO_TS folders are replaced, and only when they
// are real folders: a link there is refused, never followed.
Result<DiscImage> makeDiscImage(const DiscImageRequest& request, const DiscProgress& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

} // namespace lumetta::disc
