// Runs the built lumetta-cli on hand-written project files, as a user would.

#include <algorithm>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "media/test_files.h"
#include "test_paths.h"

namespace lumetta {
namespace {

// Result of one run of the command line tool; the three fields are filled only after the process
// has ended normally or by a crash.
struct CliRun
{
    // Stays -1 when the process did not finish in time or crashed, so a check for 0 or 1 cannot
    // pass by accident.
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun runInfo(const QStringList& arguments)
{
    QProcess process;
    // The path is joined from a build-time macro and a literal at compile time; "info" goes first
    // as the sub-command, ahead of the caller's arguments.
    process.start(QStringLiteral(LUMETTA_BINARY_DIR "/bin/lumetta-cli"),
                  QStringList{QStringLiteral("info")} + arguments);
    CliRun run;
    // The 60-second limit is what turns a hang into a failure: ADD_FAILURE records it without
    // stopping the test, and the empty run returned makes the caller's exit code check fail as
    // well.
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "lumetta-cli did not finish: " << process.errorString().toStdString();
        return run;
    }
    // A crash gives CrashExit, whose exit code means nothing, so it is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both streams are read only after the process has ended, so they hold everything it wrote.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class InfoCommandTest : public ::testing::Test
{
protected:
    // Writes a project file into the test's own folder and returns its full path, so tests can
    // pass it straight to runInfo or use it in a message.
    QString writeShow(const QString& name, const QByteArray& text) const
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; on failure the path is still returned and the run that follows reports the
        // problem.
        EXPECT_TRUE(test::writeBytes(path, text));
        return path;
    }

    // A fresh folder for each test, removed with the fixture, so files written by one test never
    // reach another.
    QTemporaryDir m_folder;
};

TEST_F(InfoCommandTest, PrintsTheSampleShow)
{
    // The sample project kept with the sources, read in place.
    const CliRun run = runInfo({QStringLiteral(LUMETTA_SOURCE_DIR "/data/sample/sample.psp")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each string must appear somewhere in the output; their order is not checked.
    for (const char* expected :
         {"Pictures: 8", "p01-mandelbrot.jpg", "1024x768x24b", "768x1024x24b",
          "caption: \"Test card\" (Arial, 18 pt, colour #C0C0C0, shadow "
          "#400040 at 1,1)",
          "First frame: none", "tune.mp3  00:00:30", "Totals: video 00:00:33, audio 00:00:30"}) {
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << run.out.toStdString();
    }
    // A file with no problems prints no "Problems" section.
    EXPECT_FALSE(run.out.contains(QStringLiteral("Problems")));
}

// Each picture's motion, or "none".
TEST_F(InfoCommandTest, PrintsEachPicturesMotion)
{
    const QDir folder(m_folder.path());
    test::writePicture(folder, QStringLiteral("a.png"), 40, 30);
    // Two records for the same picture and one motion record; CRLF line ends as in the other
    // project files here.
    const QString show = writeShow(QStringLiteral("moving.psp"),
                                   "2|\r\na.png\r\n0|3*3!\r\na.png\r\n0|3*3!\r\n0\r\n\r\n\r\n"
                                   "motion|2|0,0,1,1|0.25,0.25,0.5,0.5\r\n");
    const CliRun run = runInfo({show});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // indexOf gives -1 when the text is absent, so the two checks below together need both lines
    // present and "none" printed first, which ties the motion record to the second picture.
    const qsizetype none = run.out.indexOf(QStringLiteral("motion: none"));
    const qsizetype moving =
        run.out.indexOf(QStringLiteral("motion: from 0,0,1,1 to 0.25,0.25,0.5,0.5"));
    EXPECT_GE(none, 0) << run.out.toStdString();
    EXPECT_GT(moving, none) << run.out.toStdString();
}

// Old layout, a vanished picture, values that are not whole numbers, a missing music file and a
// file that ends early: everything that can be read is shown, the rest is listed with its line.
TEST_F(InfoCommandTest, ReportsTheProblemsOfAHandWrittenFile)
{
    const QDir folder(m_folder.path());
    test::writePicture(folder, QStringLiteral("one.jpg"), 64, 48, "JPEG");
    test::writePicture(folder, QStringLiteral("three.png"), 30, 40);
    const QString show = writeShow(QStringLiteral("hand.psp"), "4| C:\\shows\\title.bmp \r\n"
                                                               "one.jpg\r\n"
                                                               "12\r\n"
                                                               "two.jpg\r\n"
                                                               "1|1*1!\r\n"
                                                               "three.png\r\n"
                                                               "seven|2*x!\r\n"
                                                               "\r\n"
                                                               "\r\n"
                                                               "2\r\n"
                                                               "music\\gone.mp3\r\n");
    const CliRun run = runInfo({show});
    // Problems inside the file still end with exit code 0, because the file itself could be read.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString& out = run.out;
    for (const char* expected :
         {"Pictures: 2", "64x48x24b, style 12", "transition 3 s, interval 3 s",
          "30x40x24b, style 0 (no transition), transition 2 s, interval 3 s",
          "First frame: C:\\shows\\title.bmp",
          "line 1: first frame: cannot read C:\\shows\\title.bmp", "gone.mp3  no play time",
          "Totals: video 00:00:11, audio 00:00:00", "line 4: picture 2 left out",
          "two.jpg: file not found", "line 7: style \"seven\"", "line 7: interval \"x\"",
          "picture 4 left out: no file name", "line 11: music file", "music file 2 of 2"}) {
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << out.toStdString();
    }
}

// A JPEG cut short is named as damaged; the image reader's own remarks stay off the terminal.
TEST_F(InfoCommandTest, NamesADamagedPicture)
{
    const QDir folder(m_folder.path());
    // The result is read back and cut to half its bytes, so the file starts like a JPEG but its
    // picture data stops early.
    const QString whole = test::writePicture(folder, QStringLiteral("whole.jpg"), 320, 240, "JPEG");
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    file.close();
    const QString cut = folder.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(test::writeBytes(cut, jpeg.left(jpeg.size() / 2)));
    const QString show = writeShow(QStringLiteral("cut-short.psp"),
                                   "2\r\nwhole.jpg\r\n1|1*1!\r\ncut.jpg\r\n1|1*1!\r\n");
    const CliRun run = runInfo({show});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The line that says "damaged" must name the cut file. With exactly one such word, whole.jpg
    // is shown not to be flagged, and the empty error stream shows the image reader's warnings
    // were kept back.
    const QStringList lines = run.out.split(u'\n');
    const auto damaged = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("damaged"));
    });
    ASSERT_NE(damaged, lines.end()) << run.out.toStdString();
    EXPECT_TRUE(damaged->contains(cut)) << damaged->toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral("damaged")), 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// Named pipes and devices are refused before they are opened: opening a pipe waits for a writer
// and /dev/zero never ends. Were either read, the run would not finish and the guard in runInfo
// would fail the test.
TEST_F(InfoCommandTest, RefusesSpecialFilesWithoutWaiting)
{
    const QDir folder(m_folder.path());
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    // mkfifo makes a named pipe readable only by its owner; opening it for reading would block
    // until a writer appeared, and none ever does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = QStringLiteral("/dev/zero");
    // The pipe is already made at this point; only the /dev/zero half needs the skip.
    if (!QFileInfo(zero).exists())
        GTEST_SKIP() << "no /dev/zero";

    // First each special file is given as the project file itself: exit code 1 with the reason on
    // the error stream.
    for (const auto& [file, problem] : {std::pair{pipe, "named pipe"}, std::pair{zero, "device"}}) {
        const CliRun run = runInfo({file});
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("cannot read %1: it is a").arg(file)) &&
                    run.err.contains(QLatin1String(problem)))
            << run.err.toStdString();
    }

    // The same files named as a picture, as the first frame and as music.
    test::writePicture(folder, QStringLiteral("one.png"), 32, 24);
    // %1 is the pipe and %2 is /dev/zero: the pipe is the first frame and picture 2, /dev/zero is
    // picture 3, and both are music, so only one.png is left, hence "Pictures: 1".
    const QString show = writeShow(QStringLiteral("special.psp"),
                                   QStringLiteral("3|%1\r\none.png\r\n0|1*1!\r\n%1\r\n0|1*1!\r\n"
                                                  "%2\r\n0|1*1!\r\n2\r\n%1\r\n%2\r\n")
                                       .arg(pipe, zero)
                                       .toUtf8());
    const CliRun run = runInfo({show});
    // The project itself is an ordinary file, so the special files it names are reported as
    // problems with exit code 0.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString& expected :
         {QStringLiteral("line 1: first frame: cannot read %1: it is a named pipe").arg(pipe),
          QStringLiteral("line 4: picture 2 left out: cannot read %1: it is a named pipe")
              .arg(pipe),
          QStringLiteral("line 6: picture 3 left out: cannot read %1: it is a device").arg(zero),
          QStringLiteral("music file %1 cannot be read (it is a named pipe").arg(pipe),
          QStringLiteral("music file %1 cannot be read (it is a device").arg(zero),
          QStringLiteral("Pictures: 1")}) {
        EXPECT_TRUE(run.out.contains(expected)) << expected.toStdString() << "\n"
                                                << run.out.toStdString();
    }
}

// Exit code 1 only when the project file cannot be read or its first line is not a count, with
// stdout left empty. A run with no file argument gives 2.
TEST_F(InfoCommandTest, FailsOnlyWhenTheFileCannotBeRead)
{
    struct Case
    {
        QString argument;
        const char* message;
    };
    // The third file holds binary bytes, two of them zero; the explicit length of 10 keeps
    // QByteArray from stopping at the first zero.
    const Case cases[] = {
        {QDir(m_folder.path()).filePath(QStringLiteral("absent.psp")), "file not found"},
        {writeShow(QStringLiteral("broken.psp"), "pictures: many\r\n0\r\n"),
         "the picture count \"pictures: many\" is not a whole number"},
        {writeShow(QStringLiteral("binary.psp"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)),
         "is not a whole number"},
    };
    for (const Case& c : cases) {
        const CliRun run = runInfo({c.argument});
        EXPECT_EQ(run.exitCode, 1) << c.message;
        // Every message names the file as it was given.
        EXPECT_TRUE(run.err.contains(c.argument)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Only the "info" sub-command, with no file.
    EXPECT_EQ(runInfo({}).exitCode, 2);
}

} // namespace
} // namespace lumetta
