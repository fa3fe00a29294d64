/*
 * Tests the output helpers. A PendingFile writes to a temporary file beside its target and
 * replaces the target only on commit, and dropping it removes the temporary. removeLeftTemporaries
 * and the creation of a new output clear the temporaries of runs whose lock no owner holds.
 * Folders are exchanged and removed without following links, and an output that is the same file
 * as an input is refused. POSIX chmod, write and link set up permissions, descriptors and hard
 * links, and temporaries() checks after each step that nothing is left behind.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "base/safe_output.h"
#include "media/test_files.h"

namespace lumetta {
namespace {

class SafeOutputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Returns "<unreadable>" when the file cannot be opened, so a missing file never compares
    // equal to empty contents.
    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
    }
    // Writes through the raw descriptor of the pending file; a short or failed write fails the
    // test.
    static void writeTo(const PendingFile& file, const QByteArray& bytes)
    {
        ASSERT_EQ(::write(file.descriptor(), bytes.constData(), static_cast<size_t>(bytes.size())),
                  bytes.size());
    }
    // Hidden and System are needed because the temporaries' names begin with a dot, and entries
    // that are not regular files must be listed too.
    QStringList temporaries() const
    {
        return QDir(m_dir.path())
            .entryList({QStringLiteral(".lumetta-part-*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_dir;
};

// The temporary lies beside the target under an unpredictable name; the earlier file stays
// whole until the new one is complete, and a dropped one leaves nothing.
TEST_F(SafeOutputTest, EarlierFileStaysUntilTheNewOneIsComplete)
{
    const QString target = path(QStringLiteral("show.mpg"));
    ASSERT_TRUE(test::writeBytes(target, "earlier"));
    ::chmod(QFile::encodeName(target).constData(), 0640);
    QString firstName;
    {
        // This PendingFile goes out of scope without a commit, so its temporary must vanish and
        // the target must keep "earlier".
        Result<PendingFile> dropped = PendingFile::create(target);
        ASSERT_TRUE(dropped.ok()) << dropped.errorMessage().toStdString();
        firstName = dropped->temporaryPath();
        EXPECT_EQ(QFileInfo(firstName).absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFileInfo(firstName).fileName().startsWith(QStringLiteral(".lumetta-part-")));
        EXPECT_TRUE(QFileInfo(firstName).fileName().endsWith(QStringLiteral("-show.mpg")));
        writeTo(*dropped, "half");
        EXPECT_EQ(contents(target), QByteArray("earlier"));
    }
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_EQ(contents(target), QByteArray("earlier"));

    Result<PendingFile> written = PendingFile::create(target);
    ASSERT_TRUE(written.ok());
    // Each PendingFile gets a new temporary name.
    EXPECT_NE(written->temporaryPath(), firstName);
    writeTo(*written, "new");
    ASSERT_TRUE(written->commit().ok());
    EXPECT_EQ(contents(target), QByteArray("new"));
    EXPECT_EQ(QFileInfo(target).permissions() & QFile::ReadGroup, QFile::ReadGroup);
    EXPECT_EQ(QFileInfo(target).permissions() & QFile::ReadOther, QFile::Permissions());
    EXPECT_TRUE(temporaries().isEmpty());

    // Only where the name is free, when asked so.
    Result<PendingFile> stopped = PendingFile::create(target);
    ASSERT_TRUE(stopped.ok());
    writeTo(*stopped, "part");
    // The target already exists, so commitIfFree returns false, leaves "new" in place and still
    // removes its temporary.
    const Result<bool> placed = stopped->commitIfFree();
    ASSERT_TRUE(placed.ok());
    EXPECT_FALSE(*placed);
    EXPECT_EQ(contents(target), QByteArray("new"));
    EXPECT_TRUE(temporaries().isEmpty());
}

// A link at the target's name is replaced itself: what it points to is never written.
TEST_F(SafeOutputTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const QString precious = path(QStringLiteral("precious.txt"));
    ASSERT_TRUE(test::writeBytes(precious, "keep me"));
    const QString target = path(QStringLiteral("out.mpg"));
    ASSERT_TRUE(QFile::link(precious, target));
    // The commit replaces the link with a regular file, and precious.txt keeps its contents.
    Result<PendingFile> file = PendingFile::create(target);
    ASSERT_TRUE(file.ok());
    writeTo(*file, "video");
    ASSERT_TRUE(file->commit().ok());
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contents(target), QByteArray("video"));
    EXPECT_EQ(contents(precious), QByteArray("keep me"));
}

// What a killed run left (no owner holds its lock any more) goes with the next output made in
// that folder; a live run's temporary, anything not made by a run and the target of a link
// named like one stay.
TEST_F(SafeOutputTest, TheNextRunRemovesWhatKilledRunsLeft)
{
    const QString precious = path(QStringLiteral("precious"));
    ASSERT_TRUE(QDir().mkpath(precious));
    ASSERT_TRUE(test::writeBytes(precious + QStringLiteral("/data"), "keep me"));
    // The two left entries have a 16-hex-digit part, as runs make them. linkLikeOne is a link with
    // such a name, and notOurs has a name whose middle is not hex, so the test expects both of
    // these to stay.
    const QString leftFile = path(QStringLiteral(".lumetta-part-0123456789abcdef-show.mpg"));
    const QString leftFolder = path(QStringLiteral(".lumetta-part-fedcba9876543210-show-dvd"));
    const QString linkLikeOne = path(QStringLiteral(".lumetta-part-00000000000000aa-x"));
    const QString notOurs = path(QStringLiteral(".lumetta-part-notrandom-x"));
    ASSERT_TRUE(test::writeBytes(leftFile, "half"));
    ASSERT_TRUE(QDir().mkpath(leftFolder + QStringLiteral("/dvd/VIDEO_TS")));
    // The link inside the left folder points at precious, so removing the folder must not follow
    // it; the check after cleanup shows this.
    ASSERT_TRUE(QFile::link(precious, leftFolder + QStringLiteral("/dvd/elsewhere")));
    ASSERT_TRUE(QFile::link(precious, linkLikeOne));
    ASSERT_TRUE(test::writeBytes(notOurs, "someone else's"));

    // running still holds its lock, so creating next clears the killed runs' leftovers but keeps
    // running's temporary.
    Result<PendingFile> running = PendingFile::create(path(QStringLiteral("other.mpg")));
    ASSERT_TRUE(running.ok());
    Result<PendingFile> next = PendingFile::create(path(QStringLiteral("show.mpg")));
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(QFileInfo::exists(leftFile));
    EXPECT_FALSE(QFileInfo::exists(leftFolder));
    EXPECT_TRUE(QFileInfo::exists(running->temporaryPath()));
    EXPECT_TRUE(QFileInfo(linkLikeOne).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    EXPECT_EQ(contents(precious + QStringLiteral("/data")), QByteArray("keep me"));

    // A temporary folder holds its lock too, and is removed with what is in it when it goes.
    QString folderPath;
    {
        // While the PendingFolder is alive, an explicit cleanup keeps it. When it goes out of
        // scope it is removed together with the link inside, and precious's data stays.
        Result<PendingFolder> folder = PendingFolder::create(path(QStringLiteral("show.iso")));
        ASSERT_TRUE(folder.ok());
        folderPath = folder->path();
        ASSERT_TRUE(QFile::link(precious, folder->filePath(QStringLiteral("link"))));
        removeLeftTemporaries(m_dir.path());
        EXPECT_TRUE(QFileInfo::exists(folderPath));
    }
    EXPECT_FALSE(QFileInfo::exists(folderPath));
    EXPECT_EQ(contents(precious + QStringLiteral("/data")), QByteArray("keep me"));
}

// A folder is exchanged for a real folder only; its old contents come back to be removed, and
// removing never follows a link.
TEST_F(SafeOutputTest, FoldersReplaceOnlyRealFolders)
{
    const QString precious = path(QStringLiteral("precious"));
    ASSERT_TRUE(QDir().mkpath(precious));
    ASSERT_TRUE(test::writeBytes(precious + QStringLiteral("/data"), "keep me"));
    const QString made = path(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(made));
    ASSERT_TRUE(test::writeBytes(made + QStringLiteral("/VIDEO_TS.IFO"), "new"));

    const QString linked = path(QStringLiteral("VIDEO_TS"));
    ASSERT_TRUE(QFile::link(precious, linked));
    // moveIntoPlace refuses a destination that is a link and says so. removeTree then removes only
    // the link itself.
    const Result<void> refused = moveIntoPlace(made, linked);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("link")))
        << refused.errorMessage().toStdString();
    EXPECT_TRUE(removeTree(linked).ok());
    EXPECT_EQ(contents(precious + QStringLiteral("/data")), QByteArray("keep me"));

    const QString old = path(QStringLiteral("VIDEO_TS"));
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(test::writeBytes(old + QStringLiteral("/VIDEO_TS.IFO"), "old"));
    ASSERT_TRUE(QFile::link(precious, old + QStringLiteral("/elsewhere")));
    // The move exchanges the two folders: old now holds "new" and made holds "old".
    // removeTree(made) then deletes the old contents without following the elsewhere link.
    ASSERT_TRUE(moveIntoPlace(made, old).ok());
    EXPECT_EQ(contents(old + QStringLiteral("/VIDEO_TS.IFO")), QByteArray("new"));
    EXPECT_EQ(contents(made + QStringLiteral("/VIDEO_TS.IFO")), QByteArray("old"));
    EXPECT_TRUE(removeTree(made).ok());
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(contents(precious + QStringLiteral("/data")), QByteArray("keep me"));
}

TEST_F(SafeOutputTest, AnInputIsNeverAnOutputAlsoThroughLinks)
{
    const QString music = path(QStringLiteral("song.mp4"));
    ASSERT_TRUE(test::writeBytes(music, "music"));
    const QString linkToMusic = path(QStringLiteral("link.mpg"));
    ASSERT_TRUE(QFile::link(music, linkToMusic));
    const QString hardLink = path(QStringLiteral("hard.mpg"));
    // The hard link is the same file under another name, so comparing paths alone would not refuse
    // it.
    ASSERT_EQ(::link(QFile::encodeName(music).constData(), QFile::encodeName(hardLink).constData()),
              0);
    const QString output = path(QStringLiteral("out.mpg"));
    ASSERT_TRUE(test::writeBytes(output, "old video"));
    const QString musicLinkedToOutput = path(QStringLiteral("tune.mp3"));
    ASSERT_TRUE(QFile::link(output, musicLinkedToOutput));
    const QList<ShowInput> inputs{{path(QStringLiteral("a.jpg")), QStringLiteral("picture")},
                                  {music, QStringLiteral("music file")}};
    const struct
    {
        QString output;
        QList<ShowInput> inputs;
        bool refused;
    } cases[] = {
        {music, inputs, true},
        {linkToMusic, inputs, true},
        {hardLink, inputs, true},
        {output, {{musicLinkedToOutput, QStringLiteral("music file")}}, true},
        {output, inputs, false},
        {path(QStringLiteral("new.mpg")), inputs, false},
    };
    for (const auto& c : cases) {
        const Result<void> checked = refuseInputAsOutput(c.output, c.inputs);
        EXPECT_EQ(!checked.ok(), c.refused) << c.output.toStdString();
        if (!checked.ok()) {
            EXPECT_TRUE(checked.errorMessage().contains(c.output) &&
                        checked.errorMessage().contains(QStringLiteral("music file")))
                << checked.errorMessage().toStdString();
        }
    }
    // The check only inspects the files: the music keeps its contents.
    EXPECT_EQ(contents(music), QByteArray("music"));
}

} // namespace
} // namespace lumetta
