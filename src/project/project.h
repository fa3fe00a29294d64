#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/result.h"
#include "project/project_data.h"
#include "project/project_history.h"

namespace lumetta {

struct ProjectProblem;

// Which part of a picture's file name the caption commands write as the caption text.
enum class CaptionName
{
    FileName,                 // "beach.jpg"
    FileNameWithoutExtension, // up to the first ".": "my.holiday.jpg" gives "my"
};

// Sum over all pictures of transition plus interval seconds.
int totalVideoSeconds(const ProjectData& data);
// Sum of the soundtrack rows' play times; a row without time counts 0.
int totalAudioSeconds(const ProjectData& data);
// True while some soundtrack row's play time is still being counted.
bool playTimesPending(const ProjectData& data);

// How a Project finds the play times of the music it is given.
enum class PlayTimeCounting
{
    AtOnce,       // before the row is added or the file's rows are taken (the command line)
    InBackground, // on a worker thread; rows wait with playTimePending set meanwhile (the window)
};

// The one slide show being edited: the pictures in show order, the soundtrack, the still first
// frame and the file it was last opened from or saved to. Windows follow it through the signals;
// the conversion takes a snapshot() and works on that copy.
//
// projectModified is set by appending, removing, moving and clearing pictures, by changing a
// picture's style or times, and by every soundtrack change. It is not set by the caption
// commands, by refreshPictures(), by setFirstFrameFile() nor by Save; load() clears it, and the
// save before a conversion clears it through setModified(false).
//
// hasUnsavedChanges() is kept apart from projectModified: it says whether the show differs from
// what its file holds, that is from what was last read, written or started afresh by New. It
// follows every change a save would write (captions and the first frame included), returns to
// false when an edit is undone (by hand or by undo()), and only a successful load(), save() or
// newProject() makes the current show the saved one.
//
// Every edit is one step of the undo history: an edit function called on its own makes a step
// named after it ("Add Pictures"), and a command made of several edits holds an EditStep for
// their duration so that they undo together ("Synchronize"). A step records only the values it
// changed. load(), newProject() and replaceData() start the history afresh.
//
// Indexes are positions in the show, from 0. Functions taking an index ignore one that is out of
// range.
class Project : public QObject
{
    Q_OBJECT

public:
    static constexpr char16_t untitledFileName[] = u"untitled.psp";

    explicit Project(QObject* parent = nullptr);
    ~Project() override;

    // Gathers the edits made while it lives into one undoable step called `name`. Steps opened
    // inside another join the outer one. A step with a `mergeKey` is joined to the step before
    // when that one has the same key and nothing else came between (typing "12" into an edit
    // is one step, not two) until endMerging() is called.
    class EditStep
    {
    public:
        EditStep(Project& project, const QString& name, const QString& mergeKey = QString());
        ~EditStep();
        EditStep(const EditStep&) = delete;
        EditStep& operator=(const EditStep&) = delete;

    private:
        Project& m_project;
    };

    // The whole show as a value, for reading. snapshot() is the copy a conversion works on.
    const ProjectData& data() const { return m_data; }
    ProjectData snapshot() const { return m_data; }

    // --- Pictures ---------------------------------------------------------------------------

    int pictureCount() const { return static_cast<int>(m_data.pictures.size()); }
    const PictureEntry& picture(int index) const { return m_data.pictures.at(index); }

    // Reads the file's header; a picture of a known kind is appended with style 0, the default
    // times and the default caption record. Otherwise nothing changes and the error says why
    // ("cannot read /x/y.txt: not a picture ...").
    Result<void> appendPicture(const QString& path);

    // Removes the pictures at the given indexes; their order does not matter, duplicates and
    // indexes out of range are ignored. Emits pictureRemoved for each, highest index first.
    void removePictures(const QList<int>& indexes);

    // Takes picture `from` out and inserts it so that it ends up at index `to`; the pictures in
    // between shift by one. `to` beyond the end moves the picture to the end.
    void movePicture(int from, int to);

    void clearPictures();

    // Re-reads every picture's header (files may have been edited by another program). A picture
    // that can no longer be read leaves the project with all its values; the returned errors say
    // which and why. The others keep their styles, times and captions and get a fresh info label.
    QList<Error> refreshPictures();

    void setStyle(int index, int style);
    void setTransitionSeconds(int index, int seconds);
    void setIntervalSeconds(int index, int seconds);
    // Caption records are written by the caption commands and the caption editor, which leave
    // projectModified.
    void setCaptionRecord(int index, const QString& record);
    // Every picture's caption becomes the default record with its file name as the text.
    void setCaptionsFromNames(CaptionName kind);
    // Every picture's caption becomes the default record (no text).
    void clearCaptions();
    // The picture's motion (none: it stays still). One step "Motion"; with a `mergeKey` a drag
    // of the editor's rectangles is one step however many moves it takes.
    void setMotion(int index, const std::optional<PictureMotion>& motion,
                   const QString& mergeKey = QString());
    // Several pictures' motions as one step ("Motion Preset"): motions[i] goes to indexes[i].
    void setMotions(const QList<int>& indexes, const QList<std::optional<PictureMotion>>& motions);

    // Sum over all pictures of transition plus interval seconds.
    int totalVideoSeconds() const { return lumetta::totalVideoSeconds(m_data); }

    int currentPicture() const { return m_currentPicture; }
    void setCurrentPicture(int index);

    // --- Soundtrack -------------------------------------------------------------------------

    int soundtrackCount() const { return static_cast<int>(m_data.soundtrack.size()); }
    const SoundtrackRow& soundtrackRow(int row) const { return m_data.soundtrack.at(row); }

    // Adds a row at the end with the file's play time in whole seconds; a file that does not
    // exist or cannot be read gets a row without time.
    void appendSoundtrack(const QString& path);
    // Deletes the row if it exists; like the Remove command it marks the project modified in
    // every case.
    void removeSoundtrackRow(int row);
    void clearSoundtrack();
    // Replaces the soundtrack with the single silent file (the "No Sound" command).
    void setSilentSoundtrack(const QString& silentFilePath);
    // The Add command of the soundtrack: real music replaces the silent file when that is the
    // only row (the paths compared exactly, letter case included); otherwise the files follow
    // the rows there are. Returns the files whose play time could not be read (they count 0).
    QStringList addMusicFiles(const QStringList& paths, const QString& silentFilePath);

    // Sum of the rows' play times; a row without time counts 0.
    int totalAudioSeconds() const { return lumetta::totalAudioSeconds(m_data); }

    // Counting a play time reads the whole file (exact for variable-bit-rate MP3); for a file of
    // gigabytes that takes seconds. In the background the rows are added at once with
    // playTimePending set and take their time when it is known; playTimeCounted follows.
    // AtOnce at first.
    void setPlayTimeCounting(PlayTimeCounting counting) { m_playTimeCounting = counting; }
    // True while a row's play time is still being counted.
    bool countingPlayTimes() const { return playTimesPending(m_data); }

    // --- Project-wide values ----------------------------------------------------------------

    const QString& firstFrameFile() const { return m_data.firstFrameFile; }
    void setFirstFrameFile(const QString& path);

    const QString& projectFileName() const { return m_projectFileName; }
    void setProjectFileName(const QString& fileName);

    bool projectModified() const { return m_projectModified; }
    void setModified(bool modified);

    bool hasUnsavedChanges() const { return m_unsavedChanges; }

    // The New command: empties the pictures and the soundtrack and names the project
    // "untitled.psp"; the first frame and projectModified stay as they are.
    void newProject();

    // The Open command: reads fileName and, when the file could be read, replaces pictures,
    // soundtrack and first frame with its contents, names the project after it, makes the last
    // picture current and clears projectModified. The problems met while reading (pictures left
    // out, values replaced by defaults) come back in the result. When the file itself cannot be
    // read nothing changes: the show, its name and its unsaved state stay as they were.
    Result<QList<ProjectProblem>> load(const QString& fileName);

    // The Save command: writes the project to fileName safely (the old file stays intact when
    // writing fails) and, once written, names the project after it. A failed save keeps the old
    // name and the unsaved state. projectModified does not change.
    Result<void> save(const QString& fileName);

    // Replaces the whole show with the given data (used by load(); handy for tests). The undo
    // history starts afresh.
    void replaceData(ProjectData data);

    // --- Undo and redo ----------------------------------------------------------------------

    bool canUndo() const { return m_doneSteps > 0; }
    bool canRedo() const { return m_doneSteps < m_steps.size(); }
    // The names of the steps undo() and redo() would take back or make again ("Synchronize").
    QString undoName() const;
    QString redoName() const;
    // Takes back the last step, or makes the last undone one again: the show, projectModified
    // and the unsaved state become what they were after (before) it. Nothing happens while an
    // EditStep is open.
    void undo();
    void redo();
    // The next step with the same merge key starts a step of its own.
    void endMerging() { m_mergeOpen = false; }
    void clearHistory();
    // The most steps kept; the oldest are forgotten beyond it.
    static constexpr qsizetype maximumUndoSteps = 10000;

signals:
    // A picture came in at `index`: appended, or put back by undo or redo.
    void pictureInserted(int index);
    // After pictureInserted, for a picture the user appended (the list selects it).
    void pictureAppended(int index);
    // After one picture was removed; removals of a set come highest index first.
    void pictureRemoved(int index);
    void pictureMoved(int from, int to);
    // A picture's style, times, caption record or info label changed.
    void pictureChanged(int index);
    // The whole picture list was replaced: clear, refresh, new, load.
    void picturesReset();
    // After any change of the picture list or of a picture's values, once per step: a cue for
    // the totals.
    void picturesChanged();
    void soundtrackChanged();
    void firstFrameFileChanged(const QString& path);
    void projectFileNameChanged(const QString& fileName);
    void unsavedChangesChanged(bool unsaved);
    void currentPictureChanged(int index);
    // The steps that undo or redo would take changed (names included).
    void historyChanged();
    // A play time counted in the background has been given to the rows of `path` (after their
    // soundtrackChanged); `known` is false when the file holds no readable audio (it counts 0).
    void playTimeCounted(const QString& path, bool known);

public:
    // What the threads that count music play times hand their results to.
    struct PlayTimeReceiver;

private:
    // A row for `path`, its play time counted as set.
    SoundtrackRow soundtrackRowFor(const QString& path);
    // Starts counting every pending row's time that is not being counted yet.
    void countPendingPlayTimes();
    void takePlayTime(const QString& path, std::optional<int> seconds);
    // Takes the play times the counting threads have handed back (called through the event
    // queue, by name, so that only Qt's own code carries the call between the threads).
    Q_INVOKABLE void takeCountedPlayTimes();

    bool validIndex(int index) const { return index >= 0 && index < pictureCount(); }
    void markModified() { setModified(true); }
    void keepCurrentPictureInRange();
    void updateUnsavedChanges();
    // The current show is what its file holds.
    void markSaved();

    // The edits every command is made of; each records itself in the open step.
    void insertEntry(int index, PictureEntry entry);
    void removeEntry(int index);
    void moveEntry(int from, int to);
    void changeValues(int index, int style, int transitionSeconds, int intervalSeconds);
    void changeCaption(int index, const QString& record);
    void changeMotion(int index, const std::optional<PictureMotion>& motion);
    void changeSoundtrack(QList<SoundtrackRow> rows);
    void changeFirstFrame(const QString& path);
    void record(history::Change change);
    void record(const history::PictureValues& values);
    void record(history::PictureCaption caption);

    void beginStep(const QString& name, const QString& mergeKey);
    void endStep();
    void keepStep(history::Step step);
    enum class Direction
    {
        Backward,
        Forward,
    };
    void replay(const history::Change& change, Direction direction);
    void finishReplay(bool modified);

    ProjectData m_data;
    QString m_projectFileName = QString::fromUtf16(untitledFileName);
    bool m_projectModified = false;
    ProjectData m_savedData; // the show as its file holds it
    bool m_unsavedChanges = false;
    int m_currentPicture = 0;

    std::vector<history::Step> m_steps;
    std::size_t m_doneSteps = 0; // steps before this index are done, the others undone
    history::Step m_openStep;
    int m_openSteps = 0;            // EditSteps alive, nested
    bool m_replaying = false;       // undo or redo at work: nothing is recorded
    bool m_picturesTouched = false; // picturesChanged is due at the end of the step
    bool m_mergeOpen = false;

    PlayTimeCounting m_playTimeCounting = PlayTimeCounting::AtOnce;
    QSet<QString> m_playTimesInCounting;
    // Shared with the counting threads, which hand their results back through it while the
    // project lives.
    std::shared_ptr<PlayTimeReceiver> m_playTimeReceiver;
};

// "hh:mm:ss" with at least two digits each: 65 gives "00:01:05", 360000 gives "100:00:00".
QString formatDuration(int seconds);

} // namespace lumetta
