// Undo and redo of every kind of edit, on the Project alone (no window): each edit is one step,
// undo gives back exactly the show before it (the saved files compared byte for byte) and redo
// the show after it.

#include <functional>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/test_files.h"
#include "project/caption_record.h"
#include "project/picture_times.h"
#include "project/project.h"
#include "project/project_file.h"
#include "project/transition_assignment.h"

namespace lumetta {
namespace {

// Every test here starts from a project read back from a file written in SetUp. The history is
// therefore empty at the start, and the show matches its file.
class ProjectHistoryTest : public ::testing::Test
{
protected:
    // SetUp also runs again inside the loop of the first test. Each run rewrites the pictures and
    // start.psp and loads the file anew, which leaves no undo history and no unsaved mark from the
    // case before.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Four pictures of different sizes and values, two music rows and a first frame, read
        // from a file, as the user would start.
        ProjectData data;
        for (int i = 0; i < 4; ++i) {
            PictureEntry entry;
            entry.path = picture(i);
            // Each field differs per picture, so a wrong picture anywhere changes the saved bytes.
            // For example, picture 2 gets style 22, transition 3 and interval 2.
            entry.style = 20 + i;
            entry.transitionSeconds = 1 + i;
            entry.intervalSeconds = 4 - i;
            entry.captionRecord = captionRecordWithText(QStringLiteral("caption %1").arg(i));
            data.pictures.append(entry);
        }
        // The play seconds 3 and 5 match the wav lengths 3000 ms and 5000 ms.
        data.soundtrack = {SoundtrackRow{music(QStringLiteral("a.wav"), 3000), 3},
                           SoundtrackRow{music(QStringLiteral("b.wav"), 5000), 5}};
        // A first frame is set here so that the "first frame" case, which clears it, is a real
        // change.
        data.firstFrameFile = picture(0);
        // The data goes through a file and load() rather than straight into the project, so the
        // starting state is the one a user gets from opening a show.
        ASSERT_TRUE(writeProject(path(QStringLiteral("start.psp")), data).ok());
        ASSERT_TRUE(project.load(path(QStringLiteral("start.psp"))).ok());
    }

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    // Writes p<i>.png sized (10 + i) by (20 + i). A second call for the same i overwrites the same
    // file, so repeated SetUp runs reuse the names.
    QString picture(int i) const
    {
        return test::writePicture(QDir(m_folder.path()), QStringLiteral("p%1.png").arg(i), 10 + i,
                                  20 + i);
    }
    QString music(const QString& name, int milliseconds) const
    {
        return test::writeSilentWav(QDir(m_folder.path()), name, milliseconds);
    }

    // The project file the show would be saved as.
    QByteArray savedBytes()
    {
        // Writes with the free function writeProject on a copy of the data, not with project.save.
        // Comparing the show therefore leaves the project's file name and unsaved mark as they
        // are.
        const QString file = path(QStringLiteral("compare.psp"));
        // EXPECT rather than ASSERT is used because gtest's ASSERT macros can only be used in
        // functions returning void.
        EXPECT_TRUE(writeProject(file, project.data()).ok());
        QFile read(file);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        return read.readAll();
    }

    QTemporaryDir m_folder;
    Project project;
};

// One edit under test: name labels the trace, stepName is the label undo and redo must show, and
// edit gets the project and the temporary folder path.
struct EditCase
{
    const char* name;
    QString stepName;
    std::function<void(Project&, const QString& folder)> edit;
};

TEST_F(ProjectHistoryTest, EveryKindOfEditIsOneStepThatUndoesAndRedoesExactly)
{
    // Each case must change the show read in SetUp. For example, the time cases set transition 0
    // where the read values are 1 to 4, and interval 9 where picture 2 has 2.
    const QList<EditCase> cases = {
        {"append", QStringLiteral("Add Pictures"),
         [](Project& p, const QString& folder) {
             (void)p.appendPicture(
                 test::writePicture(QDir(folder), QStringLiteral("new.png"), 30, 40));
         }},
        {"remove two", QStringLiteral("Remove Pictures"),
         [](Project& p, const QString&) {
             // The indexes are given highest first, not sorted, and must still be one step.
             p.removePictures({2, 0});
         }},
        {"clear", QStringLiteral("Clear Pictures"),
         [](Project& p, const QString&) {
             p.clearPictures();
         }},
        {"move down", QStringLiteral("Move Picture"),
         [](Project& p, const QString&) {
             // Moves the first of the four pictures to the last place.
             p.movePicture(0, 3);
         }},
        {"move up", QStringLiteral("Move Picture"),
         [](Project& p, const QString&) {
             p.movePicture(3, 1);
         }},
        {"no effect", QStringLiteral("No Effect"),
         [](Project& p, const QString&) {
             // Only pictures 1 and 2 are touched; pictures 0 and 3 keep their read styles.
             assignTransitions(p, TransitionAssignment::None, {1, 2});
         }},
        {"random", QStringLiteral("Random Effects"),
         [](Project& p, const QString&) {
             assignTransitions(p, TransitionAssignment::Random, {0, 1, 2, 3});
         }},
        {"serial", QStringLiteral("Serial Effects"),
         [](Project& p, const QString&) {
             assignTransitions(p, TransitionAssignment::Serial, {3, 0, 1});
         }},
        {"chooser style", QStringLiteral("Transition Effect"),
         [](Project& p, const QString&) {
             // 118 differs from the read styles 21 and 23 of pictures 1 and 3, so the saved bytes
             // change.
             assignCatalogueChoice(p, 118, {1, 3});
         }},
        {"transition time to all", QStringLiteral("Transition Time"),
         [](Project& p, const QString&) {
             (void)setPictureTime(p, PictureTime::Transition, 0, {0, 1, 2, 3});
         }},
        {"interval of one", QStringLiteral("Interval Time"),
         [](Project& p, const QString&) {
             (void)setPictureTime(p, PictureTime::Interval, 9, {2});
         }},
        {"synchronize", QStringLiteral("Synchronize"),
         [](Project& p, const QString&) {
             (void)synchronizeTimes(p);
         }},
        {"names as text", QStringLiteral("Picture Names as Text"),
         [](Project& p, const QString&) {
             // The read captions are "caption i" and the names are p<i>.png, so every caption
             // changes.
             p.setCaptionsFromNames(CaptionName::FileName);
         }},
        {"clear text", QStringLiteral("Clear Text"),
         [](Project& p, const QString&) {
             p.clearCaptions();
         }},
        {"first frame", QStringLiteral("First Frame"),
         [](Project& p, const QString&) {
             // Clears the first frame that SetUp set to p0.png.
             p.setFirstFrameFile(QString());
         }},
        {"add music", QStringLiteral("Add Music"),
         [](Project& p, const QString& folder) {
             (void)p.addMusicFiles(
                 {test::writeSilentWav(QDir(folder), QStringLiteral("c.wav"), 2000),
                  QDir(folder).filePath(QStringLiteral("missing.mp3"))},
                 QStringLiteral("/silent.mp3"));
         }},
        {"remove music", QStringLiteral("Remove Music"),
         [](Project& p, const QString&) {
             // Removes the a.wav row, leaving only b.wav.
             p.removeSoundtrackRow(0);
         }},
        {"clear music", QStringLiteral("Clear Music"),
         [](Project& p, const QString&) {
             p.clearSoundtrack();
         }},
        {"no sound", QStringLiteral("No Sound"),
         [](Project& p, const QString&) {
             // Replaces both music rows with the silent path.
             p.setSilentSoundtrack(QStringLiteral("/silent.mp3"));
         }},
        {"refresh drops a lost picture", QStringLiteral("Refresh"),
         [](Project& p, const QString&) {
             // Deleting picture 1's file first makes the refresh drop it. That drop must be an
             // undoable step named "Refresh".
             QFile::remove(p.picture(1).path);
             (void)p.refreshPictures();
         }},
    };
    // SCOPED_TRACE adds the case name to every failure inside this loop body.
    for (const EditCase& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp(); // every case starts from the file as read
        // Both the bytes and the data are kept, so undo must restore the in-memory data exactly,
        // not only what the file shows.
        const QByteArray before = savedBytes();
        const ProjectData dataBefore = project.data();
        ASSERT_FALSE(project.canUndo());

        test.edit(project, m_folder.path());
        const QByteArray after = savedBytes();
        const ProjectData dataAfter = project.data();
        // Guards against a case that changes nothing, which would make the undo checks below pass
        // trivially.
        EXPECT_NE(after, before);
        EXPECT_TRUE(project.hasUnsavedChanges());
        ASSERT_TRUE(project.canUndo());
        EXPECT_EQ(project.undoName(), test.stepName);

        // One undo must reach the loaded state in full. canUndo being false afterwards shows the
        // edit was exactly one step, and both flags clear because the show again equals start.psp.
        project.undo();
        EXPECT_EQ(savedBytes(), before);
        EXPECT_EQ(project.data(), dataBefore);
        EXPECT_FALSE(project.hasUnsavedChanges());
        EXPECT_FALSE(project.projectModified());
        EXPECT_FALSE(project.canUndo());
        EXPECT_EQ(project.redoName(), test.stepName);

        // Redo restores the after state, and canRedo being false shows there was only the one step
        // to redo.
        project.redo();
        EXPECT_EQ(savedBytes(), after);
        EXPECT_EQ(project.data(), dataAfter);
        EXPECT_TRUE(project.hasUnsavedChanges());
        EXPECT_FALSE(project.canRedo());
    }
}

TEST_F(ProjectHistoryTest, UndoingToTheSavedStateClearsTheUnsavedMark)
{
    QList<bool> unsavedSignals;
    // Records each unsaved flag change. Only a change of the flag is expected to emit, not every
    // edit.
    QObject::connect(&project, &Project::unsavedChangesChanged,
                     [&](bool unsaved) { unsavedSignals.append(unsaved); });
    int totalsCues = 0;
    // Counts picturesChanged signals to check that one step gives one signal.
    QObject::connect(&project, &Project::picturesChanged, [&] { ++totalsCues; });

    // Step 1 marks the show unsaved, which emits true.
    project.movePicture(0, 2);
    EXPECT_EQ(totalsCues, 1);
    // Saving after step 1 makes that state the saved one and emits false.
    ASSERT_TRUE(project.save(path(QStringLiteral("saved.psp"))).ok());
    const QByteArray saved = savedBytes();
    (void)setPictureTime(project, PictureTime::Interval, 7, {0, 1, 2, 3});
    EXPECT_EQ(totalsCues, 2); // once for the step, not once per picture
    // Step 3. The interval step already emitted true, so this edit adds no signal.
    project.setCaptionRecord(1, captionRecordWithText(QStringLiteral("x")));
    EXPECT_TRUE(project.hasUnsavedChanges());

    // Two undos go back over the caption and interval steps to the saved state. This emits false,
    // giving the sequence true, false, true, false.
    project.undo();
    project.undo();
    EXPECT_FALSE(project.hasUnsavedChanges());
    EXPECT_EQ(savedBytes(), saved);
    EXPECT_EQ(unsavedSignals, (QList<bool>{true, false, true, false}));
    // Before the saved state the show differs from its file again.
    project.undo();
    // The third undo goes behind the save point, so the show differs from saved.psp again.
    EXPECT_TRUE(project.hasUnsavedChanges());
    EXPECT_FALSE(project.canUndo());
    // The steps undone so far wait to be redone, the move on top.
    EXPECT_EQ(project.redoName(), QStringLiteral("Move Picture"));

    // A new edit after undo drops what could have been redone.
    project.setStyle(0, 5);
    // setStyle(0, 5) differs from the read style 20, so it is a real step.
    EXPECT_FALSE(project.canRedo());
    // setStyle records its step under the same label as the chooser case above.
    EXPECT_EQ(project.undoName(), QStringLiteral("Transition Effect"));
    // Opening a file starts the history afresh.
    ASSERT_TRUE(project.load(path(QStringLiteral("saved.psp"))).ok());
    // Only a successful load resets the history; see the next test for a failed one.
    EXPECT_FALSE(project.canUndo());
    EXPECT_FALSE(project.canRedo());
}

TEST_F(ProjectHistoryTest, StepsGroupAndMerge)
{
    // Edits inside one EditStep undo together, under its name.
    {
        // While this EditStep lives, every edit joins it. Its end at the closing brace closes the
        // step, so the two appends undo together.
        const Project::EditStep step(project, QStringLiteral("Add Pictures"));
        (void)project.appendPicture(picture(0));
        (void)project.appendPicture(picture(1));
    }
    // The 4 pictures read plus the 2 appended.
    EXPECT_EQ(project.pictureCount(), 6);
    project.undo();
    EXPECT_EQ(project.pictureCount(), 4);
    EXPECT_FALSE(project.canUndo());

    // Steps with one merge key join ("1" then "12" typed) until merging ends.
    for (const int seconds : {7, 12}) {
        // Consecutive steps with the same merge key join. The 7, then 12 typed become one step
        // whose undo returns to the read value 1.
        const Project::EditStep step(project, QStringLiteral("Transition Time"),
                                     QStringLiteral("typing"));
        project.setTransitionSeconds(0, seconds);
    }
    // Closes the merged step, so the next step with the same key stands alone.
    project.endMerging();
    {
        const Project::EditStep step(project, QStringLiteral("Transition Time"),
                                     QStringLiteral("typing"));
        project.setTransitionSeconds(0, 5);
    }
    // The first undo removes the 5 and leaves 12; the second undoes the merged 7 and 12 together.
    project.undo();
    EXPECT_EQ(project.picture(0).transitionSeconds, 12);
    project.undo();
    EXPECT_EQ(project.picture(0).transitionSeconds, 1); // as read
    EXPECT_FALSE(project.canUndo());

    // A step that changes nothing is no step.
    project.removeSoundtrackRow(7);
    // Setting a style to its current value changes nothing and must not add a step.
    project.setStyle(0, project.picture(0).style);
    EXPECT_FALSE(project.canUndo());
}

TEST_F(ProjectHistoryTest, FailedOpenAndSaveChangeNothing)
{
    // One edit first, so there is an unsaved mark, a modified flag and an undo step for the failed
    // calls to keep.
    project.movePicture(0, 1);
    const QString name = project.projectFileName();
    const ProjectData data = project.data();
    QList<QString> names;
    // Collects any file name change; none may occur in this test.
    QObject::connect(&project, &Project::projectFileNameChanged,
                     [&](const QString& fileName) { names.append(fileName); });

    QFile notAProject(path(QStringLiteral("bad.psp")));
    ASSERT_TRUE(notAProject.open(QIODevice::WriteOnly));
    // A file that exists but whose content is not a project.
    notAProject.write("not a count\r\n");
    notAProject.close();
    // Three kinds of failed open: bad content, a file that does not exist, and a folder.
    for (const QString& file :
         {path(QStringLiteral("bad.psp")), path(QStringLiteral("gone.psp")), m_folder.path()}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(project.load(file).ok());
        EXPECT_EQ(project.projectFileName(), name);
        EXPECT_EQ(project.data(), data);
        EXPECT_TRUE(project.hasUnsavedChanges());
        EXPECT_TRUE(project.projectModified());
        // A failed open leaves the history intact, so the edit can still be undone.
        EXPECT_TRUE(project.canUndo());
    }
    for (const QString& file :
         {QStringLiteral("/proc/lumetta-test.psp"), path(QStringLiteral("no/such/folder/x.psp"))}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(project.save(file).ok());
        EXPECT_EQ(project.projectFileName(), name);
        EXPECT_TRUE(project.hasUnsavedChanges());
    }
    // No failed open or save may rename the project.
    EXPECT_TRUE(names.isEmpty());
}

} // namespace
} // namespace lumetta
