/*
 * Checks how project files are written and read back. In the layout, a "count|first frame" header
 * comes first. Each picture then takes a path line and a "style|transition*interval!" line,
 * followed by a soundtrack count, its file paths, and one caption record per picture, all in UTF-8
 * with CRLF. The fixture makes a temporary folder holding three 40x30 pictures, and writeShow
 * builds files line by line, so each test can feed the reader damaged input. A bad value becomes
 * its default and is reported with its line number, while a header that cannot be read makes the
 * whole read fail. The FailedSaveTest cases check that a save that fails midway leaves the old
 * file and no stray file behind.
 */
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/test_files.h"
#include "project/caption_record.h"
#include "project/project.h"
#include "project/project_file.h"
#include "small_file_system.h"

namespace lumetta {
namespace {

// An unreadable file yields empty bytes, so a comparison fails instead of throwing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins each problem's text on its own line, for the output of a failed check.
std::string messages(const QList<ProjectProblem>& problems)
{
    std::string text;
    for (const ProjectProblem& problem : problems)
        text += problem.toString().toStdString() + "\n";
    return text;
}

class ProjectFileTest : public ::testing::Test
{
protected:
    // Any test that loads a.png, b.png or c.png depends on these files existing, since the reader
    // reports a picture that is gone.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : {"a.png", "b.png", "c.png"})
            ASSERT_FALSE(test::writePicture(folder(), QString::fromUtf8(name), 40, 30).isEmpty());
    }
    QDir folder() const { return QDir(m_folder.path()); }
    QString path(const char* name) const { return folder().filePath(QString::fromUtf8(name)); }
    // Writes a project file from lines joined by CRLF; "@" stands for the test folder.
    QString writeShow(const QStringList& lines, const char* name = "show.psp") const
    {
        QString text;
        for (const QString& line : lines)
            text += QString(line).replace(u'@', m_folder.path()) + QStringLiteral("\r\n");
        const QString file = path(name);
        EXPECT_TRUE(test::writeBytes(file, text.toUtf8()));
        return file;
    }
    // On failure, the reader's message is shown and an empty project is returned, so the test goes
    // on with its other checks.
    LoadedProject load(const QString& file) const
    {
        Result<LoadedProject> loaded = readProject(file);
        EXPECT_TRUE(loaded.ok()) << loaded.errorMessage().toStdString();
        return loaded.ok() ? *loaded : LoadedProject{};
    }
    // The default caption and the label "40x30x24b" are what the reader must give back for the
    // fixture's pictures when a file says nothing more.
    PictureEntry entry(const char* name, int style, int transition, int interval,
                       const QString& caption = defaultCaptionRecordText()) const
    {
        PictureEntry picture;
        picture.path = path(name);
        picture.style = style;
        picture.transitionSeconds = transition;
        picture.intervalSeconds = interval;
        picture.captionRecord = caption;
        picture.infoLabel = QStringLiteral("40x30x24b");
        return picture;
    }

    QTemporaryDir m_folder;
};

// The data includes the highest accepted style (154), a transition of 0, a picture listed twice
// and a full custom caption. A 2500 ms WAV is read back as 2 seconds. The soundtrack row whose
// file is missing is kept in the data but gives the one reported problem.
TEST_F(ProjectFileTest, RoundTripKeepsEveryValue)
{
    ProjectData data;
    data.firstFrameFile = path("c.png");
    data.pictures = {entry("a.png", 154, 0, 200, captionRecordWithText(QStringLiteral("Été"))),
                     entry("b.png", 7, 12, 1),
                     entry("a.png", 0, 3, 3,
                           QStringLiteral("300|0|24|255|0|0|-2|4|0|1|Hi there|0|0|DejaVu Sans||"))};
    data.soundtrack = {
        SoundtrackRow{test::writeSilentWav(folder(), QStringLiteral("m.wav"), 2500), 2},
        SoundtrackRow{path("missing.mp3"), std::nullopt}};
    const QString file = path("round.psp");
    ASSERT_TRUE(writeProject(file, data).ok());

    const LoadedProject loaded = load(file);
    EXPECT_EQ(loaded.data, data);
    ASSERT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);
    EXPECT_TRUE(loaded.problems[0].message.contains(QStringLiteral("missing.mp3")));
}

TEST_F(ProjectFileTest, WritesUtf8WithCrlfInTheDocumentedLayout)
{
    ProjectData data;
    data.pictures = {entry("a.png", 12, 2, 5, captionRecordWithText(QStringLiteral("Ü")))};
    data.soundtrack = {SoundtrackRow{QStringLiteral("/music/ß.mp3"), std::nullopt}};
    const QString file = path("layout.psp");
    ASSERT_TRUE(writeProject(file, data).ok());
    // Traced: "1|" is one picture with no first frame, then its path and "12|2*5!", then a
    // soundtrack count of 1 and its path, then the caption record with the text Ü.
    const QString expected = QStringLiteral("1|\r\n") + path("a.png") +
                             QStringLiteral("\r\n"
                                            "12|2*5!\r\n"
                                            "1\r\n"
                                            "/music/ß.mp3\r\n"
                                            "0|0|18|12632256|0|0|1|1|4194368|1|Ü|0|0|Arial||\r\n");
    EXPECT_EQ(readAll(file), expected.toUtf8());
}

// Captions in other scripts are written as UTF-8 and read back exactly.
TEST_F(ProjectFileTest, NonLatinCaptionsRoundTripAsUtf8)
{
    const QString text = QStringLiteral("你好，世界 · Καλημέρα κόσμε");
    ProjectData data;
    data.pictures = {entry("a.png", 0, 3, 3,
                           withCaptionField(defaultCaptionRecordText(), CaptionField::Text, text))};
    const QString file = path("scripts.psp");
    ASSERT_TRUE(writeProject(file, data).ok());
    // In the caption record, the text field follows "|1|" and precedes "|0|0|Arial||".
    EXPECT_TRUE(readAll(file).contains(("|1|" + text + "|0|0|Arial||\r\n").toUtf8()));
    const LoadedProject loaded = load(file);
    EXPECT_EQ(loaded.data, data);
    const Result<CaptionRecord> caption =
        parseCaptionRecord(loaded.data.pictures.value(0).captionRecord);
    ASSERT_TRUE(caption.ok());
    EXPECT_EQ(caption->text, text);
}

TEST_F(ProjectFileTest, EmptyProjectIsTwoLines)
{
    const QString file = path("empty.psp");
    ASSERT_TRUE(writeProject(file, ProjectData{}).ok());
    // No pictures means no picture or caption lines, leaving only the header "0|" and a soundtrack
    // count of 0.
    EXPECT_EQ(readAll(file), QByteArray("0|\r\n0\r\n"));
    const LoadedProject loaded = load(file);
    EXPECT_EQ(loaded.data, ProjectData{});
    EXPECT_TRUE(loaded.problems.isEmpty()) << messages(loaded.problems);
}

TEST_F(ProjectFileTest, HeaderWithAndWithoutFirstFrame)
{
    // Blanks around the count and the first frame are trimmed. A relative first frame is resolved
    // against the project's folder and cleaned, and trailing slashes are dropped.
    const std::pair<const char*, QString> cases[] = {
        {"3", QString()},
        {"3|", QString()},
        {"3| C:\\a.jpg ", QStringLiteral("C:\\a.jpg")},
        {" 3 |@/c.png", path("c.png")},
        {"3|c.png", path("c.png")}, // relative to the project's folder
        // Read back as saved: the header holds no trailing blank.
        {"3|pics /", path("pics")},
        {"3|pics / /", path("pics")},
        {"3|x/.. /", QDir::cleanPath(path("x/.."))},
    };
    for (const auto& [header, firstFrame] : cases) {
        const QString file = writeShow({QString::fromUtf8(header), "@/a.png", "0|3*3!", "@/b.png",
                                        "1|3*3!", "@/c.png", "2|3*3!", "0"});
        const LoadedProject loaded = load(file);
        EXPECT_EQ(loaded.data.pictures.size(), 3) << header;
        EXPECT_EQ(loaded.data.firstFrameFile, firstFrame) << header;
    }
}

TEST_F(ProjectFileTest, AttributeLines)
{
    struct Case
    {
        const char* line;
        int style;
        int transition;
        int interval;
        bool reported; // a value was replaced by its default
    };
    // The defaults are style 0 and 3 seconds for each time. Style 155 and times over 86400 are
    // refused. "12|2*" has a missing separator, so the whole line is read as a style and fails,
    // which leaves every value at its default.
    const Case cases[] = {
        {"12", 12, 3, 3, false}, // older layout: the style alone
        {"12|2*5!", 12, 2, 5, false},
        {"12|2*", 0, 3, 3, true}, // a separator missing: the whole line is the style
        {" 7 | 0 * 9 !", 7, 0, 9, false},
        {"x|2*5!", 0, 2, 5, true},
        {"155|2*5!", 0, 2, 5, true},
        {"-1|2*5!", 0, 2, 5, true},
        {"12|a*5!", 12, 3, 5, true},
        {"12|2*!", 12, 2, 3, true},
        {"12|2.5*-1!", 12, 3, 3, true},
        {"12!5*2|", 0, 3, 3, true},                   // separators out of order
        {"12|86400*86400!", 12, 86400, 86400, false}, // a day each: the longest allowed
        {"12|100000000*86401!", 12, 3, 3, true},
        {"12|99999999999*5!", 12, 3, 5, true},
        {"", 0, 3, 3, true},
    };
    for (const Case& c : cases) {
        const QString file = writeShow({"1|", "@/a.png", QString::fromUtf8(c.line), "0"});
        const LoadedProject loaded = load(file);
        ASSERT_EQ(loaded.data.pictures.size(), 1) << c.line;
        const PictureEntry& picture = loaded.data.pictures[0];
        EXPECT_EQ(picture.style, c.style) << c.line;
        EXPECT_EQ(picture.transitionSeconds, c.transition) << c.line;
        EXPECT_EQ(picture.intervalSeconds, c.interval) << c.line;
        EXPECT_EQ(!loaded.problems.isEmpty(), c.reported) << c.line << messages(loaded.problems);
        for (const ProjectProblem& problem : loaded.problems)
            EXPECT_EQ(problem.lineNumber, 3) << c.line;
    }
}

TEST_F(ProjectFileTest, PictureThatIsGoneIsLeftOutWithItsLines)
{
    const QString file = writeShow({"3|", "@/a.png", "1|1*1!", "@/gone.png", "2|2*2!", "@/c.png",
                                    "3|3*3!", "0", captionRecordWithText(QStringLiteral("A")),
                                    captionRecordWithText(QStringLiteral("GONE")),
                                    captionRecordWithText(QStringLiteral("C"))});
    const LoadedProject loaded = load(file);
    EXPECT_EQ(
        loaded.data.pictures,
        (QList<PictureEntry>{entry("a.png", 1, 1, 1, captionRecordWithText(QStringLiteral("A"))),
                             entry("c.png", 3, 3, 3, captionRecordWithText(QStringLiteral("C")))}));
    ASSERT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);
    EXPECT_EQ(loaded.problems[0].lineNumber, 4);
    EXPECT_TRUE(loaded.problems[0].message.contains(QStringLiteral("gone.png")));
    EXPECT_TRUE(loaded.problems[0].message.contains(QStringLiteral("picture 2")));
}

TEST_F(ProjectFileTest, FileShorterThanItsCounts)
{
    // Ends after the pictures: empty soundtrack, default captions, nothing worth reporting.
    LoadedProject loaded = load(writeShow({"2|", "@/a.png", "1|1*1!", "@/b.png", "2|2*2!"}));
    EXPECT_EQ(loaded.data.pictures,
              (QList<PictureEntry>{entry("a.png", 1, 1, 1), entry("b.png", 2, 2, 2)}));
    EXPECT_TRUE(loaded.data.soundtrack.isEmpty());
    EXPECT_TRUE(loaded.problems.isEmpty()) << messages(loaded.problems);

    // Ends inside the pictures and inside the soundtrack.
    loaded = load(writeShow({"3|", "@/a.png", "1|1*1!"}));
    EXPECT_EQ(loaded.data.pictures, QList<PictureEntry>{entry("a.png", 1, 1, 1)});
    EXPECT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);

    // A count far beyond the file's lines costs nothing.
    loaded = load(writeShow({"2000000000|", "@/a.png", "1|1*1!", "@/b.png", "2|2*2!"}));
    EXPECT_EQ(loaded.data.pictures.size(), 2);
    EXPECT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);

    // The soundtrack count promises 3 rows but the file holds 1. The 1000 ms WAV reads as 1
    // second, the caption falls back to the default, and one problem is reported.
    const QString wav = test::writeSilentWav(folder(), QStringLiteral("m.wav"), 1000);
    loaded = load(writeShow({"1|", "@/a.png", "1|1*1!", "3", wav}));
    EXPECT_EQ(loaded.data.soundtrack, (QList<SoundtrackRow>{SoundtrackRow{wav, 1}}));
    EXPECT_EQ(loaded.data.pictures[0].captionRecord, defaultCaptionRecordText());
    EXPECT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);
}

TEST_F(ProjectFileTest, SoundtrackCountThatIsNoNumberEndsTheSection)
{
    const QString hi = captionRecordWithText(QStringLiteral("Hi"));
    const LoadedProject loaded = load(writeShow({"1|", "@/a.png", "0|3*3!", "music", hi}));
    EXPECT_TRUE(loaded.data.soundtrack.isEmpty());
    ASSERT_EQ(loaded.data.pictures.size(), 1);
    EXPECT_EQ(loaded.data.pictures[0].captionRecord, hi); // the captions start at the next line
    ASSERT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);
    EXPECT_EQ(loaded.problems[0].lineNumber, 4);
}

TEST_F(ProjectFileTest, CaptionLines)
{
    const QString hi = captionRecordWithText(QStringLiteral("Hi"));
    const LoadedProject loaded = load(writeShow(
        {"3|", "@/a.png", "0", "@/b.png", "0", "@/c.png", "0", "0", "   ", hi, "not|a|caption"}));
    ASSERT_EQ(loaded.data.pictures.size(), 3);
    EXPECT_EQ(loaded.data.pictures[0].captionRecord, defaultCaptionRecordText());
    EXPECT_EQ(loaded.data.pictures[1].captionRecord, hi);
    EXPECT_EQ(loaded.data.pictures[2].captionRecord, defaultCaptionRecordText());
    ASSERT_EQ(loaded.problems.size(), 1) << messages(loaded.problems);
    EXPECT_EQ(loaded.problems[0].lineNumber, 11);
}

TEST_F(ProjectFileTest, PathsWithBackslashesAndRelativePaths)
{
    ASSERT_TRUE(folder().mkdir(QStringLiteral("pics")));
    test::writePicture(QDir(path("pics")), QStringLiteral("d.png"), 40, 30);
    const QString wav = test::writeSilentWav(QDir(path("pics")), QStringLiteral("m.wav"), 1000);
    const LoadedProject loaded = load(writeShow(
        {"2|pics\\d.png", "pics\\d.png", "0", "./pics/../a.png", "0", "1", "pics\\m.wav"}));
    ASSERT_EQ(loaded.data.pictures.size(), 2) << messages(loaded.problems);
    EXPECT_EQ(loaded.data.pictures[0].path, path("pics/d.png"));
    EXPECT_EQ(loaded.data.pictures[1].path, path("a.png"));
    EXPECT_EQ(loaded.data.firstFrameFile, path("pics/d.png"));
    EXPECT_EQ(loaded.data.soundtrack, (QList<SoundtrackRow>{SoundtrackRow{wav, 1}}));
}

TEST_F(ProjectFileTest, ReadsWindows1252AndUtf8)
{
    const QString cafe = test::writePicture(folder(), QStringLiteral("café €.png"), 40, 30);
    ASSERT_FALSE(cafe.isEmpty());
    // The same picture name is tried as Windows-1252 bytes, as UTF-8, and as UTF-8 behind a byte
    // order mark.
    const QByteArray ansiPath =
        QDir::toNativeSeparators(m_folder.path()).toUtf8() + "/caf\xe9 \x80.png";
    for (const QByteArray& pathBytes :
         {ansiPath, cafe.toUtf8(), QByteArray("\xef\xbb\xbf") /* BOM */ + cafe.toUtf8()}) {
        const bool bom = pathBytes.startsWith("\xef\xbb\xbf");
        // For the BOM variant, the mark is moved to the start of the file and cut from the path
        // itself.
        const QByteArray text = (bom ? QByteArray("\xef\xbb\xbf") : QByteArray()) + "1|\r\n" +
                                (bom ? pathBytes.mid(3) : pathBytes) + "\r\n0\r\n0\r\n";
        const QString file = path("encoded.psp");
        ASSERT_TRUE(test::writeBytes(file, text));
        const LoadedProject loaded = load(file);
        ASSERT_EQ(loaded.data.pictures.size(), 1) << messages(loaded.problems);
        EXPECT_EQ(loaded.data.pictures[0].path, cafe);
    }
}

TEST_F(ProjectFileTest, LfAndCrLineEndsReadAlike)
{
    // A lone LF or a lone CR must end a line just as CRLF does.
    for (const char* lineEnd : {"\n", "\r"}) {
        const QByteArray text = QByteArray("1|") + lineEnd + path("a.png").toUtf8() + lineEnd +
                                "4|1*2!" + lineEnd + "0" + lineEnd;
        const QString file = path("ends.psp");
        ASSERT_TRUE(test::writeBytes(file, text));
        EXPECT_EQ(load(file).data.pictures, QList<PictureEntry>{entry("a.png", 4, 1, 2)});
    }
}

TEST_F(ProjectFileTest, FilesThatCannotBeRead)
{
    const std::pair<QString, const char*> cases[] = {
        {path("nothing-here.psp"), "file not found"},
        {m_folder.path(), "folder"},
        {writeShow({"three|", "@/a.png", "0"}, "words.psp"), "three"},
        {writeShow({"-2|"}, "negative.psp"), "-2"},
        {writeShow({}, "empty.psp"), "line 1"},
    };
    for (const auto& [file, reason] : cases) {
        const Result<LoadedProject> loaded = readProject(file);
        ASSERT_FALSE(loaded.ok()) << file.toStdString();
        EXPECT_TRUE(loaded.errorMessage().contains(QString::fromUtf8(reason)))
            << loaded.errorMessage().toStdString();
        EXPECT_TRUE(loaded.errorMessage().contains(file)) << loaded.errorMessage().toStdString();
    }
}

TEST_F(ProjectFileTest, FailedOpenLeavesTheProjectAsItWas)
{
    Project project;
    ASSERT_TRUE(project.appendPicture(path("a.png")).ok());
    const ProjectData before = project.snapshot();
    // This file keeps the name show.psp, so the second writeShow below overwrites it.
    const QString broken = writeShow({"many|", "@/b.png", "0"});
    EXPECT_FALSE(project.load(broken).ok());
    // A failed load keeps the data, the modified flag that appendPicture set, and the old file
    // name.
    EXPECT_EQ(project.data(), before);
    EXPECT_TRUE(project.projectModified());
    // Not named after the file that failed, which the next Save would overwrite.
    EXPECT_EQ(project.projectFileName(), QStringLiteral("untitled.psp"));

    const Result<QList<ProjectProblem>> opened =
        project.load(writeShow({"2|", "@/b.png", "5|1*1!", "@/gone.png", "0", "0"}));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->size(), 1);
    EXPECT_EQ(project.data().pictures, QList<PictureEntry>{entry("b.png", 5, 1, 1)});
    // A load with one reported problem still counts as a success, and the project starts out
    // unmodified.
    EXPECT_FALSE(project.projectModified());
}

// Numbers go out and come back the same under a locale that writes "1.234,5".
TEST_F(ProjectFileTest, CommaDecimalLocaleRoundTrip)
{
    // Both the C locale and Qt's default locale are switched, and both are restored before any
    // ASSERT can return early. A failure here therefore does not leave a German locale for later
    // tests.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const QLocale previous;
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; QLocale below is what Qt uses
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    ProjectData data;
    data.pictures = {entry("a.png", 123, 12000, 1500)};
    const QString file = path("locale.psp");
    const Result<void> written = writeProject(file, data);
    const Result<LoadedProject> loaded = readProject(file);

    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(readAll(file).contains("123|12000*1500!\r\n"));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->data, data);
}

class FailedSaveTest : public ProjectFileTest
{
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        // The old file holds one picture. The new project holds 2000, and i % 155 keeps every
        // style within 0 to 154.
        m_target = path("show.psp");
        ProjectData old;
        old.pictures = {entry("a.png", 1, 2, 3)};
        ASSERT_TRUE(writeProject(m_target, old).ok());
        m_oldBytes = readAll(m_target);
        // A project far bigger than the old file.
        for (int i = 0; i < 2000; ++i)
            m_bigger.pictures.append(entry("b.png", i % 155, 3, 3));
    }
    void expectOldFileIntact() const
    {
        EXPECT_EQ(readAll(m_target), m_oldBytes);
        EXPECT_EQ(QDir(m_folder.path()).entryList({QStringLiteral("show.psp*")}, QDir::Files),
                  QStringList{QStringLiteral("show.psp")}); // no temporary file left behind
    }

    QString m_target;
    QByteArray m_oldBytes;
    ProjectData m_bigger;
};

// Tests run as root, where a read-only folder stops nothing; a file size limit makes the write
// itself fail, as a full disk would.
TEST_F(FailedSaveTest, DiskFullLeavesTheOldFileIntact)
{
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of ending the
    // process. The limit and the handler are put back before any check.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const Result<void> saved = writeProject(m_target, m_bigger);

    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.errorMessage().contains(m_target)) << saved.errorMessage().toStdString();
    EXPECT_TRUE(saved.errorMessage().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << saved.errorMessage().toStdString();
    expectOldFileIntact();
}

TEST_F(FailedSaveTest, FullFileSystemSaysSoAndKeepsTheOldFile)
{
    // If no small file system can be mounted, the test is skipped. The old file is copied onto it
    // first, so only the new file meets the lack of space, and the error must carry ENOSPC's text.
    test::SmallFileSystem disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system to fill: " << disk.whyNot().toStdString();
    const QString target = disk.filePath(QStringLiteral("show.psp"));
    ASSERT_TRUE(QFile::copy(m_target, target));
    disk.fill(8192); // room for a part of the new file

    const Result<void> saved = writeProject(target, m_bigger);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.errorMessage().contains(target)) << saved.errorMessage().toStdString();
    EXPECT_TRUE(saved.errorMessage().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << saved.errorMessage().toStdString();
    EXPECT_EQ(readAll(target), m_oldBytes);
    EXPECT_EQ(QDir(disk.filePath(QString())).entryList({QStringLiteral("show.psp*")}, QDir::Files),
              QStringList{QStringLiteral("show.psp")});
}

TEST_F(FailedSaveTest, FolderThatIsAFileOrALineBreakInAPath)
{
    // A path under an ordinary file cannot be created, and the error names that path.
    const QString underAFile = m_target + QStringLiteral("/inner.psp");
    Result<void> saved = writeProject(underAFile, m_bigger);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.errorMessage().contains(underAFile)) << saved.errorMessage().toStdString();

    ProjectData broken = m_bigger;
    // A line break in any path is refused, because each path must fit on one line of the layout.
    // The file already saved must stay as it was.
    broken.pictures[5].path = QStringLiteral("/pics/two\nlines.png");
    saved = writeProject(m_target, broken);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.errorMessage().contains(QStringLiteral("line break")));
    expectOldFileIntact();
}

} // namespace
} // namespace lumetta
