#pragma once

#include <cstdint>
#include <mutex>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/background_job.h"
#include "base/safe_output.h"
#include "convert/conversion_options.h"
#include "convert/encoder/encoder_job.h"
#include "convert/stage_profile.h"
#include "project/project_data.h"

namespace lumetta {

enum class ConversionOutcome
{
    Completed,
    Cancelled,
    Failed,
};

struct ConversionResult
{
    ConversionOutcome outcome = ConversionOutcome::Failed;
    QString errorMessage;           // why it failed; empty otherwise
    QStringList unreadablePictures; // "path: reason" for pictures shown black
    QStringList damagedPictures;    // messages naming the pictures shown only in part
    QStringList damagedMusic;       // "path: what was wrong" for music that played only in part
    QString videoFile;              // the files written (the same name twice for one MPEG file)
    QString audioFile;
    std::int64_t totalFrames = 0;
    std::int64_t framesDelivered = 0; // segment frames handed to the encoder
    // The length of the whole show and of what was written, in seconds.
    double showSeconds = 0.0;
    double writtenSeconds = 0.0;
    // A stopped conversion replaces nothing: when files of its names were there, they were
    // kept and what it had written was removed.
    bool keptEarlierFiles = false;
    StageProfile profile;
};

// The files a show is made from (pictures, first frame, music), which no output may be.
QList<ShowInput> showInputs(const ProjectData& show);

// The end of a stopped (cancelled) conversion, said as it is: "Conversion stopped: the file holds
// the first 0:42 of 0:05:00.", or that the earlier file was kept, or that nothing was written.
QString stopMessage(const ConversionResult& result);

// One conversion of a project into an MPEG file, without any window. It works on a copy of the
// project and the confirmed options taken when it is made.
//
// The output is never one of the show's own files (pictures, first frame, music): such a name is
// refused before anything is opened. It is written under a temporary name and moved into place
// only when complete (see encoder::OutputPlacement), so an earlier file of that name survives a
// failure, a cancel or a kill.
//
// The end of the pictures: with stopMusicAtEnd the job ends once the last picture's held frame
// has been handed over, so the video and the audio end with the pictures; without it the last
// picture stays until the music ends. Music shorter than the pictures is padded with silence.
//
// start() converts on a worker thread: progressChanged, holdingChanged and finished are emitted
// there, frameShown on this object's thread. cancel() may be called from any thread at any
// moment.
class Conversion : public QObject
{
    Q_OBJECT

public:
    Conversion(ProjectData project, ConversionOptions options, QObject* parent = nullptr);
    ~Conversion() override; // cancels a running conversion and waits for it

    // Starts the conversion on a worker thread; finished() is emitted at the end.
    void start();
    // Asks the conversion to stop as soon as possible; it then ends as cancelled.
    void cancel();
    // Waits for a conversion started with start() to end.
    void wait();

    bool isRunning() const { return m_job.isRunning(); }
    // Valid after finished().
    ConversionResult result() const { return m_job.result(); }

    // The receiver of frameShown calls this once it has taken the frame. Until then no other
    // frame is sent: the newest waits, and is sent when this is called.
    void frameTaken();

signals:
    void progressChanged(int percent);
    // Frames as they are handed to the encoder, at most about 25 per second and one at a time
    // (see frameTaken()), the last frame of the show always among them; only made when
    // something is connected. Each is the receiver's own copy.
    void frameShown(const QImage& frame);
    // A held frame is being handed over (cancel may wait until the next segment starts), or
    // the next segment has begun.
    void holdingChanged(bool holding);
    void finished();

private:
    ConversionResult convert();
    // Sends a copy of `frame` unless a frame is on its way to the receiver; then the copy waits
    // in place of any frame waiting before.
    void offerFrame(const QImage& frame);

    ProjectData m_project;
    ConversionOptions m_options;
    std::mutex m_frameMutex;
    bool m_frameOnItsWay = false; // sent and not taken yet
    QImage m_waitingFrame;        // the newest frame made meanwhile
    // Created with the conversion, so that a cancel before the job starts is kept for it.
    encoder::JobControl m_jobControl;
    BackgroundJob<ConversionResult> m_job{ConversionResult{}};
};

} // namespace lumetta
