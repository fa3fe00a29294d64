#include <algorithm>
#include <csignal>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/conversion_show.h"
#include "project/project_file.h"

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
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

TEST_F(ConvertCommandTest, HelpListsTheChoices)
{
    const CliRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--type", "--separate-streams", "--aspect", "--filter", "--dvd-bitrate", "--dvd-min",
          "--dvd-max", "--no-fade-previous", "--keep-music", "--profile"})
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
        {{show, QStringLiteral("-o"), out, QStringLiteral("--type"), QStringLiteral("7")},
         "unknown output type"},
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
