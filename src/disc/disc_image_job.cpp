/*
 * Turns a finished conversion into a disc image request and runs makeDiscImage in the background.
 * requestForConversion checks the output type and that video and audio are one file, then derives
 * the picture starts, the show's length bounds, the image path and the label from the show.
 * DiscImageJob keeps that request and hands it to its BackgroundJob on start, sending progress out
 * as signals and passing the job's stop flag as the cancel flag.
 */
#include "disc/disc_image_job.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "convert/conversion.h"
#include "disc/size_plan.h"
#include "project/project.h"

namespace lumetta::disc {

Result<DiscImageRequest> requestForConversion(const ProjectData& show,
                                              const ConversionOptions& options,
                                              const QString& videoFile, const QString& audioFile)
{
    const OutputType* type = findOutputType(options.outputType);
    if (type == nullptr)
        return Error{QStringLiteral("The output type %1 is not one of 1 to %2.")
                         .arg(static_cast<int>(options.outputType))
                         .arg(outputTypes().size())};
    if (!type->onDisc())
        return Error{QStringLiteral("\"%1\" is a video file for sharing; no disc is made of it.")
                         .arg(type->dialogChoice)};
    if (videoFile != audioFile)
        return Error{QStringLiteral("A disc image is made from one MPEG file; %1 and %2 are "
                                    "separate streams. Convert the show into one .mpg file.")
                         .arg(videoFile, audioFile)};
    const QFileInfo mpeg(videoFile);
    DiscImageRequest request;
    request.type = type;
    request.mpegFile = videoFile;
    request.pictureStartSeconds = pictureStartSeconds(show, *type);
    // The video ends with the output frame that ends the last picture's hold...
    ConversionOptions pictures = options;
    // Forcing the music to stop measures the pictures' hold alone, whatever the user chose.
    pictures.stopMusicAtEnd = true;
    const double rate = type->outputFrameRate;
    // Rounds up to whole output frames, for example 10.01 s at 25 fps gives 250.25 frames, then
    // 251, then 10.04 s; the 1e-6 keeps an exact count that drifts just above a whole frame from
    // gaining one.
    request.showSeconds = std::ceil(showLength(show, *type, pictures).seconds * rate - 1e-6) / rate;
    // ... or with the music, whose files count in whole seconds, each cut short by up to one.
    if (!options.stopMusicAtEnd && totalAudioSeconds(show) > request.showSeconds) {
        request.showSeconds = totalAudioSeconds(show);
        // One second of slack per soundtrack file, so three files totalling 120 s give a length
        // between 120 and 123 s.
        request.showSecondsAtMost =
            double(totalAudioSeconds(show)) + double(show.soundtrack.size());
    }
    request.imageFile = mpeg.absoluteDir().filePath(mpeg.completeBaseName() + QLatin1Char('.') +
                                                    imageExtension(*type));
    request.volumeLabel = mpeg.completeBaseName();
    request.inputs = showInputs(show);
    return request;
}

DiscImageJob::DiscImageJob(DiscImageRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{}

DiscImageJob::~DiscImageJob()
{
    // Stopping and then waiting ensures the worker, whose lambdas use this object, has ended
    // before the members are destroyed.
    cancel();
    wait();
}

void DiscImageJob::start()
{
    m_job.start(
        [this] {
            return makeDiscImage(
                m_request,
                [this](const QString& stage, int percent) { emit progressChanged(stage, percent); },
                &m_job.stopFlag());
        },
        [this] { emit finished(); });
}

} // namespace lumetta::disc
