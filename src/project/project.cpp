/*
 * Holds the show being edited (pictures, soundtrack, first frame) and makes every edit undoable.
 * Public edits open an EditStep; inside it the change and insert/remove/move helpers alter m_data,
 * record a history::Change into the open step and emit the matching signal. Closing the outermost
 * step keeps the step, sends picturesChanged if the list was touched and works out again whether
 * the data differs from what was last saved. Undo and redo replay a step's changes through the
 * same helpers with recording switched off, and music play times can be counted on pool threads
 * and handed back through a shared receiver.
 */
#include "project/project.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <QRunnable>
#include <QThreadPool>

#include "media/audio_info.h"
#include "media/picture_info.h"
#include "project/caption_record.h"
#include "project/project_file.h"

namespace lumetta {

namespace {

// What a project file keeps of a show: everything but the info labels, which are read afresh
// from the pictures.
bool sameSavedContent(const ProjectData& left, const ProjectData& right)
{
    // Counts and the first frame are compared first, so the loops below can index both lists
    // alike.
    if (left.firstFrameFile != right.firstFrameFile ||
        left.soundtrack.size() != right.soundtrack.size() ||
        left.pictures.size() != right.pictures.size())
        return false;
    // Of the music only the paths are saved; play times are counted afresh.
    for (qsizetype i = 0; i < left.soundtrack.size(); ++i) {
        if (left.soundtrack.at(i).path != right.soundtrack.at(i).path)
            return false;
    }
    for (qsizetype i = 0; i < left.pictures.size(); ++i) {
        const PictureEntry& a = left.pictures.at(i);
        const PictureEntry& b = right.pictures.at(i);
        if (a.path != b.path || a.style != b.style || a.transitionSeconds != b.transitionSeconds ||
            a.intervalSeconds != b.intervalSeconds || a.captionRecord != b.captionRecord)
            return false;
    }
    return true;
}

} // namespace

// The counting threads hand their results to the project through this while it lives; the
// project's destructor cuts it off under the lock, so no result is posted to a project that is
// gone (one posted before is dropped by Qt with the project).
struct Project::PlayTimeReceiver
{
    // Guards `project` and `counted` against the pool threads.
    std::mutex mutex;
    // Set by the project's constructor and cleared by its destructor; a job that finds it null
    // drops its result.
    Project* project = nullptr;
    // Counted play times waiting for the project's thread, under `mutex`.
    std::vector<std::pair<QString, std::optional<int>>> counted;
};

namespace {

// Counts one music file's play time on a pool thread and hands it back under the receiver's
// lock; the call that tells the project carries nothing.
class PlayTimeJob : public QRunnable
{
public:
    // The receiver is shared, so it stays alive for a job even after the project is gone.
    PlayTimeJob(std::shared_ptr<Project::PlayTimeReceiver> receiver, QString path)
        : m_receiver(std::move(receiver)), m_path(std::move(path))
    {}

    // Called once the job is made, before it goes to the pool.
    void handOver() { m_handedOver.store(true, std::memory_order_release); }

    void run() override
    {
        // Pairs with handOver(): the pool passes the job on under its own locks, which
        // ThreadSanitizer does not see.
        static_cast<void>(m_handedOver.load(std::memory_order_acquire));
        // The count runs outside the lock, so a slow file holds up neither other jobs nor the
        // project's destructor.
        const std::optional<int> seconds = audioPlayWholeSeconds(m_path);
        const std::lock_guard lock(m_receiver->mutex);
        if (m_receiver->project == nullptr)
            return;
        m_receiver->counted.emplace_back(m_path, seconds);
        // Queued to the project's thread. Every job posts one call and every call takes all the
        // results waiting, so a later call may find the list empty.
        QMetaObject::invokeMethod(m_receiver->project, "takeCountedPlayTimes",
                                  Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Project::PlayTimeReceiver> m_receiver;
    QString m_path;
    std::atomic<bool> m_handedOver{false};
};

} // namespace

Project::Project(QObject* parent)
    : QObject(parent), m_playTimeReceiver(std::make_shared<PlayTimeReceiver>())
{
    m_playTimeReceiver->project = this;
}

// Begins a step when made and ends it when destroyed, so every return path of an edit closes its
// step; a step opened inside another one joins the outer one.
Project::EditStep::EditStep(Project& project, const QString& name, const QString& mergeKey)
    : m_project(project)
{
    m_project.beginStep(name, mergeKey);
}

Project::EditStep::~EditStep()
{
    m_project.endStep();
}

Project::~Project()
{
    // Taking the lock waits out a job that is posting at this moment; after this, jobs find no
    // project and discard their counts.
    const std::lock_guard lock(m_playTimeReceiver->mutex);
    m_playTimeReceiver->project = nullptr;
}

Result<void> Project::appendPicture(const QString& path)
{
    // The picture is read before any step opens, so an unreadable file changes nothing.
    const Result<PictureInfo> info = readPictureInfo(path);
    if (!info)
        return info.error();
    EditStep step(*this, QStringLiteral("Add Pictures"));
    PictureEntry entry;
    entry.path = path;
    entry.infoLabel = info->label();
    insertEntry(pictureCount(), std::move(entry));
    // Sent after insertEntry's pictureInserted, with the new last index.
    emit pictureAppended(pictureCount() - 1);
    markModified();
    return {};
}

void Project::removePictures(const QList<int>& indexes)
{
    EditStep step(*this, QStringLiteral("Remove Pictures"));
    QList<int> sorted = indexes;
    // Sorted from high to low and stripped of duplicates, so a repeated index cannot remove a
    // second picture: {2, 5, 2} removes 5, then 2.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Highest first, so every index still to go names the picture it named on entry.
    for (const int index : sorted) {
        if (validIndex(index))
            removeEntry(index);
    }
    m_picturesTouched = true;
    markModified();
}

void Project::movePicture(int from, int to)
{
    // A `to` past the end is capped by moveEntry to the last place.
    if (!validIndex(from) || to < 0)
        return;
    EditStep step(*this, QStringLiteral("Move Picture"));
    moveEntry(from, to);
    markModified();
}

void Project::clearPictures()
{
    EditStep step(*this, QStringLiteral("Clear Pictures"));
    // Recorded one by one, last first, so that undo puts every picture back in its place; the
    // list is told once.
    while (!m_data.pictures.isEmpty()) {
        const int last = pictureCount() - 1;
        record(history::PictureRemoved{last, m_data.pictures.takeLast()});
    }
    emit picturesReset();
    m_picturesTouched = true;
    // With no pictures left the current picture goes back to 0.
    setCurrentPicture(0);
    markModified();
}

QList<Error> Project::refreshPictures()
{
    EditStep step(*this, QStringLiteral("Refresh"));
    QList<Error> dropped;
    // Removal waits until after the loop so the collected indexes stay valid; they are then taken
    // highest first.
    QList<int> unreadable;
    for (int index = 0; index < pictureCount(); ++index) {
        PictureEntry& entry = m_data.pictures[index];
        const Result<PictureInfo> info = readPictureInfo(entry.path);
        if (!info) {
            dropped.append(info.error());
            unreadable.append(index);
            continue;
        }
        // Label updates are not recorded: labels are not part of the saved content and are read
        // afresh, so undo has nothing to restore.
        entry.infoLabel = info->label();
    }
    // The pictures that went can be brought back by undo.
    for (auto index = unreadable.crbegin(); index != unreadable.crend(); ++index)
        record(history::PictureRemoved{*index, m_data.pictures.takeAt(*index)});
    keepCurrentPictureInRange();
    emit picturesReset();
    m_picturesTouched = true;
    return dropped;
}

void Project::setStyle(int index, int style)
{
    if (!validIndex(index))
        return;
    EditStep step(*this, QStringLiteral("Transition Effect"));
    const PictureEntry& entry = m_data.pictures.at(index);
    // changeValues writes all three values together and records nothing when none of them differs.
    changeValues(index, style, entry.transitionSeconds, entry.intervalSeconds);
    markModified();
}

void Project::setTransitionSeconds(int index, int seconds)
{
    if (!validIndex(index))
        return;
    // Called inside a larger step, as setPictureTime does, this step joins that one.
    EditStep step(*this, QStringLiteral("Transition Time"));
    const PictureEntry& entry = m_data.pictures.at(index);
    changeValues(index, entry.style, seconds, entry.intervalSeconds);
    markModified();
}

void Project::setIntervalSeconds(int index, int seconds)
{
    if (!validIndex(index))
        return;
    EditStep step(*this, QStringLiteral("Interval Time"));
    const PictureEntry& entry = m_data.pictures.at(index);
    changeValues(index, entry.style, entry.transitionSeconds, seconds);
    markModified();
}

void Project::setCaptionRecord(int index, const QString& record)
{
    if (!validIndex(index))
        return;
    EditStep step(*this, QStringLiteral("Caption"));
    // changeCaption records the old and new text; caption changes that follow each other in one
    // step share a single PictureCaptionsRun.
    changeCaption(index, record);
}

void Project::setCaptionsFromNames(CaptionName kind)
{
    EditStep step(*this, QStringLiteral("Picture Names as Text"));
    for (int index = 0; index < pictureCount(); ++index) {
        const QString& path = m_data.pictures[index].path;
        const QString name = kind == CaptionName::FileName ? pictureFileName(path)
                                                           : pictureFileNameWithoutExtension(path);
        // Each caption becomes the whole default record with the name as its text, so any earlier
        // styling of the caption is reset too.
        changeCaption(index, captionRecordWithText(name));
    }
}

void Project::clearCaptions()
{
    EditStep step(*this, QStringLiteral("Clear Text"));
    // Resets each caption to the whole default record, not only its text.
    for (int index = 0; index < pictureCount(); ++index)
        changeCaption(index, defaultCaptionRecordText());
}

void Project::setMotion(int index, const std::optional<PictureMotion>& motion,
                        const QString& mergeKey)
{
    // An unchanged motion opens no step, so it leaves the merge chain of earlier motion edits as
    // it is.
    if (!validIndex(index) || m_data.pictures.at(index).motion == motion)
        return;
    // Steps that follow each other with the same non-empty mergeKey fold into one undo step (see
    // keepStep).
    EditStep step(*this, QStringLiteral("Motion"), mergeKey);
    changeMotion(index, motion);
    markModified();
}

void Project::setMotions(const QList<int>& indexes,
                         const QList<std::optional<PictureMotion>>& motions)
{
    EditStep step(*this, QStringLiteral("Motion Preset"));
    bool changed = false;
    // Indexes and motions are paired by position; the extra entries of the longer list are
    // ignored.
    for (qsizetype i = 0; i < indexes.size() && i < motions.size(); ++i) {
        const int index = indexes[i];
        if (!validIndex(index) || m_data.pictures.at(index).motion == motions[i])
            continue;
        changeMotion(index, motions[i]);
        changed = true;
    }
    if (changed)
        markModified();
}

int totalVideoSeconds(const ProjectData& data)
{
    // Summed wide: hand-edited files may hold huge times.
    qint64 total = 0;
    for (const PictureEntry& entry : data.pictures)
        total += qint64{entry.transitionSeconds} + entry.intervalSeconds;
    // Clamped into int range: a negative sum becomes 0 and a sum above INT_MAX stops there.
    return static_cast<int>(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max()));
}

void Project::setCurrentPicture(int index)
{
    if (index == m_currentPicture)
        return;
    m_currentPicture = index;
    emit currentPictureChanged(index);
}

void Project::keepCurrentPictureInRange()
{
    // Only an index past the end is pulled back: to the last picture, or to 0 when the list is
    // empty.
    if (m_currentPicture >= pictureCount())
        setCurrentPicture(std::max(0, pictureCount() - 1));
}

SoundtrackRow Project::soundtrackRowFor(const QString& path)
{
    // In background mode the row starts without a time and is flagged pending for
    // countPendingPlayTimes; otherwise the file is measured at once on this thread.
    if (m_playTimeCounting == PlayTimeCounting::InBackground)
        return SoundtrackRow{.path = path, .playSeconds = {}, .playTimePending = true};
    return SoundtrackRow{.path = path, .playSeconds = audioPlayWholeSeconds(path)};
}

void Project::countPendingPlayTimes()
{
    for (const SoundtrackRow& row : std::as_const(m_data.soundtrack)) {
        // A path already being counted is not started twice, even when several rows share it;
        // takePlayTime fills all of those rows at once.
        if (!row.playTimePending || m_playTimesInCounting.contains(row.path))
            continue;
        m_playTimesInCounting.insert(row.path);
        auto* job = new PlayTimeJob(m_playTimeReceiver, row.path);
        // Handed over before start(), so the release store comes before the pool can run the job.
        job->handOver();
        QThreadPool::globalInstance()->start(job);
    }
}

void Project::takeCountedPlayTimes()
{
    std::vector<std::pair<QString, std::optional<int>>> counted;
    {
        const std::lock_guard lock(m_playTimeReceiver->mutex);
        // Swapped out under the lock and handled without it, so jobs can keep posting while the
        // signals below run.
        counted.swap(m_playTimeReceiver->counted);
    }
    for (const auto& [path, seconds] : counted)
        takePlayTime(path, seconds);
}

void Project::takePlayTime(const QString& path, std::optional<int> seconds)
{
    // Removed first, so a row that becomes pending again later can start a new count.
    m_playTimesInCounting.remove(path);
    bool given = false;
    for (SoundtrackRow& row : m_data.soundtrack) {
        // Only rows still pending take the result; rows whose time is already known are left
        // alone.
        if (row.path == path && row.playTimePending) {
            row.playSeconds = seconds;
            row.playTimePending = false;
            given = true;
        }
    }
    if (!given)
        return; // the rows left the soundtrack meanwhile
    emit soundtrackChanged();
    emit playTimeCounted(path, seconds.has_value());
}

void Project::appendSoundtrack(const QString& path)
{
    EditStep step(*this, QStringLiteral("Add Music"));
    // The whole list before and after goes into the history as one SoundtrackReplaced change.
    QList<SoundtrackRow> rows = m_data.soundtrack;
    rows.append(soundtrackRowFor(path));
    changeSoundtrack(std::move(rows));
    markModified();
}

void Project::removeSoundtrackRow(int row)
{
    EditStep step(*this, QStringLiteral("Remove Music"));
    // An out-of-range row leaves the list as it is, and changeSoundtrack records nothing for an
    // equal list.
    if (row >= 0 && row < soundtrackCount()) {
        QList<SoundtrackRow> rows = m_data.soundtrack;
        rows.removeAt(row);
        changeSoundtrack(std::move(rows));
    }
    markModified();
}

void Project::clearSoundtrack()
{
    EditStep step(*this, QStringLiteral("Clear Music"));
    changeSoundtrack({});
    markModified();
}

void Project::setSilentSoundtrack(const QString& silentFilePath)
{
    EditStep step(*this, QStringLiteral("No Sound"));
    // The soundtrack becomes the silent file alone.
    changeSoundtrack({soundtrackRowFor(silentFilePath)});
    markModified();
}

QStringList Project::addMusicFiles(const QStringList& paths, const QString& silentFilePath)
{
    EditStep step(*this, QStringLiteral("Add Music"));
    // A soundtrack that is only the silent file is replaced by the added music rather than kept in
    // front of it.
    if (soundtrackCount() == 1 && soundtrackRow(0).path == silentFilePath)
        clearSoundtrack();
    QStringList withoutTime;
    for (const QString& path : paths) {
        appendSoundtrack(path);
        const SoundtrackRow& added = m_data.soundtrack.constLast();
        // Lists the files whose time could not be measured at once; pending rows are not counted
        // among them here.
        if (!added.playSeconds.has_value() && !added.playTimePending)
            withoutTime.append(path);
    }
    return withoutTime;
}

int totalAudioSeconds(const ProjectData& data)
{
    qint64 total = 0;
    // Rows without a known time, whether pending or unreadable, count as 0.
    for (const SoundtrackRow& row : data.soundtrack)
        total += row.playSeconds.value_or(0);
    return static_cast<int>(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max()));
}

bool playTimesPending(const ProjectData& data)
{
    return std::any_of(data.soundtrack.cbegin(), data.soundtrack.cend(),
                       [](const SoundtrackRow& row) { return row.playTimePending; });
}

void Project::setFirstFrameFile(const QString& path)
{
    if (path == m_data.firstFrameFile)
        return;
    EditStep step(*this, QStringLiteral("First Frame"));
    changeFirstFrame(path);
}

void Project::setProjectFileName(const QString& fileName)
{
    if (fileName == m_projectFileName)
        return;
    m_projectFileName = fileName;
    emit projectFileNameChanged(fileName);
}

void Project::setModified(bool modified)
{
    // Only stores the flag; beginStep and endStep record it as the step's modifiedBefore and
    // modifiedAfter, and undo and redo restore it from there.
    if (modified == m_projectModified)
        return;
    m_projectModified = modified;
}

void Project::updateUnsavedChanges()
{
    // Compared with the copy taken at the last save or load, so undoing back to that state clears
    // the flag again.
    const bool unsaved = !sameSavedContent(m_data, m_savedData);
    if (unsaved == m_unsavedChanges)
        return;
    m_unsavedChanges = unsaved;
    emit unsavedChangesChanged(unsaved);
}

void Project::markSaved()
{
    m_savedData = m_data;
    // Closes any merge chain, so an edit made after saving starts a new undo step instead of
    // joining one from before.
    m_mergeOpen = false;
    updateUnsavedChanges();
}

void Project::newProject()
{
    setProjectFileName(QString::fromUtf16(untitledFileName));
    m_data.soundtrack.clear();
    m_data.pictures.clear();
    setCurrentPicture(0);
    emit picturesReset();
    emit picturesChanged();
    emit soundtrackChanged();
    // History is cleared before the empty show is taken as saved.
    clearHistory();
    markSaved();
}

Result<QList<ProjectProblem>> Project::load(const QString& fileName)
{
    // Nothing changes until the file has been read: a failed Open must not leave the project
    // named after a file that holds another show, or the next Save would overwrite it.
    Result<LoadedProject> loaded = readProject(
        fileName, m_playTimeCounting == PlayTimeCounting::InBackground ? MusicPlayTimes::Later
                                                                       : MusicPlayTimes::Count);
    if (!loaded)
        return loaded.error();
    setProjectFileName(fileName);
    replaceData(std::move(loaded->data));
    // The last picture becomes current after loading, or 0 when there are none.
    setCurrentPicture(std::max(0, pictureCount() - 1));
    setModified(false);
    markSaved();
    return std::move(loaded->problems);
}

Result<void> Project::save(const QString& fileName)
{
    Result<void> written = writeProject(fileName, m_data);
    if (!written)
        return written; // the project keeps the name of the file that holds it
    setProjectFileName(fileName);
    markSaved();
    return written;
}

void Project::replaceData(ProjectData data)
{
    const bool firstFrameChanged = data.firstFrameFile != m_data.firstFrameFile;
    m_data = std::move(data);
    // Pending rows from a file read with MusicPlayTimes::Later start counting here.
    countPendingPlayTimes();
    keepCurrentPictureInRange();
    emit picturesReset();
    emit picturesChanged();
    emit soundtrackChanged();
    if (firstFrameChanged)
        emit firstFrameFileChanged(m_data.firstFrameFile);
    // The loaded data replaces the history, because old steps refer to indexes of the previous
    // show.
    clearHistory();
    updateUnsavedChanges();
}

// --- The edits and their record ----------------------------------------------------------------

void Project::record(history::Change change)
{
    // Undo and redo replay through the same helpers, which call record as well; those calls are
    // ignored so that replay creates no new steps.
    if (m_replaying)
        return;
    // Recording needs an open step, so a helper used outside an EditStep trips this assertion in
    // debug builds.
    Q_ASSERT(m_openSteps > 0);
    m_openStep.changes.push_back(std::move(change));
}

void Project::record(const history::PictureValues& values)
{
    if (m_replaying)
        return;
    std::vector<history::Change>& changes = m_openStep.changes;
    // Value changes that follow each other share one PictureValuesRun at the end of the step, and
    // any other change in between starts a new run, which keeps the order for replay. Setting
    // three pictures' times in one step gives one run of three entries.
    if (changes.empty() || !std::holds_alternative<history::PictureValuesRun>(changes.back()))
        record(history::PictureValuesRun{});
    std::get<history::PictureValuesRun>(changes.back()).values.push_back(values);
}

void Project::record(history::PictureCaption caption)
{
    if (m_replaying)
        return;
    std::vector<history::Change>& changes = m_openStep.changes;
    if (changes.empty() || !std::holds_alternative<history::PictureCaptionsRun>(changes.back()))
        record(history::PictureCaptionsRun{});
    std::get<history::PictureCaptionsRun>(changes.back()).captions.push_back(std::move(caption));
}

void Project::insertEntry(int index, PictureEntry entry)
{
    // Recorded with a copy of the entry, so redo can insert it again.
    record(history::PictureInserted{index, entry});
    m_data.pictures.insert(index, std::move(entry));
    m_picturesTouched = true;
    emit pictureInserted(index);
}

void Project::removeEntry(int index)
{
    record(history::PictureRemoved{index, m_data.pictures.takeAt(index)});
    m_picturesTouched = true;
    emit pictureRemoved(index);
    // The current picture is pulled back if it now points past the end.
    keepCurrentPictureInRange();
}

void Project::moveEntry(int from, int to)
{
    PictureEntry entry = m_data.pictures.takeAt(from);
    // The target is capped after the entry is taken out, so a `to` beyond the end means the last
    // place; the capped value is the one recorded, so undo moves back from exactly there.
    to = std::min(to, pictureCount());
    m_data.pictures.insert(to, std::move(entry));
    record(history::PictureMoved{from, to});
    m_picturesTouched = true;
    emit pictureMoved(from, to);
}

void Project::changeValues(int index, int style, int transitionSeconds, int intervalSeconds)
{
    PictureEntry& entry = m_data.pictures[index];
    if (entry.style == style && entry.transitionSeconds == transitionSeconds &&
        entry.intervalSeconds == intervalSeconds)
        return;
    record(history::PictureValues{index, entry.style, style, entry.transitionSeconds,
                                  transitionSeconds, entry.intervalSeconds, intervalSeconds});
    entry.style = style;
    entry.transitionSeconds = transitionSeconds;
    entry.intervalSeconds = intervalSeconds;
    m_picturesTouched = true;
    emit pictureChanged(index);
}

void Project::changeMotion(int index, const std::optional<PictureMotion>& motion)
{
    std::optional<PictureMotion>& current = m_data.pictures[index].motion;
    if (current == motion)
        return;
    record(history::PictureMotionChanged{index, current, motion});
    current = motion;
    m_picturesTouched = true;
    emit pictureChanged(index);
}

void Project::changeCaption(int index, const QString& record)
{
    QString& caption = m_data.pictures[index].captionRecord;
    if (caption == record)
        return;
    // `this->` is needed because the parameter named `record` hides the member functions of that
    // name.
    this->record(history::PictureCaption{index, caption, record});
    caption = record;
    emit pictureChanged(index);
}

void Project::changeSoundtrack(QList<SoundtrackRow> rows)
{
    // An equal list records nothing and emits nothing.
    if (rows == m_data.soundtrack)
        return;
    record(history::SoundtrackReplaced{m_data.soundtrack, rows});
    m_data.soundtrack = std::move(rows);
    // Rows put back by undo or redo may still wait for their play time.
    countPendingPlayTimes();
    emit soundtrackChanged();
}

void Project::changeFirstFrame(const QString& path)
{
    if (path == m_data.firstFrameFile)
        return;
    record(history::FirstFrameReplaced{m_data.firstFrameFile, path});
    m_data.firstFrameFile = path;
    emit firstFrameFileChanged(path);
}

// --- Undo and redo -----------------------------------------------------------------------------

void Project::beginStep(const QString& name, const QString& mergeKey)
{
    // Only the outermost call starts a step; nested calls just add to the count, so their changes
    // land in the outer step.
    if (m_openSteps++ > 0)
        return;
    m_openStep = history::Step{};
    m_openStep.name = name;
    m_openStep.mergeKey = mergeKey;
    // The modified flag the step found, which undo restores.
    m_openStep.modifiedBefore = m_projectModified;
}

void Project::endStep()
{
    if (--m_openSteps > 0)
        return;
    history::Step step = std::exchange(m_openStep, history::Step{});
    step.modifiedAfter = m_projectModified;
    // A step without changes is dropped, so an edit that changed nothing leaves no undo entry.
    if (!step.changes.empty())
        keepStep(std::move(step));
    // picturesChanged is sent once per outermost step, however many pictures the step touched.
    if (std::exchange(m_picturesTouched, false))
        emit picturesChanged();
    updateUnsavedChanges();
}

void Project::keepStep(history::Step step)
{
    // Merges only when the previous step is the newest one still done (nothing undone since),
    // carries the same non-empty key, and no save, load or replay has closed the chain in between;
    // two drags of one motion with the same key become one undo step.
    const bool merge = m_mergeOpen && !step.mergeKey.isEmpty() && m_doneSteps > 0 &&
                       m_doneSteps == m_steps.size() && m_steps.back().mergeKey == step.mergeKey;
    m_mergeOpen = !step.mergeKey.isEmpty();
    if (merge) {
        history::Step& last = m_steps.back();
        std::move(step.changes.begin(), step.changes.end(), std::back_inserter(last.changes));
        last.modifiedAfter = step.modifiedAfter;
    } else {
        m_steps.resize(m_doneSteps); // what was undone can no longer be redone
        m_steps.push_back(std::move(step));
        // Past maximumUndoSteps the oldest step goes, and m_doneSteps then equals the trimmed
        // size.
        if (std::ssize(m_steps) > maximumUndoSteps)
            m_steps.erase(m_steps.begin());
        m_doneSteps = m_steps.size();
    }
    emit historyChanged();
}

QString Project::undoName() const
{
    return canUndo() ? m_steps.at(m_doneSteps - 1).name : QString();
}

QString Project::redoName() const
{
    return canRedo() ? m_steps.at(m_doneSteps).name : QString();
}

void Project::undo()
{
    // Refused while a step is open, so a replay never mixes into an edit in progress.
    if (!canUndo() || m_openSteps > 0)
        return;
    // A copy: the signals sent on the way reach windows that might add steps of their own.
    const history::Step step = m_steps.at(--m_doneSteps);
    m_replaying = true;
    // Changes are undone newest first, each one reversed.
    for (auto change = step.changes.crbegin(); change != step.changes.crend(); ++change)
        replay(*change, Direction::Backward);
    m_replaying = false;
    // Puts back the modified flag the step found when it began.
    finishReplay(step.modifiedBefore);
}

void Project::redo()
{
    if (!canRedo() || m_openSteps > 0)
        return;
    // Redo replays the step's changes in their recorded order and ends with the flag as the step
    // left it.
    const history::Step step = m_steps.at(m_doneSteps++);
    m_replaying = true;
    for (const history::Change& change : step.changes)
        replay(change, Direction::Forward);
    m_replaying = false;
    finishReplay(step.modifiedAfter);
}

void Project::clearHistory()
{
    const bool hadSteps = !m_steps.empty();
    m_steps.clear();
    m_doneSteps = 0;
    m_mergeOpen = false;
    if (hadSteps)
        emit historyChanged();
}

void Project::replay(const history::Change& change, Direction direction)
{
    const bool forward = direction == Direction::Forward;
    if (const auto* inserted = std::get_if<history::PictureInserted>(&change)) {
        if (forward)
            insertEntry(inserted->index, inserted->entry);
        else
            removeEntry(inserted->index);
    } else if (const auto* removed = std::get_if<history::PictureRemoved>(&change)) {
        if (forward)
            removeEntry(removed->index);
        else
            insertEntry(removed->index, removed->entry);
    } else if (const auto* moved = std::get_if<history::PictureMoved>(&change)) {
        if (forward)
            moveEntry(moved->from, moved->to);
        else
            moveEntry(moved->to, moved->from);
    } else if (const auto* run = std::get_if<history::PictureValuesRun>(&change)) {
        if (forward) {
            for (const history::PictureValues& values : run->values)
                changeValues(values.index, values.styleAfter, values.transitionAfter,
                             values.intervalAfter);
        } else {
            // Runs are undone in reverse as well, so when one picture appears twice in a run, its
            // first "before" values are the ones that remain.
            for (auto values = run->values.crbegin(); values != run->values.crend(); ++values)
                changeValues(values->index, values->styleBefore, values->transitionBefore,
                             values->intervalBefore);
        }
    } else if (const auto* captions = std::get_if<history::PictureCaptionsRun>(&change)) {
        if (forward) {
            for (const history::PictureCaption& caption : captions->captions)
                changeCaption(caption.index, caption.after);
        } else {
            for (auto caption = captions->captions.crbegin(); caption != captions->captions.crend();
                 ++caption)
                changeCaption(caption->index, caption->before);
        }
    } else if (const auto* motion = std::get_if<history::PictureMotionChanged>(&change)) {
        changeMotion(motion->index, forward ? motion->after : motion->before);
    } else if (const auto* soundtrack = std::get_if<history::SoundtrackReplaced>(&change)) {
        changeSoundtrack(forward ? soundtrack->after : soundtrack->before);
    } else if (const auto* firstFrame = std::get_if<history::FirstFrameReplaced>(&change)) {
        changeFirstFrame(forward ? firstFrame->after : firstFrame->before);
    }
}

void Project::finishReplay(bool modified)
{
    // Closes the merge chain, so the next edit after an undo or redo starts its own step.
    m_mergeOpen = false;
    keepCurrentPictureInRange();
    if (std::exchange(m_picturesTouched, false))
        emit picturesChanged();
    setModified(modified);
    updateUnsavedChanges();
    emit historyChanged();
}

QString formatDuration(int seconds)
{
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
    };
    // Hours are not wrapped at a day: 90061 seconds gives 25:01:01.
    return twoDigits(seconds / 3600) + u':' + twoDigits(seconds % 3600 / 60) + u':' +
           twoDigits(seconds % 60);
}

} // namespace lumetta
