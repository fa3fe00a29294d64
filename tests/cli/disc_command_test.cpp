/*
 * Runs the lumetta-cli program as a child process and checks its exit code, its standard output
 * and error text, and which files it leaves behind. Each test writes a project file into a
 * temporary directory through writeShow, then calls run with a subcommand (plan, disc or convert)
 * and its arguments. In these tests exit code 0 means success, 1 a refusal or failed job, and 2
 * rejected arguments. Tests that need ffmpeg, vcdxbuild or dvdauthor skip themselves when those
 * tools are not found on the path.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/conversion_show.h"
#include "project/project_data.h"
#include "project/project_file.h"
#include "test_paths.h"

namespace lumetta {
namespace {

// Output of one CLI run. exitCode stays -1 when the process does not finish in time, so every
// check for 0, 1 or 2 fails in that case.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class DiscCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_environment = QProcessEnvironment::systemEnvironment();
        // Pointing the standard XDG config location into the temporary directory keeps any
        // settings the CLI saves apart from the user's own; offscreen lets Qt start without a
        // display.
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                             m_dir.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Blocks until the program exits, for at most 300000 ms (five minutes). On a timeout it
    // returns the default result: exit code -1 and empty output. Both streams are read only after
    // the exit, from what QProcess has buffered.
    CliRun run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(LUMETTA_BINARY_DIR "/bin/lumetta-cli"), arguments);
        CliRun result;
        if (!process.waitForFinished(300000))
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    QString writeShow(const ProjectData& show, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // A failed write is recorded as a non-fatal failure and the path is still returned, so the
        // test goes on and the CLI then meets a missing or bad file.
        EXPECT_TRUE(writeProject(path, show).ok());
        return path;
    }
    // Three pictures held for a day each, the longest a project file allows: no disc holds that.
    QString writeEndlessShow()
    {
        ProjectData show = testing::makeShow(QDir(m_dir.path()));
        for (PictureEntry& picture : show.pictures)
            picture.intervalSeconds = highestPictureSeconds;
        return writeShow(show, QStringLiteral("endless.psp"));
    }
    // Builds a path inside the temporary directory whether or not that file exists; tests use it
    // both for outputs and for files that must not appear.
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // Removes itself and every file the tests wrote when the fixture is destroyed.
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

TEST_F(DiscCommandTest, PlanSaysForEveryTypeWhetherTheShowFits)
{
    const QString show = writeShow(testing::makeShow(QDir(m_dir.path())), QStringLiteral("s.psp"));
    const CliRun fits = run({QStringLiteral("plan"), show});
    EXPECT_EQ(fits.exitCode, 0) << fits.err.toStdString();
    for (const char* type : {"NTSC DVD", "NTSC SVCD", "NTSC VCD", "PAL DVD", "PAL SVCD", "PAL VCD"})
        EXPECT_TRUE(fits.out.contains(QLatin1String(type))) << type;
    // Exactly six " yes" matches means every disc type fits and nothing else in the output says
    // yes; the HD lines say "none (a file)" instead.
    EXPECT_EQ(fits.out.count(QStringLiteral(" yes")), 6) << fits.out.toStdString();
    EXPECT_TRUE(fits.out.contains(QStringLiteral("00:00:06"))) << fits.out.toStdString();
    // The HD files go on no disc; the plan still gives their sizes, the larger the larger frame.
    const auto hdKilobytes = [&fits](const char* name) {
        for (const QString& line : fits.out.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1String(name)))
                continue;
            EXPECT_TRUE(line.contains(QStringLiteral("none (a file)"))) << line.toStdString();
            // Skips the first 20 characters, the column holding the type name, then takes words[1]
            // as the size and words[2] as its unit. "MB" is scaled by 1000, so "1.5 MB" gives 1500
            // KB. Any other unit, or fewer than three words, gives -1, and the EXPECT_GT checks
            // below then fail.
            const QStringList words = line.mid(20).simplified().split(QLatin1Char(' '));
            if (words.size() < 3)
                return -1.0;
            if (words[2] == QLatin1String("MB"))
                return words[1].toDouble() * 1000;
            return words[2] == QLatin1String("KB") ? words[1].toDouble() : -1.0;
        }
        return -1.0;
    };
    const double hd1080Kb = hdKilobytes("HD 1080p");
    const double hd720Kb = hdKilobytes("HD 720p");
    EXPECT_GT(hd720Kb, 0.0) << fits.out.toStdString();
    EXPECT_GT(hd1080Kb, hd720Kb) << fits.out.toStdString();

    const QString endless = writeEndlessShow();
    const CliRun all = run({QStringLiteral("plan"), endless});
    // Exit code 1 when the show fits on no disc type; each of the six types then reports " no: "
    // followed by its reason.
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_EQ(all.out.count(QStringLiteral(" no: ")), 6) << all.out.toStdString();
    // With --type only that one type is planned, and its refusal goes to standard error.
    const CliRun one =
        run({QStringLiteral("plan"), endless, QStringLiteral("--type"), QStringLiteral("pal-dvd")});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_TRUE(one.err.contains(QStringLiteral("too much"))) << one.err.toStdString();
}

TEST_F(DiscCommandTest, AShowTooLongIsRefusedBeforeAnyWork)
{
    const QString endless = writeEndlessShow();
    const CliRun refused = run({QStringLiteral("disc"), endless, QStringLiteral("--type"),
                                QStringLiteral("ntsc-dvd"), QStringLiteral("-o"), path("e.iso")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("too much"))) << refused.err.toStdString();
    // No progress line and no .mpg named after the image show that the refusal came before any
    // conversion began.
    EXPECT_FALSE(refused.out.contains(QStringLiteral("progress")));
    EXPECT_FALSE(QFileInfo::exists(path("e.mpg")));

    // convert still writes the file, but says at once that no disc holds it; here the music
    // is missing, so it ends there.
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    for (PictureEntry& picture : show.pictures)
        picture.intervalSeconds = highestPictureSeconds;
    // A soundtrack path that does not exist, so convert warns that the show is too long and then
    // stops at the missing music; both messages must appear.
    show.soundtrack = {SoundtrackRow{path("missing.mp3"), std::nullopt}};
    const CliRun warned = run({QStringLiteral("convert"), writeShow(show, QStringLiteral("m.psp")),
                               QStringLiteral("--type"), QStringLiteral("pal-vcd"),
                               QStringLiteral("-o"), path("m.mpg")});
    EXPECT_EQ(warned.exitCode, 1);
    EXPECT_TRUE(warned.err.contains(QStringLiteral("too much"))) << warned.err.toStdString();
    EXPECT_TRUE(warned.err.contains(QStringLiteral("missing.mp3"))) << warned.err.toStdString();
}

TEST_F(DiscCommandTest, BadArgumentsAreRefusedWithTheReason)
{
    // show.psp is never written, so each case expects exit code 2 and its message from the
    // arguments alone. The cases are: no --type, a DVD without .iso, an SVCD without .cue, an
    // unknown type name, a bad --dvd-bitrate value, and an HD type, which points the user to
    // convert.
    const QString show = path("show.psp");
    struct Case
    {
        QStringList arguments;
        const char* message;
    };
    const Case cases[] = {
        {{show, QStringLiteral("-o"), path("x.iso")}, "--type"},
        {{show, QStringLiteral("--type"), QStringLiteral("pal-dvd")}, "-o NAME.iso"},
        {{show, QStringLiteral("--type"), QStringLiteral("pal-svcd"), QStringLiteral("-o"),
          path("x.iso")},
         "-o NAME.cue"},
        {{show, QStringLiteral("--type"), QStringLiteral("dvd"), QStringLiteral("-o"),
          path("x.iso")},
         "unknown output type"},
        {{show, QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("-o"), path("x.iso"),
          QStringLiteral("--dvd-bitrate"), QStringLiteral("fast")},
         "--dvd-bitrate"},
        {{show, QStringLiteral("--type"), QStringLiteral("hd1080"), QStringLiteral("-o"),
          path("x.iso")},
         "\"HD 1080p\" is a video file for sharing, not a disc; make it with lumetta-cli "
         "convert --type hd1080 -o NAME.mp4"},
    };
    for (const Case& c : cases) {
        const CliRun refused = run(QStringList{QStringLiteral("disc")} + c.arguments);
        EXPECT_EQ(refused.exitCode, 2) << c.message;
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.message))) << refused.err.toStdString();
    }
}

TEST_F(DiscCommandTest, ConvertsAndMakesTheImageOrMakesItFromAConversion)
{
    if (!testing::haveFfmpegTools() ||
        QStandardPaths::findExecutable(QStringLiteral("vcdxbuild")).isEmpty())
        GTEST_SKIP() << "ffmpeg or vcdimager is missing";
    const QString show = writeShow(testing::makeShow(QDir(m_dir.path())), QStringLiteral("s.psp"));
    // A VCD image named show.cue also produces show.bin, and the conversion is kept as show.mpg
    // beside it; the loop below checks all three.
    const CliRun made = run({QStringLiteral("disc"), show, QStringLiteral("--type"),
                             QStringLiteral("pal-vcd"), QStringLiteral("-o"), path("show.cue")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains(QStringLiteral("progress 100%")));
    EXPECT_TRUE(made.out.contains(QStringLiteral("Conversion completed.")));
    EXPECT_TRUE(made.out.contains(QStringLiteral("Disc image completed.")));
    EXPECT_TRUE(made.err.isEmpty() || !made.err.contains(QStringLiteral("warning")))
        << made.err.toStdString();
    for (const char* file : {"show.mpg", "show.cue", "show.bin"})
        EXPECT_TRUE(QFileInfo::exists(path(file))) << file;

    // --from reuses show.mpg, so no conversion runs, and the image comes out the same size as the
    // first one.
    const CliRun again =
        run({QStringLiteral("disc"), show, QStringLiteral("--type"), QStringLiteral("pal-vcd"),
             QStringLiteral("--from"), path("show.mpg"), QStringLiteral("-o"), path("again.cue")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("Conversion completed.")));
    EXPECT_EQ(QFileInfo(path("again.bin")).size(), QFileInfo(path("show.bin")).size());

    // The file of 6 s is not the conversion of a longer show, nor of a shorter one (for which
    // it might be a stopped conversion): refused, saying what it holds, and no image is made.
    ProjectData longer = testing::makeShow(QDir(m_dir.path()), 1, 2);
    ProjectData shorter = testing::makeShow(QDir(m_dir.path()));
    shorter.pictures.removeLast();
    // Each pass overwrites other.psp. The longer show lasts 9 s; the shorter lasts 4 s, the
    // removed last picture having taken 2 of the 6 s. Either way the 6 s file is refused.
    for (const auto& [other, lasts] : {std::pair{longer, "the show lasts 0:09.00"},
                                       std::pair{shorter, "the show lasts 0:04.00"}}) {
        const CliRun refused =
            run({QStringLiteral("disc"), writeShow(other, QStringLiteral("other.psp")),
                 QStringLiteral("--type"), QStringLiteral("pal-vcd"), QStringLiteral("--from"),
                 path("show.mpg"), QStringLiteral("-o"), path("other.cue")});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(
            refused.err.contains(path("show.mpg") + QStringLiteral(" holds 0:06.00 of video")))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QLatin1String(lasts))) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("other.cue")));
    }
}

// The held pictures at the end of a DVD show are a few hundred bytes each, several to a packet
// with one time stamp: the file's length is read frame by frame, so the conversion of the show is
// taken as the show's, not as a stopped one.
TEST_F(DiscCommandTest, ADvdEndingWithAHoldIsTakenAsItsShow)
{
    if (!testing::haveFfmpegTools() ||
        QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty())
        GTEST_SKIP() << "ffmpeg or dvdauthor is missing";
    ProjectData held = testing::makeShow(QDir(m_dir.path()));
    // The last picture is held for 3 s, so the DVD ends with held frames. Convert makes the file
    // first, then disc must accept it through --from.
    held.pictures.last().intervalSeconds = 3;
    const QString show = writeShow(held, QStringLiteral("held.psp"));
    const CliRun converted = run({QStringLiteral("convert"), show, QStringLiteral("--type"),
                                  QStringLiteral("ntsc-dvd"), QStringLiteral("-o"),
                                  path("held.mpg")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    const CliRun made =
        run({QStringLiteral("disc"), show, QStringLiteral("--type"), QStringLiteral("ntsc-dvd"),
             QStringLiteral("--from"), path("held.mpg"), QStringLiteral("-o"), path("held.iso")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("held.iso")));
}

// Names the disc tools would read wrong, and an image that is one of the show's own files, are
// refused before anything is converted.
TEST_F(DiscCommandTest, BadImageNamesAreRefusedBeforeConverting)
{
    const ProjectData made = testing::makeShow(QDir(m_dir.path()));
    const QString show = writeShow(made, QStringLiteral("s.psp"));
    // A symbolic link named like the .bin that a tune.cue image would write, so making that image
    // would overwrite the music through the link; the CLI must refuse it as the music file.
    const QString musicLink = path("tune.bin");
    ASSERT_TRUE(QFile::link(made.soundtrack.front().path, musicLink));
    const struct
    {
        QString image;
        const char* reason;
        QString notConverted;
    } cases[] = {
        {path("say \"cheese\".cue"), "holds a quote", path("say \"cheese\".mpg")},
        {path("two\nlines.iso"), "holds a line break", path("two\nlines.mpg")},
        {path("tune.cue"), "it is the music file", path("tune.mpg")},
    };
    for (const auto& c : cases) {
        // .iso names go with a DVD type and .cue names with a VCD type, so each case fails only on
        // its bad name and not on the extension rule.
        const QString type = c.image.endsWith(QLatin1String(".iso")) ? QStringLiteral("pal-dvd")
                                                                     : QStringLiteral("pal-vcd");
        const CliRun refused = run({QStringLiteral("disc"), show, QStringLiteral("--type"), type,
                                    QStringLiteral("-o"), c.image});
        EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.reason))) << refused.err.toStdString();
        EXPECT_FALSE(refused.out.contains(QStringLiteral("progress")));
        // The conversion would be named after the image with .mpg, so its absence shows that
        // nothing was converted.
        EXPECT_FALSE(QFileInfo::exists(c.notConverted)) << c.notConverted.toStdString();
    }
}

} // namespace
} // namespace lumetta
