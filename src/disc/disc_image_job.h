#pragma once

#include <QObject>

#include "base/background_job.h"
#include "disc/disc_image.h"

namespace lumetta::disc {

// The request for the image of a conversion just made: `NAME.iso` or `NAME.cue` beside
// `NAME.mpg`, the chapters from the show. A conversion into separate video and audio streams
// cannot go on a disc as it is, and says so.
Result<DiscImageRequest> requestForConversion(const ProjectData& show,
                                              const ConversionOptions& options,
                                              const QString& videoFile, const QString& audioFile);

// Makes one disc image on a worker thread, for windows that must stay responsive. Signals
// arrive on this object's thread.
class DiscImageJob : public QObject
{
    Q_OBJECT

public:
    explicit DiscImageJob(DiscImageRequest request, QObject* parent = nullptr);
    ~DiscImageJob() override; // stops a running tool and waits for it

    void start();
    // Stops the running tool; the job then ends with an error saying so.
    void cancel() { m_job.requestStop(); }
    void wait() { m_job.wait(); }
    bool isRunning() const { return m_job.isRunning(); }
    // Valid after finished().
    Result<DiscImage> result() const { return m_job.result(); }

signals:
    void progressChanged(const QString& stage, int percent);
    void finished();

private:
    DiscImageRequest m_request;
    BackgroundJob<Result<DiscImage>> m_job{
        Error{QStringLiteral("the disc image has not been made yet")}};
};

} // namespace lumetta::disc
