#include "project/project.h"

#include <algorithm>
#include <limits>
#include <mutex>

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
    std::mutex mutex;
    Project* project = nullptr;
};

Project::Project(QObject* parent)
    : QObject(parent), m_playTimeReceiver(std::make_shared<PlayTimeReceiver>())
{
    m_playTimeReceiver->project = this;
    // Every change of the show passes through one of these signals.
    connect(this, &Project::pictureAppended, this, &Project::updateUnsavedChanges);
    connect(this, &Project::pictureRemoved, this, &Project::updateUnsavedChanges);
    connect(this, &Project::pictureChanged, this, &Project::updateUnsavedChanges);
    connect(this, &Project::pictureMoved, this, &Project::updateUnsavedChanges);
    connect(this, &Project::picturesReset, this, &Project::updateUnsavedChanges);
    connect(this, &Project::soundtrackChanged, this, &Project::updateUnsavedChanges);
    connect(this, &Project::firstFrameFileChanged, this, &Project::updateUnsavedChanges);
}

Project::~Project()
{
    const std::lock_guard lock(m_playTimeReceiver->mutex);
    m_playTimeReceiver->project = nullptr;
}

Result<void> Project::appendPicture(const QString& path)
{
    const Result<PictureInfo> info = readPictureInfo(path);
    if (!info)
        return info.error();
    PictureEntry entry;
    entry.path = path;
    entry.infoLabel = info->label();
    m_data.pictures.append(std::move(entry));
    const int index = pictureCount() - 1;
    emit pictureAppended(index);
    emit picturesChanged();
    markModified();
    return {};
}

void Project::removePictures(const QList<int>& indexes)
{
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Highest first, so every index still to go names the picture it named on entry.
    for (const int index : sorted) {
        if (!validIndex(index))
            continue;
        m_data.pictures.removeAt(index);
        emit pictureRemoved(index);
    }
    keepCurrentPictureInRange();
    emit picturesChanged();
    markModified();
}

void Project::movePicture(int from, int to)
{
    if (!validIndex(from) || to < 0)
        return;
    PictureEntry entry = m_data.pictures.takeAt(from);
    to = std::min(to, pictureCount());
    m_data.pictures.insert(to, std::move(entry));
    emit pictureMoved(from, to);
    emit picturesChanged();
    markModified();
}

void Project::clearPictures()
{
    m_data.pictures.clear();
    emit picturesReset();
    emit picturesChanged();
    setCurrentPicture(0);
    markModified();
}

QList<Error> Project::refreshPictures()
{
    QList<Error> dropped;
    QList<PictureEntry> kept;
    kept.reserve(m_data.pictures.size());
    for (PictureEntry& entry : m_data.pictures) {
        const Result<PictureInfo> info = readPictureInfo(entry.path);
        if (!info) {
            dropped.append(info.error());
            continue;
        }
        entry.infoLabel = info->label();
        kept.append(std::move(entry));
    }
    m_data.pictures = std::move(kept);
    keepCurrentPictureInRange();
    emit picturesReset();
    emit picturesChanged();
    return dropped;
}

void Project::setStyle(int index, int style)
{
    if (!validIndex(index))
        return;
    m_data.pictures[index].style = style;
    emit pictureChanged(index);
    markModified();
}

void Project::setTransitionSeconds(int index, int seconds)
{
    if (!validIndex(index))
        return;
    m_data.pictures[index].transitionSeconds = seconds;
    emit pictureChanged(index);
    emit picturesChanged();
    markModified();
}

void Project::setIntervalSeconds(int index, int seconds)
{
    if (!validIndex(index))
        return;
    m_data.pictures[index].intervalSeconds = seconds;
    emit pictureChanged(index);
    emit picturesChanged();
    markModified();
}

void Project::setCaptionRecord(int index, const QString& record)
{
    if (!validIndex(index))
        return;
    m_data.pictures[index].captionRecord = record;
    emit pictureChanged(index);
}

void Project::setCaptionsFromNames(CaptionName kind)
{
    for (int index = 0; index < pictureCount(); ++index) {
        const QString& path = m_data.pictures[index].path;
        const QString name = kind == CaptionName::FileName ? pictureFileName(path)
                                                           : pictureFileNameWithoutExtension(path);
        setCaptionRecord(index, captionRecordWithText(name));
    }
}

void Project::clearCaptions()
{
    for (int index = 0; index < pictureCount(); ++index)
        setCaptionRecord(index, defaultCaptionRecordText());
}

int totalVideoSeconds(const ProjectData& data)
{
    // Summed wide: hand-edited files may hold huge times.
    qint64 total = 0;
    for (const PictureEntry& entry : data.pictures)
        total += qint64{entry.transitionSeconds} + entry.intervalSeconds;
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
    if (m_currentPicture >= pictureCount())
        setCurrentPicture(std::max(0, pictureCount() - 1));
}

SoundtrackRow Project::soundtrackRowFor(const QString& path)
{
    if (m_playTimeCounting == PlayTimeCounting::InBackground)
        return SoundtrackRow{.path = path, .playSeconds = {}, .playTimePending = true};
    return SoundtrackRow{.path = path, .playSeconds = audioPlayWholeSeconds(path)};
}

void Project::countPendingPlayTimes()
{
    for (const SoundtrackRow& row : std::as_const(m_data.soundtrack)) {
        if (!row.playTimePending || m_playTimesInCounting.contains(row.path))
            continue;
        m_playTimesInCounting.insert(row.path);
        QThreadPool::globalInstance()->start([receiver = m_playTimeReceiver, path = row.path] {
            const std::optional<int> seconds = audioPlayWholeSeconds(path);
            const std::lock_guard lock(receiver->mutex);
            if (receiver->project == nullptr)
                return;
            QMetaObject::invokeMethod(
                receiver->project,
                [project = receiver->project, path, seconds] {
                    project->takePlayTime(path, seconds);
                },
                Qt::QueuedConnection);
        });
    }
}

void Project::takePlayTime(const QString& path, std::optional<int> seconds)
{
    m_playTimesInCounting.remove(path);
    bool given = false;
    for (SoundtrackRow& row : m_data.soundtrack) {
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
    m_data.soundtrack.append(soundtrackRowFor(path));
    countPendingPlayTimes();
    emit soundtrackChanged();
    markModified();
}

void Project::removeSoundtrackRow(int row)
{
    if (row >= 0 && row < soundtrackCount()) {
        m_data.soundtrack.removeAt(row);
        emit soundtrackChanged();
    }
    markModified();
}

void Project::clearSoundtrack()
{
    m_data.soundtrack.clear();
    emit soundtrackChanged();
    markModified();
}

void Project::setSilentSoundtrack(const QString& silentFilePath)
{
    m_data.soundtrack.clear();
    m_data.soundtrack.append(soundtrackRowFor(silentFilePath));
    countPendingPlayTimes();
    emit soundtrackChanged();
    markModified();
}

QStringList Project::addMusicFiles(const QStringList& paths, const QString& silentFilePath)
{
    if (soundtrackCount() == 1 && soundtrackRow(0).path == silentFilePath)
        clearSoundtrack();
    QStringList withoutTime;
    for (const QString& path : paths) {
        appendSoundtrack(path);
        const SoundtrackRow& added = m_data.soundtrack.constLast();
        if (!added.playSeconds.has_value() && !added.playTimePending)
            withoutTime.append(path);
    }
    return withoutTime;
}

int totalAudioSeconds(const ProjectData& data)
{
    qint64 total = 0;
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
    m_data.firstFrameFile = path;
    emit firstFrameFileChanged(path);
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
    if (modified == m_projectModified)
        return;
    m_projectModified = modified;
    emit modifiedChanged(modified);
}

void Project::updateUnsavedChanges()
{
    const bool unsaved = !sameSavedContent(m_data, m_savedData);
    if (unsaved == m_unsavedChanges)
        return;
    m_unsavedChanges = unsaved;
    emit unsavedChangesChanged(unsaved);
}

void Project::markSaved()
{
    m_savedData = m_data;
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
    markSaved();
}

Result<QList<ProjectProblem>> Project::load(const QString& fileName)
{
    setProjectFileName(fileName);
    Result<LoadedProject> loaded =
        readProject(fileName, m_playTimeCounting == PlayTimeCounting::InBackground
                                  ? MusicPlayTimes::Later
                                  : MusicPlayTimes::Count);
    if (!loaded)
        return loaded.error();
    replaceData(std::move(loaded->data));
    setCurrentPicture(std::max(0, pictureCount() - 1));
    setModified(false);
    markSaved();
    return std::move(loaded->problems);
}

Result<void> Project::save(const QString& fileName)
{
    setProjectFileName(fileName);
    Result<void> written = writeProject(fileName, m_data);
    if (written)
        markSaved();
    return written;
}

void Project::replaceData(ProjectData data)
{
    const bool firstFrameChanged = data.firstFrameFile != m_data.firstFrameFile;
    m_data = std::move(data);
    countPendingPlayTimes();
    keepCurrentPictureInRange();
    emit picturesReset();
    emit picturesChanged();
    emit soundtrackChanged();
    if (firstFrameChanged)
        emit firstFrameFileChanged(m_data.firstFrameFile);
}

QString formatDuration(int seconds)
{
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
    };
    return twoDigits(seconds / 3600) + u':' + twoDigits(seconds % 3600 / 60) + u':' +
           twoDigits(seconds % 60);
}

} // namespace lumetta
