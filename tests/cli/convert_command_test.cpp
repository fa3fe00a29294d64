#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/conversion_show.h"
#include "media/test_files.h"
#include "project/project_file.h"
#include "small_file_system.h"

namespace lumetta {
namespace {

QString cliPath()
{
    return QStringLiteral(LUMETTA_BINARY_DIR "/bin/lumetta-cli");
}

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class ConvertCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Settings go to a folder of this test, never to the user's.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                             m_dir.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    CliRun run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(cliPath(), QStringList{QStringLiteral("convert")} + arguments);
        CliRun result;
        if (!process.waitForFinished(300000))
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    QString writeShow(const ProjectData& show, const QString& name = QStringLiteral("show.psp"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeProject(path, show).ok());
        return path;
    }
    // What ffmpeg says while it decodes the whole file: nothing when it is sound.
    static QString decodeErrors(const QString& path)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                      QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(300000))
            return QStringLiteral("ffmpeg did not finish");
        return QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

TEST_F(ConvertCommandTest, HelpListsTheChoices)
{
    const CliRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--type", "hd1080", "hd720", "--fps", "--separate-streams",
                               "--aspect", "--filter", "--dvd-bitrate", "--dvd-min", "--dvd-max",
                               "--no-fade-previous", "--keep-music", "--profile"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

TEST_F(ConvertCommandTest, BadArgumentsAreRefusedWithTheReason)
{
    const QString show = m_dir.filePath(QStringLiteral("show.psp"));
    const QString out = m_dir.filePath(QStringLiteral("out.mpg"));
    struct Case
    {
        QStringList arguments;
        const char* message;
    };
    const Case cases[] = {
        {{show}, "-o OUT.mpg"},
        {{show, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("out.avi"))},
         "Such as abc.mpg or abc.mpeg"},
        {{show, QStringLiteral("-o"), QStringLiteral(".mp")}, "Output file name error."},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--type"), QStringLiteral("ntsc-xvd")},
         "unknown output type"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--type"), QStringLiteral("9")},
         "unknown output type"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--type"), QStringLiteral("hd1080")},
         "Such as abc.mp4"},
        {{show, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("out.mp4"))},
         "Such as abc.mpg"},
        {{show, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("out.mp4")),
          QStringLiteral("--type"), QStringLiteral("hd720"), QStringLiteral("--fps"),
          QStringLiteral("24")},
         "--fps must be 25 or 30, not \"24\""},
        {{show, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("out.mp4")),
          QStringLiteral("--type"), QStringLiteral("hd720"), QStringLiteral("--fps"),
          QStringLiteral("fast")},
         "--fps must be 25 or 30"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--type"), QStringLiteral("pal-dvd"),
          QStringLiteral("--fps"), QStringLiteral("25")},
         "--fps is for the HD types"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--aspect"), QStringLiteral("5")},
         "The aspect ratio code 5 is not one of 0 to 4."},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--aspect"), QStringLiteral("wide")},
         "--aspect"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--type"), QStringLiteral("pal-dvd"),
          QStringLiteral("--aspect"), QStringLiteral("1")},
         "A DVD can carry only the aspect ratios 4:3 and 16:9"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--filter"), QStringLiteral("rfBicubic")},
         "unknown filter"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-bitrate"), QStringLiteral("7000")},
         "The DVD bit rate 7000 kbit/s is outside its range, 3000 to 6000 kbit/s."},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-bitrate"), QStringLiteral("6M")},
         "--dvd-bitrate must be a whole number"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-min"), QStringLiteral("-1")},
         "DVD minimum bit rate -1"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-max"), QStringLiteral("9000")},
         "DVD maximum bit rate 9000"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--frobnicate")}, "frobnicate"},
    };
    for (const Case& c : cases) {
        const CliRun refused = run(c.arguments);
        EXPECT_EQ(refused.exitCode, 2) << c.message;
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.message))) << refused.err.toStdString();
    }
    const CliRun missing = run({show, QStringLiteral("-o"), out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(show)) << missing.err.toStdString();
}

TEST_F(ConvertCommandTest, ConvertsWithTheStoredTypeAndReportsStages)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const QString show = writeShow(testing::makeShow(QDir(m_dir.path())));
    // The desktop program stored "PAL VCD" as its last choice.
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("config/VANTREL")));
        QFile settings(m_dir.filePath(QStringLiteral("config/VANTREL/Discarra Pro.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\notype=6\n");
    }
    const QString out = m_dir.filePath(QStringLiteral("stored.mpg"));
    const CliRun converted = run({show, QStringLiteral("-o"), out, QStringLiteral("--profile"),
                                  QStringLiteral("--filter"), QStringLiteral("rfLanczos3")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.out.contains(QStringLiteral("Conversion completed.")));
    EXPECT_TRUE(converted.out.contains(QStringLiteral("progress 100%")));
    for (const char* stage : {"decode", "fit", "transition", "caption", "encode", "mux"})
        EXPECT_TRUE(converted.out.contains(QLatin1String(stage))) << stage;
    const testing::Probe probe = testing::probe(out);
    EXPECT_EQ(probe.video.value(QStringLiteral("width")).toInt(), 352);
    EXPECT_EQ(probe.video.value(QStringLiteral("height")).toInt(), 288);

    // An unreadable music file fails with its name, and the exit status says so.
    ProjectData broken = testing::makeShow(QDir(m_dir.path()));
    const QString garbage = m_dir.filePath(QStringLiteral("noise.mp3"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4000, '\x01'));
    file.close();
    broken.soundtrack = {SoundtrackRow{garbage, 0}};
    const CliRun failed = run({writeShow(broken, QStringLiteral("broken.psp")),
                               QStringLiteral("-o"), m_dir.filePath(QStringLiteral("broken.mpg")),
                               QStringLiteral("--type"), QStringLiteral("ntsc-vcd")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("Conversion failed")));
    EXPECT_TRUE(failed.err.contains(garbage)) << failed.err.toStdString();
    EXPECT_FALSE(failed.out.contains(QStringLiteral("Conversion completed.")));
}

TEST_F(ConvertCommandTest, ConvertsAnHdFileAtTheChosenRate)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    show.pictures.resize(1);
    const QString out = m_dir.filePath(QStringLiteral("share.mp4"));
    const CliRun converted =
        run({writeShow(show), QStringLiteral("--type"), QStringLiteral("hd720"),
             QStringLiteral("--fps"), QStringLiteral("25"), QStringLiteral("-o"), out});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.out.contains(QStringLiteral("Wrote ") + out));
    const testing::Probe probe = testing::probe(out);
    EXPECT_EQ(testing::text(probe.video, "codec_name"), QStringLiteral("h264"));
    EXPECT_EQ(probe.video.value(QStringLiteral("height")).toInt(), 720);
    EXPECT_EQ(testing::text(probe.video, "r_frame_rate"), QStringLiteral("25/1"));
    EXPECT_EQ(testing::text(probe.audio, "codec_name"), QStringLiteral("aac"));
    EXPECT_TRUE(decodeErrors(out).isEmpty()) << decodeErrors(out).toStdString();
}

// FFmpeg's own lines never reach the terminal; a music file that decodes only in part is named
// in the program's messages, and a refusal prints only its reason.
TEST_F(ConvertCommandTest, TerminalShowsOnlyTheProgramsOwnMessages)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData silent = testing::makeShow(QDir(m_dir.path()));
    silent.soundtrack.clear();
    const CliRun refused =
        run({writeShow(silent, QStringLiteral("silent.psp")), QStringLiteral("-o"),
             m_dir.filePath(QStringLiteral("silent.mpg"))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("You must add at least 1 music or sound track.")))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains(QStringLiteral("progress"))) << refused.out.toStdString();
    // ... and says how to make a silent show.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("For a silent show, add the silent file ")) &&
                refused.err.contains(QStringLiteral("nosound.mp3")))
        << refused.err.toStdString();

    // A music file that is gone: info and convert say the same about it, and nothing is made.
    ProjectData gone = testing::makeShow(QDir(m_dir.path()));
    const QString goneMusic = m_dir.filePath(QStringLiteral("gone.mp3"));
    gone.soundtrack = {SoundtrackRow{goneMusic, std::nullopt}};
    const QString goneShow = writeShow(gone, QStringLiteral("gone.psp"));
    QProcess info;
    info.setProcessEnvironment(m_environment);
    info.start(cliPath(), {QStringLiteral("info"), goneShow});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString infoText = QString::fromLocal8Bit(info.readAllStandardOutput());
    const QString said = QStringLiteral("music file %1 cannot be read (").arg(goneMusic);
    EXPECT_TRUE(infoText.contains(said) &&
                infoText.contains(QStringLiteral("the show is not converted until the file is "
                                                 "found or taken out of its music")))
        << infoText.toStdString();
    const CliRun noMusic =
        run({goneShow, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("gone.mpg"))});
    EXPECT_EQ(noMusic.exitCode, 1);
    EXPECT_TRUE(noMusic.err.contains(QStringLiteral("Conversion failed: ") + said))
        << noMusic.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("gone.mpg"))));

    ProjectData damaged = testing::makeShow(QDir(m_dir.path()));
    const QString garbled = m_dir.filePath(QStringLiteral("garbled.mp3"));
    ASSERT_TRUE(testing::writeMp3(garbled, 6.0));
    {
        QFile file(garbled);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        for (qsizetype i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 7)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        file.seek(0);
        file.write(bytes);
    }
    damaged.soundtrack = {SoundtrackRow{garbled, 6}};
    const CliRun converted =
        run({writeShow(damaged, QStringLiteral("damaged.psp")), QStringLiteral("-o"),
             m_dir.filePath(QStringLiteral("damaged.mpg")), QStringLiteral("--type"),
             QStringLiteral("pal-vcd"), QStringLiteral("--keep-music")});
    EXPECT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.err.contains(garbled + QStringLiteral(": damaged")))
        << converted.err.toStdString();
    for (const QString& text : {converted.out, converted.err}) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(QStringLiteral(" @ 0x"))) << line.toStdString();
    }
}

TEST_F(ConvertCommandTest, InterruptCancelsCleanly)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    for (int i = 0; i < 30; ++i)
        show.pictures.append(show.pictures.at(i % 3));
    for (PictureEntry& picture : show.pictures)
        picture.transitionSeconds = 6;
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(cliPath(), {QStringLiteral("convert"), writeShow(show), QStringLiteral("-o"),
                              m_dir.filePath(QStringLiteral("long.mpg")), QStringLiteral("--type"),
                              QStringLiteral("1")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    while (!out.contains("progress 1%") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        out += process.readAllStandardOutput();
    }
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains("Conversion cancelled.")) << err.toStdString();
    EXPECT_FALSE(out.contains("progress 100%"));
    // What was written up to the cancel is a whole stream a player plays to its end.
    const QString written = m_dir.filePath(QStringLiteral("long.mpg"));
    if (QFile::exists(written)) {
        EXPECT_EQ(decodeErrors(written), QString());
    }
}

// A disk that fills up during the conversion ends it with the system's reason, and no file is
// left that looks like a finished one; neither is one left that was there before.
TEST_F(ConvertCommandTest, FullDiskFailsWithTheReason)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    test::SmallFileSystem disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system to fill: " << disk.whyNot().toStdString();
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    for (PictureEntry& picture : show.pictures)
        picture.intervalSeconds = 3;
    const QString project = writeShow(show);
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "over an older file" : "a new file");
        const QString out = disk.filePath(QStringLiteral("show.mpg"));
        if (existedBefore) {
            ASSERT_TRUE(test::writeBytes(out, QByteArray(1000, 'x')));
        }
        const CliRun failed = run({project, QStringLiteral("-o"), out, QStringLiteral("--type"),
                                   QStringLiteral("pal-vcd")});
        EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString();
        EXPECT_FALSE(failed.out.contains(QStringLiteral("Conversion completed.")));
        EXPECT_TRUE(failed.err.contains(QStringLiteral("Conversion failed")) &&
                    failed.err.contains(out) &&
                    failed.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << failed.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A picture cut short shows what could be decoded and is named at the end as damaged; the
// image reader's own remarks do not reach the terminal.
TEST_F(ConvertCommandTest, NamesDamagedPicturesAtTheEnd)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    QFile whole(show.pictures[0].path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    whole.close();
    const QString cut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg.left(jpeg.size() / 2));
    file.close();
    show.pictures[1].path = cut;
    const CliRun converted =
        run({writeShow(show), QStringLiteral("-o"), m_dir.filePath(QStringLiteral("cut.mpg")),
             QStringLiteral("--type"), QStringLiteral("pal-vcd")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.out.contains(QStringLiteral("Conversion completed.")));
    const QStringList lines = converted.err.split(u'\n');
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&cut](const QString& line) {
        return line.contains(cut) && line.contains(QStringLiteral("damaged"));
    })) << converted.err.toStdString();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Corrupt JPEG")) ||
                     line.contains(QStringLiteral("qt.gui.imageio")))
            << line.toStdString();
    }
}

} // namespace
} // namespace lumetta
