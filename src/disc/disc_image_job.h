#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include <QObject>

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
    void cancel() { m_cancel = true; }
    void wait();
    bool isRunning() const { return m_running.load(); }
    // Valid after finished().
    Result<DiscImage> result() const;

signals:
    void progressChanged(const QString& stage, int percent);
    void finished();

private:
    DiscImageRequest m_request;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    Result<DiscImage> m_result{Error{QStringLiteral("the disc image has not been made yet")}};
};

} // namespace lumetta::disc
