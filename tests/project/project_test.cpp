/*
 * Tests the Project model apart from its history: appending, removing, moving, refreshing and
 * clearing pictures, and the two separate flags projectModified and hasUnsavedChanges. It also
 * covers the video and audio totals, captions made from file names, and formatDuration. The
 * fixture appends pictures whose every field differs by index and builds the entries it expects
 * them to become. Tests compare whole entry lists in a given order, so a wrong field or position
 * fails.
 */
#include <functional>
#include <limits>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/test_files.h"
#include "project/caption_record.h"
#include "project/project.h"
#include "project/project_file.h"

namespace lumetta {
namespace {

// Each test gets its own temporary folder and an empty Project.
class ProjectTest : public ::testing::Test
{
protected:
    // Appends `count` pictures p0.png .. whose sizes differ, each with its own style, times and
    // caption, so a mix-up of any field shows.
    void addPictures(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString path =
                test::writePicture(folder(), QStringLiteral("p%1.png").arg(i), 10 + i, 20 + i);
            // A failed ASSERT here returns from addPictures only; gtest then goes on with the
            // caller.
            ASSERT_TRUE(project.appendPicture(path).ok()) << path.toStdString();
            // The setters address picture i, so the project must have no pictures before the call;
            // otherwise the edits would hit earlier pictures.
            project.setStyle(i, 100 + i);
            project.setTransitionSeconds(i, i);
            project.setIntervalSeconds(i, 10 + i);
            project.setCaptionRecord(i, captionRecordWithText(QStringLiteral("caption %1").arg(i)));
        }
    }
    // The entry appendPicture made for picture `i` of addPictures, after its edits.
    PictureEntry expectedEntry(int i) const
    {
        PictureEntry entry;
        // Must match the path test::writePicture returned in addPictures.
        entry.path = QDir(m_folder.path()).filePath(QStringLiteral("p%1.png").arg(i));
        entry.style = 100 + i;
        entry.transitionSeconds = i;
        entry.intervalSeconds = 10 + i;
        entry.captionRecord = captionRecordWithText(QStringLiteral("caption %1").arg(i));
        // The size appears as WxH and the depth as 24b. For i = 1 this gives "11x21x24b".
        entry.infoLabel = QStringLiteral("%1x%2x24b").arg(10 + i).arg(20 + i);
        return entry;
    }
    // Builds entries in the given order. For example, {3, 0, 1, 2} is the list after moving the
    // last picture first.
    QList<PictureEntry> expectedEntries(std::initializer_list<int> order) const
    {
        QList<PictureEntry> entries;
        for (const int i : order)
            entries.append(expectedEntry(i));
        return entries;
    }
    QDir folder() const { return QDir(m_folder.path()); }

    QTemporaryDir m_folder;
    Project project;
};

TEST_F(ProjectTest, StartsEmptyAndUntitled)
{
    EXPECT_EQ(project.pictureCount(), 0);
    // A new project is named untitled.psp and has no first frame and no current picture other than
    // 0.
    EXPECT_EQ(project.projectFileName(), QStringLiteral("untitled.psp"));
    EXPECT_FALSE(project.projectModified());
    EXPECT_EQ(project.firstFrameFile(), QString());
    EXPECT_EQ(project.currentPicture(), 0);
    EXPECT_EQ(project.totalVideoSeconds(), 0);
    EXPECT_EQ(project.totalAudioSeconds(), 0);
}

TEST_F(ProjectTest, AppendedPictureGetsTheDefaults)
{
    // A 64 by 48 JPEG, checked below as "64x48x24b".
    const QString path = test::writePicture(folder(), QStringLiteral("a.jpg"), 64, 48, "JPEG");
    QList<int> appended;
    QObject::connect(&project, &Project::pictureAppended,
                     [&](int index) { appended.append(index); });
    ASSERT_TRUE(project.appendPicture(path).ok());

    ASSERT_EQ(project.pictureCount(), 1);
    const PictureEntry& entry = project.picture(0);
    EXPECT_EQ(entry.path, path);
    EXPECT_EQ(entry.style, 0);
    // An appended picture gets 3 seconds for both the transition and the interval.
    EXPECT_EQ(entry.transitionSeconds, 3);
    EXPECT_EQ(entry.intervalSeconds, 3);
    // Compared as the exact record text, so any change to the default record's fields or their
    // order fails here.
    EXPECT_EQ(entry.captionRecord,
              QStringLiteral("0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||"));
    EXPECT_EQ(entry.infoLabel, QStringLiteral("64x48x24b"));
    EXPECT_TRUE(project.projectModified());
    // pictureAppended carries the new picture's index.
    EXPECT_EQ(appended, QList<int>{0});
}

TEST_F(ProjectTest, AppendingANonPictureOrAMissingFileAddsNothing)
{
    // The .jpg name alone must not make a text file count as a picture.
    const QString text = folder().filePath(QStringLiteral("notes.jpg"));
    ASSERT_TRUE(test::writeBytes(text, "just some text, not a picture"));
    for (const QString& path : {text, folder().filePath(QStringLiteral("gone.png"))}) {
        const Result<void> appended = project.appendPicture(path);
        ASSERT_FALSE(appended.ok());
        // The error must name the file that could not be added.
        EXPECT_TRUE(appended.errorMessage().contains(path))
            << appended.errorMessage().toStdString();
    }
    EXPECT_EQ(project.pictureCount(), 0);
    // Failed appends neither add a picture nor set the modified flag.
    EXPECT_FALSE(project.projectModified());
}

TEST_F(ProjectTest, RemovesASetGivenInAnyOrder)
{
    addPictures(7);
    QList<int> removed;
    QObject::connect(&project, &Project::pictureRemoved, [&](int index) { removed.append(index); });
    // The indexes are given unsorted.
    project.removePictures({5, 2});

    // Pictures 2 and 5 are gone; the rest keep their order.
    EXPECT_EQ(project.data().pictures, expectedEntries({0, 1, 3, 4, 6}));
    EXPECT_EQ(removed, (QList<int>{5, 2})); // highest first, so the indexes stay valid
}

TEST_F(ProjectTest, RemovingIgnoresDuplicatesAndIndexesOutOfRange)
{
    addPictures(3);
    project.setCurrentPicture(2);
    // The duplicate 2, the -1 and the 3 (with only 0 to 2 valid) are skipped, so only pictures 2
    // and 0 go.
    project.removePictures({2, 2, -1, 3, 0});
    EXPECT_EQ(project.data().pictures, expectedEntries({1}));
    // The current picture, 2, was removed, so the current picture falls back to 0.
    EXPECT_EQ(project.currentPicture(), 0);
}

TEST_F(ProjectTest, MovesLastToFirstAndFirstToLast)
{
    addPictures(4);
    // The last picture goes first; the others shift down by one.
    project.movePicture(3, 0);
    EXPECT_EQ(project.data().pictures, expectedEntries({3, 0, 1, 2}));
    // Moving it back restores the original order.
    project.movePicture(0, 3);
    EXPECT_EQ(project.data().pictures, expectedEntries({0, 1, 2, 3}));
    project.movePicture(1, 99); // beyond the end: to the end
    // Picture 1 left index 1 for the end.
    EXPECT_EQ(project.data().pictures, expectedEntries({0, 2, 3, 1}));
}

TEST_F(ProjectTest, RefreshDropsAPictureWhoseFileIsGoneAndKeepsTheOthers)
{
    addPictures(3);
    // The file of picture 1 is deleted, so the refresh must drop that picture.
    ASSERT_TRUE(QFile::remove(expectedEntry(1).path));
    // Another program made the third picture bigger.
    test::writePicture(folder(), QStringLiteral("p2.png"), 300, 200);
    // The flag is cleared so the check below sees only what the refresh does.
    project.setModified(false);

    // refreshPictures returns one Error for each picture it dropped.
    const QList<Error> dropped = project.refreshPictures();

    ASSERT_EQ(dropped.size(), 1);
    EXPECT_TRUE(dropped[0].message.contains(QStringLiteral("p1.png")));
    PictureEntry bigger = expectedEntry(2);
    // The refresh re-reads the info label of pictures still there, now 300x200.
    bigger.infoLabel = QStringLiteral("300x200x24b");
    EXPECT_EQ(project.data().pictures, (QList<PictureEntry>{expectedEntry(0), bigger}));
    // A refresh never sets projectModified.
    EXPECT_FALSE(project.projectModified());
}

TEST_F(ProjectTest, ClearEmptiesThePicturesAndResetsTheCurrentPicture)
{
    addPictures(3);
    project.setCurrentPicture(2);
    project.clearPictures();
    EXPECT_EQ(project.pictureCount(), 0);
    // The current picture falls back to 0 once no pictures are left.
    EXPECT_EQ(project.currentPicture(), 0);
}

// Which operations mark the project modified: every picture and soundtrack edit, but not the
// caption commands, the first frame or a refresh.
TEST_F(ProjectTest, ModifiedFlagFollowsTheEdits)
{
    // A one-second wav used by the music cases.
    const QString wav = test::writeSilentWav(folder(), QStringLiteral("m.wav"), 1000);
    struct Case
    {
        const char* name;
        std::function<void(Project&)> edit;
        bool setsModified;
    };
    // The cases run in order on one project and expect pictures 0 and 1 to exist. "remove music"
    // relies on the row that "add music" added.
    const QList<Case> cases = {
        {"append", [&](Project& p) { (void)p.appendPicture(expectedEntry(0).path); }, true},
        {"remove", [](Project& p) { p.removePictures({0}); }, true},
        {"move", [](Project& p) { p.movePicture(1, 0); }, true},
        {"clear", [](Project& p) { p.clearPictures(); }, true},
        {"style", [](Project& p) { p.setStyle(0, 7); }, true},
        {"transition", [](Project& p) { p.setTransitionSeconds(0, 7); }, true},
        {"interval", [](Project& p) { p.setIntervalSeconds(0, 7); }, true},
        {"add music", [&](Project& p) { p.appendSoundtrack(wav); }, true},
        {"remove music", [](Project& p) { p.removeSoundtrackRow(0); }, true},
        {"clear music", [](Project& p) { p.clearSoundtrack(); }, true},
        {"no sound", [&](Project& p) { p.setSilentSoundtrack(wav); }, true},
        {"caption", [](Project& p) { p.setCaptionRecord(0, captionRecordWithText("x")); }, false},
        {"names", [](Project& p) { p.setCaptionsFromNames(CaptionName::FileName); }, false},
        {"clear captions", [](Project& p) { p.clearCaptions(); }, false},
        {"first frame", [](Project& p) { p.setFirstFrameFile(QStringLiteral("/f.png")); }, false},
        {"refresh", [](Project& p) { (void)p.refreshPictures(); }, false},
        {"new", [](Project& p) { p.newProject(); }, false},
    };
    addPictures(2);
    for (const Case& c : cases) {
        // Clearing before each case makes the result that case's alone.
        project.setModified(false);
        c.edit(project);
        EXPECT_EQ(project.projectModified(), c.setsModified) << c.name;
        // After remove, clear or new, the project is refilled so the next case again has pictures
        // 0 and 1. After append there are three, which is enough.
        if (project.pictureCount() < 2) {
            project.clearPictures();
            addPictures(2);
        }
    }
}

// Unsaved changes are what the file lacks: kept apart from projectModified, cleared only by a
// successful save, load or New, and gone again when an edit is undone by hand.
TEST_F(ProjectTest, UnsavedChangesFollowWhatTheFileHolds)
{
    QList<bool> announced;
    QObject::connect(&project, &Project::unsavedChangesChanged,
                     [&announced](bool unsaved) { announced.append(unsaved); });
    EXPECT_FALSE(project.hasUnsavedChanges());
    addPictures(2);
    // Many edits were made, but only one true was announced.
    EXPECT_TRUE(project.hasUnsavedChanges());

    const QString file = folder().filePath(QStringLiteral("show.psp"));
    ASSERT_TRUE(project.save(file).ok());
    EXPECT_FALSE(project.hasUnsavedChanges());
    EXPECT_TRUE(project.projectModified()); // saving leaves projectModified alone
    // One true for the first edit and one false for the save.
    EXPECT_EQ(announced, (QList<bool>{true, false}));

    // Edits that leave projectModified alone still count; undoing them by hand clears them.
    project.setModified(false);
    // Kept so the edit can be undone by hand below.
    const QString caption = project.picture(1).captionRecord;
    project.setCaptionRecord(1, captionRecordWithText(QStringLiteral("new")));
    EXPECT_TRUE(project.hasUnsavedChanges());
    EXPECT_FALSE(project.projectModified());
    // Restoring the old caption clears the mark. The flag reflects whether the show differs from
    // the file, not how many edits were made.
    project.setCaptionRecord(1, caption);
    EXPECT_FALSE(project.hasUnsavedChanges());
    project.setFirstFrameFile(expectedEntry(0).path);
    EXPECT_TRUE(project.hasUnsavedChanges());
    project.setFirstFrameFile(QString());
    EXPECT_FALSE(project.hasUnsavedChanges());

    // Marking modified without a change, or re-reading the pictures, is nothing to save.
    project.removeSoundtrackRow(0);
    (void)project.refreshPictures();
    // Removing row 0 from an empty soundtrack still sets projectModified but changes nothing that
    // would be saved.
    EXPECT_TRUE(project.projectModified());
    EXPECT_FALSE(project.hasUnsavedChanges());

    // A failed save keeps the changes unsaved.
    project.movePicture(1, 0);
    // The folders do not exist, so the save fails.
    EXPECT_FALSE(project.save(folder().filePath(QStringLiteral("no/such/folder/x.psp"))).ok());
    EXPECT_TRUE(project.hasUnsavedChanges());

    // A successful load clears the mark.
    ASSERT_TRUE(project.load(file).ok());
    EXPECT_FALSE(project.hasUnsavedChanges());
    project.clearPictures();
    EXPECT_TRUE(project.hasUnsavedChanges());
    project.newProject();
    // New clears the mark although the empty show differs from show.psp.
    EXPECT_FALSE(project.hasUnsavedChanges());
}

TEST_F(ProjectTest, NewProjectKeepsFirstFrameAndModifiedFlag)
{
    addPictures(2);
    project.appendSoundtrack(test::writeSilentWav(folder(), QStringLiteral("m.wav"), 1000));
    project.setFirstFrameFile(QStringLiteral("/first.png"));
    // After newProject the name is reset to untitled.psp.
    project.setProjectFileName(QStringLiteral("/shows/holiday.psp"));
    project.newProject();

    EXPECT_EQ(project.pictureCount(), 0);
    EXPECT_EQ(project.soundtrackCount(), 0);
    EXPECT_EQ(project.projectFileName(), QStringLiteral("untitled.psp"));
    EXPECT_EQ(project.firstFrameFile(), QStringLiteral("/first.png"));
    // Set by the edits above; newProject leaves it as it was.
    EXPECT_TRUE(project.projectModified());
}

TEST_F(ProjectTest, TotalsAddTheTimesAndCountMissingMusicAsZero)
{
    addPictures(3); // (0 + 10) + (1 + 11) + (2 + 12)
    // 10 + 12 + 14 = 36.
    EXPECT_EQ(project.totalVideoSeconds(), 36);

    // 2900 ms is read as 2 seconds.
    project.appendSoundtrack(test::writeSilentWav(folder(), QStringLiteral("a.wav"), 2900));
    // A missing file still becomes a row, with no play time.
    project.appendSoundtrack(folder().filePath(QStringLiteral("missing.mp3")));
    project.appendSoundtrack(test::writeSilentWav(folder(), QStringLiteral("b.wav"), 4000));
    ASSERT_EQ(project.soundtrackCount(), 3);
    EXPECT_EQ(project.soundtrackRow(0).playSeconds, 2); // truncated, not rounded
    EXPECT_EQ(project.soundtrackRow(1).playSeconds, std::nullopt);
    // 2 + 0 + 4 = 6, with the missing row counted as zero.
    EXPECT_EQ(project.totalAudioSeconds(), 6);

    project.removeSoundtrackRow(0);
    // Only the 4-second row's time is left once the first row goes.
    EXPECT_EQ(project.totalAudioSeconds(), 4);
}

TEST_F(ProjectTest, TotalsOfHugeHandEditedTimesDoNotOverflow)
{
    // Two pictures of 2,000,000,000 + 2,000,000,000 seconds each add up to 8,000,000,000, beyond
    // the int maximum of 2,147,483,647. The totals must clamp instead of wrapping.
    ProjectData data;
    PictureEntry entry;
    entry.transitionSeconds = 2000000000;
    entry.intervalSeconds = 2000000000;
    data.pictures = {entry, entry};
    data.soundtrack = {SoundtrackRow{QStringLiteral("a.mp3"), 2000000000},
                       SoundtrackRow{QStringLiteral("b.mp3"), 2000000000}};
    // replaceData sets the data directly, with no file checks such as appendPicture makes.
    project.replaceData(data);
    EXPECT_EQ(project.totalVideoSeconds(), std::numeric_limits<int>::max());
    EXPECT_EQ(project.totalAudioSeconds(), std::numeric_limits<int>::max());
}

TEST_F(ProjectTest, CaptionsFromNames)
{
    struct Case
    {
        QString path;
        CaptionName kind;
        QString text;
    };
    // The cases cover Windows separators and cutting at the first dot ("my.holiday.jpg" gives
    // "my"). They also cover a name with no extension, and a '|' in a name, which comes out as
    // U+00A6 since the record text uses '|' between its fields.
    const QList<Case> cases = {
        {QStringLiteral("C:\\pics\\beach.jpg"), CaptionName::FileName, QStringLiteral("beach.jpg")},
        {QStringLiteral("C:\\pics\\my.holiday.jpg"), CaptionName::FileNameWithoutExtension,
         QStringLiteral("my")},
        {QStringLiteral("/home/ann/sunset"), CaptionName::FileNameWithoutExtension,
         QStringLiteral("sunset")},
        {QStringLiteral("/home/ann/a|b.png"), CaptionName::FileName,
         QStringLiteral("a\u00a6b.png")},
    };
    for (const Case& c : cases) {
        ProjectData data;
        PictureEntry entry;
        entry.path = c.path;
        data.pictures.append(entry);
        // Each case replaces the data, so only its one picture is present.
        project.replaceData(data);
        project.setCaptionsFromNames(c.kind);
        // The stored record is parsed back to read its text and font fields.
        const Result<CaptionRecord> record = parseCaptionRecord(project.picture(0).captionRecord);
        ASSERT_TRUE(record.ok()) << c.path.toStdString();
        EXPECT_EQ(record->text, c.text) << c.path.toStdString();
        // Only the text changes; the other fields keep the default record's values.
        EXPECT_EQ(record->fontName, QStringLiteral("Arial"));
    }
    project.clearCaptions();
    // Clearing captions restores the default record text.
    EXPECT_EQ(project.picture(0).captionRecord, defaultCaptionRecordText());
}

TEST(FormatDuration, PadsEachPartToTwoDigits)
{
    // Hours are not limited to two digits: 360000 seconds gives "100:00:00", and 65 gives
    // "00:01:05".
    const QList<std::pair<int, QString>> cases = {
        {0, QStringLiteral("00:00:00")},       {65, QStringLiteral("00:01:05")},
        {3599, QStringLiteral("00:59:59")},    {3600, QStringLiteral("01:00:00")},
        {360000, QStringLiteral("100:00:00")},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

} // namespace
} // namespace lumetta
