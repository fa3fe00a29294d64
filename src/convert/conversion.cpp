/*
 * Runs one conversion on a worker thread. convert() checks the options, the project and its
 * inputs, builds a FrameSource and a CaptionOverlay, and then hands three callbacks to
 * runEncoderJob. The video source callback delivers frames and reports holding. The video function
 * draws each picture's caption over its frames. The progress callback emits percentages and, with
 * stopMusicAtEnd, ends the job once every frame has been handed over. Frames for display pass
 * through offerFrame and frameTaken, which share m_frameOnItsWay and m_waitingFrame under
 * m_frameMutex so that at most one frame is in flight; afterwards the frame source, overlay and
 * encoder statistics fill the ConversionResult.
 */
#include "convert/conversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <QMetaMethod>

#include "base/input_file.h"
#include "base/safe_output.h"
#include "convert/caption_overlay.h"
#include "convert/frame_source.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"
#include "project/project.h"

namespace lumetta {

namespace {

using Clock = std::chrono::steady_clock;

// A Failed result that carries only the message; every other field keeps its default.
ConversionResult failure(QString message)
{
    ConversionResult result;
    result.outcome = ConversionOutcome::Failed;
    result.errorMessage = std::move(message);
    return result;
}

// "0:42" below an hour, "1:02:03" from there on.
QString formatPlayTime(double seconds)
{
    // Negative seconds count as 0 and fractions are dropped, so 42.9 shows as 0:42.
    const auto whole = static_cast<std::int64_t>(std::max(seconds, 0.0));
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(whole / 60 % 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (whole < 3600)
        return minutesAndSeconds;
    // From an hour on, hours lead and the minutes are padded too: 3723 seconds give 1:02:03.
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString formatShowTime(double seconds)
{
    // Rounds up with a microsecond of tolerance, so 300.0000001 still gives 0:05:00 while 300.5
    // gives 0:05:01; the show length never looks shorter than what was played, which rounds down.
    const auto whole = static_cast<std::int64_t>(std::max(std::ceil(seconds - 1e-6), 0.0));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Pictures in show order, then the first frame when one is set, then each soundtrack row; the
// second field names the kind of file for messages.
QList<ShowInput> showInputs(const ProjectData& show)
{
    QList<ShowInput> inputs;
    for (const PictureEntry& picture : show.pictures)
        inputs.append({picture.path, QStringLiteral("picture")});
    if (!show.firstFrameFile.isEmpty())
        inputs.append({show.firstFrameFile, QStringLiteral("first frame")});
    for (const SoundtrackRow& row : show.soundtrack)
        inputs.append({row.path, QStringLiteral("music file")});
    return inputs;
}

QString stopMessage(const ConversionResult& result)
{
    // One MPEG file reports the same name as both video and audio file, so differing names mean
    // two files.
    const bool twoFiles = result.videoFile != result.audioFile;
    const QString part =
        QStringLiteral("the first %1 of %2")
            .arg(formatPlayTime(result.writtenSeconds), formatShowTime(result.showSeconds));
    // Kept files are checked first: the stopped output was removed then, so the message names the
    // earlier files rather than what they hold.
    if (result.keptEarlierFiles) {
        const QString names =
            twoFiles
                ? QStringLiteral("files %1 and %2 were").arg(result.videoFile, result.audioFile)
                : QStringLiteral("file %1 was").arg(result.videoFile);
        return QStringLiteral("Conversion stopped after %1; the earlier %2 kept as it was.")
            .arg(part, names);
    }
    // Without kept files, an empty video name means convert() left the names unset because nothing
    // was written.
    if (result.videoFile.isEmpty())
        return QStringLiteral("Conversion stopped: nothing was written.");
    return QStringLiteral("Conversion stopped: the %1 %2.")
        .arg(twoFiles ? QStringLiteral("files hold") : QStringLiteral("file holds"), part);
}

Conversion::Conversion(ProjectData project, ConversionOptions options, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_options(std::move(options))
{}

// Cancelling before waiting lets destruction end promptly; the job's lambdas capture this, so the
// worker must be done before the members go away.
Conversion::~Conversion()
{
    cancel();
    wait();
}

void Conversion::start()
{
    // convert() runs on the worker, and its result is kept by m_job for result() once finished is
    // emitted.
    m_job.start([this] { return convert(); }, [this] { emit finished(); });
}

void Conversion::cancel()
{
    // Immediately, unlike the AfterHandedOverFrames abort used for stopMusicAtEnd; the video
    // source sees stopsImmediately and finishes the stream.
    m_jobControl.abort(encoder::AbortMode::Immediately);
}

void Conversion::wait()
{
    m_job.wait();
}

// With nothing waiting, the in-flight flag is cleared so the next offerFrame sends directly;
// otherwise the waiting frame is taken out under the lock and sent, and the flag stays set because
// that frame is now in flight.
void Conversion::frameTaken()
{
    QImage next;
    {
        const std::lock_guard lock(m_frameMutex);
        if (m_waitingFrame.isNull()) {
            m_frameOnItsWay = false;
            return;
        }
        next = std::exchange(m_waitingFrame, QImage());
    }
    // Through the event queue: a receiver that calls this from its slot is not entered again.
    QMetaObject::invokeMethod(
        this, [this, next] { emit frameShown(next); }, Qt::QueuedConnection);
}

void Conversion::offerFrame(const QImage& frame)
{
    // The frame source draws the next frame over this one once nothing else holds it; the
    // receiver, on another thread, gets pixels of its own.
    QImage copy = frame.copy();
    {
        const std::lock_guard lock(m_frameMutex);
        // A frame is already in flight: the newest copy replaces any earlier waiting one, so only
        // the latest unshown frame survives.
        if (m_frameOnItsWay) {
            m_waitingFrame = std::move(copy);
            return;
        }
        m_frameOnItsWay = true;
    }
    // Emitted after the lock is released, so a receiver that calls frameTaken from a direct
    // connection does not lock m_frameMutex a second time.
    emit frameShown(copy);
}

ConversionResult Conversion::convert()
{
    const Clock::time_point start = Clock::now();

    // Everything is checked here, once, before any frame is made.
    const Result<ConversionOptions> checked = validateConversionOptions(m_options);
    // A failed check ends before any file is opened; the checked options replace the stored ones,
    // so everything below uses validated values.
    if (!checked)
        return failure(checked.errorMessage());
    m_options = *checked;
    const OutputType* type = findOutputType(m_options.outputType);
    if (m_project.pictures.isEmpty())
        return failure(QStringLiteral("The show has no pictures."));
    if (m_project.soundtrack.isEmpty())
        return failure(QStringLiteral("You must add at least 1 music or sound track."));
    // Before anything is opened: an output that is one of the show's own files would destroy it.
    if (const Result<encoder::EncoderSettings> names = makeEncoderSettings(m_options, {}); names) {
        for (const QString& output : {names->videoFile, names->audioFile}) {
            if (Result<void> refused = refuseInputAsOutput(output, showInputs(m_project)); !refused)
                return failure(refused.errorMessage());
        }
    }
    QStringList soundtrackPaths;
    for (const SoundtrackRow& row : m_project.soundtrack) {
        // Music files are checked in order, and the first unreadable one fails the conversion with
        // its path and reason.
        const QString problem = inputFileProblem(row.path, InputFileKind::Music);
        if (!problem.isEmpty())
            return failure(QStringLiteral("cannot read music file %1: %2").arg(row.path, problem));
        soundtrackPaths.append(row.path);
    }

    FrameSourceSettings settings;
    settings.outputWidth = type->width;
    settings.outputHeight = type->height;
    settings.framesPerSecond = framesPerSecondFor(*type, m_options);
    settings.resampleFilter = m_options.resampleFilter;
    settings.fadePrevious = m_options.fadePrevious;
    settings.firstFrameFile = m_project.firstFrameFile;
    settings.pixelAspect = pixelAspect(*type, m_options.aspectRatio);
    FrameSource frames(m_project.pictures, settings);
    frames.prepare();

    // One record per picture in picture order, so the picture index read from a frame selects its
    // record in CaptionOverlay::draw.
    QList<QString> captionRecords;
    for (const PictureEntry& picture : m_project.pictures)
        captionRecords.append(picture.captionRecord);
    CaptionOverlay overlay(captionRecords, type->captionScale);

    // Frames are only copied and offered when something is connected to frameShown.
    const bool showFrames = isSignalConnected(QMetaMethod::fromSignal(&Conversion::frameShown));
    // Starting a second in the past lets the very first frame pass the 40 ms throttle.
    Clock::time_point lastFrameShown = Clock::now() - std::chrono::seconds(1);
    bool lastFrameOffered = true;
    if (showFrames) {
        frames.setFrameObserver([this, &lastFrameShown, &lastFrameOffered](const QImage& frame) {
            const Clock::time_point now = Clock::now();
            // At most one frame per 40 ms, about 25 per second; lastFrameOffered records whether
            // the newest frame was skipped, so it can be sent after the job.
            lastFrameOffered = now - lastFrameShown >= std::chrono::milliseconds(40);
            if (lastFrameOffered) {
                lastFrameShown = now;
                offerFrame(frame);
            }
        });
    }

    // State shared by the callbacks below, which capture it by reference and run only inside
    // runEncoderJob.
    bool holding = false;
    bool endRuleApplied = false;
    int lastPercent = -1;

    EncoderJobCallbacks callbacks;
    callbacks.videoSource = [&](encoder::VideoSource& source) {
        // A cancel ends the video stream at the next frame request.
        if (m_jobControl.stopsImmediately()) {
            source.finished();
            return;
        }
        frames.deliverFrame(source);
        // Holding when the last frame has a picture and the engine's progress stands at 100;
        // holdingChanged fires only when this changes.
        const bool nowHolding = frames.lastFramePicture() >= 0 && frames.engine().progress() == 100;
        if (nowHolding != holding) {
            holding = nowHolding;
            emit holdingChanged(holding);
        }
    };
    callbacks.videoFunction = [&](QImage& frame) {
        bool ok = false;
        // The picture index travels in the frame's "picture" text; a frame without it falls back
        // to the last frame's picture, and draw ignores -1.
        int picture = frame.text(QStringLiteral("picture")).toInt(&ok);
        if (!ok)
            picture = frames.lastFramePicture();
        overlay.draw(frame, picture);
    };
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        // Only encoding progress counts, and a show without frames would divide by zero.
        if (status != encoder::ProgressStatus::Encoding || frames.totalFrames() == 0)
            return;
        // The percentage of frames delivered, truncated: 1 of 3 frames gives 33.
        const int percent = static_cast<int>(frames.frameCounter() * 100 / frames.totalFrames());
        if (percent != lastPercent) {
            lastPercent = percent;
            emit progressChanged(percent);
        }
        // Every picture has been handed over, its held frame included.
        if (frames.frameCounter() == frames.totalFrames() && !endRuleApplied) {
            // Progress keeps arriving while the music plays on, so this flag makes the end rule
            // run once.
            endRuleApplied = true;
            if (m_options.stopMusicAtEnd)
                m_jobControl.abort(encoder::AbortMode::AfterHandedOverFrames);
        }
    };

    Result<EncoderJobOutcome> outcome =
        runEncoderJob(m_options, soundtrackPaths, callbacks, m_jobControl);
    // The show's last frame is always offered, even when the throttle skipped it.
    if (!lastFrameOffered)
        offerFrame(frames.lastFrame());

    ConversionResult result;
    result.unreadablePictures = frames.unreadablePictures();
    result.damagedPictures = frames.damagedPictures();
    result.totalFrames = frames.totalFrames();
    // The length comes from the picture timeline; without stopMusicAtEnd the last picture stays
    // until the music ends, so the longer of the two counts.
    result.showSeconds = FrameSource::timeline(m_project.pictures, settings).endSeconds;
    if (!m_options.stopMusicAtEnd)
        result.showSeconds = std::max(result.showSeconds, double(totalAudioSeconds(m_project)));
    result.framesDelivered = frames.frameCounter();
    const FrameSourceTimes times = frames.times();
    result.profile.decodeSeconds = times.decodeSeconds;
    result.profile.fitSeconds = times.fitSeconds;
    result.profile.transitionSeconds = times.transitionSeconds;
    result.profile.captionSeconds = overlay.seconds();
    if (outcome) {
        const encoder::EncoderStatistics& statistics = outcome->statistics;
        result.damagedMusic = statistics.damagedMusic;
        result.profile.encodeSeconds =
            statistics.colourConversionSeconds + statistics.videoEncodeSeconds;
        result.profile.audioSeconds = statistics.audioSeconds;
        result.profile.muxSeconds = statistics.muxSeconds;
        // The written length comes from the frames actually output: 1050 frames at 25 per second
        // give 42 seconds, shown as 0:42.
        result.writtenSeconds =
            double(statistics.outputFrames) / outputFrameRateFor(*type, m_options);
        result.keptEarlierFiles = outcome->placement == encoder::OutputPlacement::KeptEarlier;
        // Names are reported only when something was written or earlier files were kept; otherwise
        // they stay empty, which stopMessage reads as nothing written.
        if (outcome->placement != encoder::OutputPlacement::NothingWritten ||
            result.keptEarlierFiles) {
            result.videoFile = outcome->videoFile;
            result.audioFile = outcome->audioFile;
        }
        // A job that returns normally after a cancel is still reported as Cancelled.
        result.outcome = m_jobControl.stopsImmediately() ? ConversionOutcome::Cancelled
                                                         : ConversionOutcome::Completed;
    } else {
        result.outcome = ConversionOutcome::Failed;
        result.errorMessage = outcome.errorMessage();
    }
    // Wall time includes the checks and setup before the job.
    result.profile.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

} // namespace lumetta
