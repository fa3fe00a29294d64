/*
 * Runs `lumetta-cli convert` as a child process and checks its results from the outside. Each test
 * gets its own temporary folder, and settings are kept in a folder inside it. The tests cover
 * argument errors (exit code 2, reason on standard error), conversions checked with ffprobe and
 * decoded with ffmpeg, stops by signal (exit code 130), a full disk, outputs that would overwrite
 * one of the show's own files, and damaged inputs. `run` puts "convert" in front of its arguments.
 * The tests that must send a signal, or run `info`, start their own process with the same
 * environment. Tests that need ffmpeg and ffprobe skip themselves when those are missing.
 */
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/conversion_show.h"
#include "media/test_files.h"
#include "project/project_file.h"
#include "small_file_system.h"
#include "test_paths.h"

namespace lumetta {
namespace {

QString cliPath()
{
    return QStringLiteral(LUMETTA_BINARY_DIR "/bin/lumetta-cli");
}

// `exitCode` stays -1 and both texts stay empty when the run does not finish in time, so every
// expected exit code fails.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class ConvertCommandTest : public ::testing::Test
{
protected:
    // The environment is built once per test, and every process the test starts gets it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Settings go to a folder of this test, never to the user's.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                             m_dir.filePath(QStringLiteral("config")));
        // The offscreen platform lets Qt run without a display.
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    CliRun run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        // Every call is a `convert` run. Other commands, and runs that need the process id, use
        // their own process.
        process.start(cliPath(), QStringList{QStringLiteral("convert")} + arguments);
        CliRun result;
        if (!process.waitForFinished(300000))
            return result;
        result.exitCode = process.exitCode();
        // Output is decoded with the local 8-bit encoding, the one `std::strerror` texts and paths
        // are compared in.
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    // The default name means repeated calls without a name overwrite the same show.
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

    // Created in the system temporary folder and removed with its contents when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

TEST_F(ConvertCommandTest, HelpListsTheChoices)
{
    // Help is printed on standard output with exit code 0.
    const CliRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--type", "hd1080", "hd720", "--fps", "--separate-streams",
                               "--aspect", "--filter", "--dvd-bitrate", "--dvd-min", "--dvd-max",
                               "--no-fade-previous", "--keep-music", "--profile"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

// The show file is never written in this test. Every case still ends with exit code 2 and its own
// reason, so the arguments are checked before the project is read. Only the last run, whose
// arguments are valid, gets as far as the missing file.
TEST_F(ConvertCommandTest, BadArgumentsAreRefusedWithTheReason)
{
    const QString show = m_dir.filePath(QStringLiteral("show.psp"));
    const QString out = m_dir.filePath(QStringLiteral("out.mpg"));
    struct Case
    {
        QStringList arguments;
        const char* message;
    };
    // Each case breaks one rule. Examples: no -o at all; an .avi name; a type name or number that
    // is unknown; an HD type with an .mpg name, or no type (and no stored settings) with an .mp4
    // name; a rate, aspect, filter or bit rate out of range or not a number; an unknown option; an
    // unknown motion.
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
        {{show, QStringLiteral("-o"), out, QStringLiteral("--filter"), QStringLiteral("12")},
         "The resampling filter 12 is not one of 0 to 11."},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-bitrate"), QStringLiteral("7000")},
         "The DVD bit rate 7000 kbit/s is outside its range, 3000 to 6000 kbit/s."},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-bitrate"), QStringLiteral("6M")},
         "--dvd-bitrate must be a whole number"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-min"), QStringLiteral("-1")},
         "DVD minimum bit rate -1"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--dvd-max"), QStringLiteral("9000")},
         "DVD maximum bit rate 9000"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--frobnicate")}, "frobnicate"},
        {{show, QStringLiteral("-o"), out, QStringLiteral("--motion"), QStringLiteral("wild")},
         "--motion must be none or gentle, not \"wild\""},
    };
    for (const Case& c : cases) {
        const CliRun refused = run(c.arguments);
        EXPECT_EQ(refused.exitCode, 2) << c.message;
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.message))) << refused.err.toStdString();
    }
    // With valid arguments, a missing project ends with exit code 1 and a message naming the file.
    const CliRun missing = run({show, QStringLiteral("-o"), out});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(show)) << missing.err.toStdString();
}

TEST_F(ConvertCommandTest, ConvertsWithTheStoredTypeAndReportsStages)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    // The test needs ffmpeg and ffprobe, which is checked above.
    const QString show = writeShow(testing::makeShow(QDir(m_dir.path())));
    // The desktop program stored "PAL VCD" as its last choice.
    {
        // The settings file is written under the test's own XDG_CONFIG_HOME before the run. Since
        // no --type is given, the output type must come from this file.
        QDir().mkpath(m_dir.filePath(QStringLiteral("config/VANTREL")));
        QFile settings(m_dir.filePath(QStringLiteral("config/VANTREL/Discarra Pro.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\notype=6\n");
    }
    const QString out = m_dir.filePath(QStringLiteral("stored.mpg"));
    // --profile is given, and each of the stage names below is then expected on standard output.
    const CliRun converted = run({show, QStringLiteral("-o"), out, QStringLiteral("--profile"),
                                  QStringLiteral("--filter"), QStringLiteral("rfLanczos3")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.out.contains(QStringLiteral("Conversion completed.")));
    EXPECT_TRUE(converted.out.contains(QStringLiteral("progress 100%")));
    for (const char* stage : {"decode", "fit", "transition", "caption", "encode", "mux"})
        EXPECT_TRUE(converted.out.contains(QLatin1String(stage))) << stage;
    const testing::Probe probe = testing::probe(out);
    // The 352 x 288 frame must come from the stored choice, since no --type was given.
    EXPECT_EQ(probe.video.value(QStringLiteral("width")).toInt(), 352);
    EXPECT_EQ(probe.video.value(QStringLiteral("height")).toInt(), 288);

    // An unreadable music file fails with its name, and the exit status says so.
    ProjectData broken = testing::makeShow(QDir(m_dir.path()));
    const QString garbage = m_dir.filePath(QStringLiteral("noise.mp3"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4000 bytes of the same value, which is not a music file.
    file.write(QByteArray(4000, '\x01'));
    file.close();
    broken.soundtrack = {SoundtrackRow{garbage, 0}};
    // An explicit --type, so this run does not depend on the stored setting.
    const CliRun failed = run({writeShow(broken, QStringLiteral("broken.psp")),
                               QStringLiteral("-o"), m_dir.filePath(QStringLiteral("broken.mpg")),
                               QStringLiteral("--type"), QStringLiteral("ntsc-vcd")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("Conversion failed")));
    EXPECT_TRUE(failed.err.contains(garbage)) << failed.err.toStdString();
    EXPECT_FALSE(failed.out.contains(QStringLiteral("Conversion completed.")));
}

// --motion gentle moves the pictures of that conversion only: the project file stays as it was,
// the video lasts as long, and its hold is no longer one repeated picture.
TEST_F(ConvertCommandTest, GentleMotionMovesThePicturesOfOneConversion)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData data = testing::makeShow(QDir(m_dir.path()), 1, 2);
    // Every pixel differs from its neighbours, so any move or zoom changes a frame's content,
    // while a still picture repeats the same frame. At (319, 239) the pixel is (255, 255, 209),
    // the last value from 76241 % 256.
    QImage gradient(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, (x * y) % 256));
    const QString picture = m_dir.filePath(QStringLiteral("gradient.png"));
    ASSERT_TRUE(gradient.save(picture));
    // One picture keeps the whole hold to a single picture.
    data.pictures = {data.pictures.front()};
    data.pictures[0].path = picture;
    const QString show = writeShow(data);
    // The project's bytes are kept, to show later that --motion did not change the file.
    QFile file(show);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // Counts the distinct video frames. framemd5 prints one line per frame, with its hash in the
    // last comma-separated field. Lines starting with '#' are headers and are skipped, as are
    // blank lines.
    const auto distinctFrames = [](const QString& path) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v"),
                      QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
        ffmpeg.waitForFinished(300000);
        QSet<QByteArray> hashes;
        for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n'))
            if (!line.startsWith('#') && !line.trimmed().isEmpty())
                hashes.insert(line.split(',').last().trimmed());
        return hashes.size();
    };
    QList<int> distinct;
    QList<double> seconds;
    // "none" runs first, so index 0 is the still conversion and index 1 the moving one.
    for (const char* motion : {"none", "gentle"}) {
        const QString out = m_dir.filePath(QStringLiteral("%1.mpg").arg(QLatin1String(motion)));
        const CliRun converted = run({show, QStringLiteral("-o"), out, QStringLiteral("--type"),
                                      QStringLiteral("pal-vcd"), QStringLiteral("--motion"),
                                      QLatin1String(motion)});
        ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
        distinct.append(distinctFrames(out));
        seconds.append(testing::probe(out).format.value(QStringLiteral("duration")).toString().toDouble());
    }
    // Gentle motion must give more than 40 more distinct frames than the still run.
    EXPECT_GT(distinct[1], distinct[0] + 40) << distinct[0] << " " << distinct[1];
    // The motion must not change the length: the two durations are within 0.05 s.
    EXPECT_NEAR(seconds[1], seconds[0], 0.05);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(ConvertCommandTest, ConvertsAnHdFileAtTheChosenRate)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    show.pictures.resize(1);
    const QString out = m_dir.filePath(QStringLiteral("share.mp4"));
    // The options come before -o here, so their order does not matter.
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
    // Called again only to print the errors when the check fails.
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
    // The soundtrack is cleared, so the show has no music at all.
    const CliRun refused =
        run({writeShow(silent, QStringLiteral("silent.psp")), QStringLiteral("-o"),
             m_dir.filePath(QStringLiteral("silent.mpg"))});
    // A show without music is refused before any work starts: exit code 1 and no progress lines.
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
    // The path is never written, so the music file does not exist.
    gone.soundtrack = {SoundtrackRow{goneMusic, std::nullopt}};
    const QString goneShow = writeShow(gone, QStringLiteral("gone.psp"));
    // `info` is started directly because `run` would put "convert" in front of the arguments.
    QProcess info;
    info.setProcessEnvironment(m_environment);
    info.start(cliPath(), {QStringLiteral("info"), goneShow});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString infoText = QString::fromLocal8Bit(info.readAllStandardOutput());
    // The same text must appear in `info`'s report and, after "Conversion failed: ", in
    // `convert`'s error.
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
    // The refusal comes before any output file is made.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("gone.mpg"))));

    ProjectData damaged = testing::makeShow(QDir(m_dir.path()));
    const QString garbled = m_dir.filePath(QStringLiteral("garbled.mp3"));
    ASSERT_TRUE(testing::writeMp3(garbled, 6.0));
    {
        QFile file(garbled);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Flips the bits of every seventh byte in the middle third, leaving the start and end
        // whole. For a 30000 byte file that is bytes 10000 to 19999, about 1429 of them.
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
    // A partly damaged music file is reported on standard error as "<path>: damaged" and does not
    // stop the conversion.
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
    // Appends 30 copies of the first three pictures, and the long transitions below make a
    // conversion that runs long enough to be interrupted.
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
    // Reads output until the first progress percentage appears, or until the process ends, waiting
    // up to a second each time.
    while (!out.contains("progress 1%") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        out += process.readAllStandardOutput();
    }
    // A run that ended before the signal would not test the cancel, so the test stops here.
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // Exit code 130 is how a stop by SIGINT is reported.
    EXPECT_EQ(process.exitCode(), 130);
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains("Conversion stopped: the file holds the first ")) << err.toStdString();
    EXPECT_FALSE(out.contains("Conversion completed."));
    EXPECT_FALSE(out.contains("progress 100%"));
    // What was written up to the cancel is a whole stream a player plays to its end.
    const QString written = m_dir.filePath(QStringLiteral("long.mpg"));
    // A cancel may come before any file was written. When there is one, it must decode without
    // errors.
    if (QFile::exists(written)) {
        EXPECT_EQ(decodeErrors(written), QString());
    }
}

// The kinds of output a conversion writes: one MPEG file, an MP4 file, and separate video and
// audio streams (written beside the name given, as .m2v and .mp2).
struct OutputKind
{
    const char* name;
    QStringList options;
    QString outputName;
    QStringList files;
};

QList<OutputKind> outputKinds()
{
    return {
        {"mpeg",
         {QStringLiteral("--type"), QStringLiteral("pal-vcd")},
         QStringLiteral("out.mpg"),
         {QStringLiteral("out.mpg")}},
        {"mp4",
         {QStringLiteral("--type"), QStringLiteral("hd720")},
         QStringLiteral("out.mp4"),
         {QStringLiteral("out.mp4")}},
        {"separate streams",
         {QStringLiteral("--type"), QStringLiteral("pal-dvd"),
          QStringLiteral("--separate-streams")},
         QStringLiteral("out.mpg"),
         {QStringLiteral("out.m2v"), QStringLiteral("out.mp2")}},
    };
}

// QDir::Hidden is needed because the temporaries' names start with a dot.
QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".lumetta-part-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A disk that fills up during the conversion ends it with the system's reason; no file is left
// that looks like a finished one, and a file that was there before is still whole.
TEST_F(ConvertCommandTest, FullDiskFailsWithTheReason)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    // A small file system to fill. The test skips with the reason when it cannot be mounted.
    test::SmallFileSystem disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system to fill: " << disk.whyNot().toStdString();
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    // Longer holds make the output large enough to run out of room.
    for (PictureEntry& picture : show.pictures)
        picture.intervalSeconds = 3;
    const QString project = writeShow(show);
    for (const OutputKind& kind : outputKinds()) {
        // The case of an older file at the output name is run for every kind; the case of a new
        // name only for mpeg.
        for (const bool existedBefore : {false, true}) {
            if (!existedBefore && std::string(kind.name) != "mpeg")
                continue; // a new file fails the same way whatever its kind
            SCOPED_TRACE(std::string(kind.name) +
                         (existedBefore ? ", over an older file" : ", a new file"));
            const QString out = disk.filePath(kind.outputName);
            // Each round starts from a known state: the output files are removed, and for the
            // older-file case written again with known bytes.
            for (const QString& file : kind.files) {
                QFile::remove(disk.filePath(file));
                if (existedBefore) {
                    ASSERT_TRUE(test::writeBytes(disk.filePath(file), "older " + file.toUtf8()));
                }
            }
            // Room for a few packets, whatever the kind.
            QFile::remove(disk.filePath(QStringLiteral("filler")));
            // The filler from the last round is removed first, so each round fills the disk to the
            // same free space.
            disk.fill(32 * 1024);
            const CliRun failed =
                run(QStringList{project, QStringLiteral("-o"), out} + kind.options);
            EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString();
            EXPECT_FALSE(failed.out.contains(QStringLiteral("Conversion completed.")));
            // The failure must name the first output file and give the system's text for "no space
            // left on device".
            EXPECT_TRUE(failed.err.contains(QStringLiteral("Conversion failed")) &&
                        failed.err.contains(disk.filePath(kind.files.front())) &&
                        failed.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
                << failed.err.toStdString();
            // An older file must still hold its exact bytes. Over a new name, no file of that name
            // may exist.
            for (const QString& file : kind.files) {
                QFile written(disk.filePath(file));
                if (existedBefore) {
                    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.toStdString();
                    EXPECT_EQ(written.readAll(), "older " + file.toUtf8());
                } else {
                    EXPECT_FALSE(written.exists()) << file.toStdString();
                }
            }
            // A full disk must leave no temporaries behind.
            EXPECT_TRUE(temporariesIn(disk.filePath(QStringLiteral("."))).isEmpty());
        }
    }
}

// Every kind of output keeps an earlier file of its name whole when the run is stopped (Ctrl-C,
// SIGTERM, SIGHUP end it like a cancel) or killed outright. Stopped over a free name, the file
// holds what was written, as a whole stream (an MP4 with its index); killed, it leaves only a
// temporary at an unpredictable name, which the next run into that folder removes.
TEST_F(ConvertCommandTest, StopsAndKillsKeepTheEarlierFile)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    // Nine more copies of the first three pictures, and 3 s transitions below, so the run is still
    // going when the signal arrives.
    for (int i = 0; i < 9; ++i)
        show.pictures.append(show.pictures.at(i % 3));
    for (PictureEntry& picture : show.pictures)
        picture.transitionSeconds = 3;
    const QString project = writeShow(show);
    const QString folder = m_dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Runs the conversion, sends `signal` once it has made some progress, and returns the run.
    const auto stopped = [&](const OutputKind& kind, int signal) {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(cliPath(),
                      QStringList{QStringLiteral("convert"), project, QStringLiteral("-o"),
                                  QDir(folder).filePath(kind.outputName)} +
                          kind.options);
        CliRun result;
        EXPECT_TRUE(process.waitForStarted());
        QByteArray out;
        while (!out.contains("progress 1%") && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            out += process.readAllStandardOutput();
        }
        EXPECT_EQ(process.state(), QProcess::Running) << "ended before the signal";
        ::kill(static_cast<pid_t>(process.processId()), signal);
        EXPECT_TRUE(process.waitForFinished(60000));
        // SIGKILL ends the process with a crash exit, which is recorded as -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(out + process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    };
    for (const OutputKind& kind : outputKinds()) {
        // SIGINT and SIGTERM are sent to every kind, SIGHUP only to mp4 and SIGKILL only to mpeg.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            // One kind each is enough for the third way to ask for a stop and for a kill.
            if ((signal == SIGHUP && std::string(kind.name) != "mp4") ||
                (signal == SIGKILL && std::string(kind.name) != "mpeg"))
                continue;
            SCOPED_TRACE(std::string(kind.name) + ", signal " + std::to_string(signal));
            // Known bytes at each output name, to be compared after the run.
            for (const QString& file : kind.files)
                ASSERT_TRUE(
                    test::writeBytes(QDir(folder).filePath(file), "earlier " + file.toUtf8()));
            const CliRun run = stopped(kind, signal);
            if (signal == SIGKILL) {
                EXPECT_EQ(run.exitCode, -1);
            } else {
                EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
                EXPECT_TRUE(
                    run.err.contains(QStringLiteral("Conversion stopped after the first ")) &&
                    run.err.contains(QStringLiteral("kept as it was")))
                    << run.err.toStdString();
                EXPECT_FALSE(run.out.contains(QStringLiteral("Conversion completed.")));
            }
            // Whatever the signal, the earlier file must still be whole.
            for (const QString& file : kind.files) {
                QFile earlier(QDir(folder).filePath(file));
                ASSERT_TRUE(earlier.open(QIODevice::ReadOnly)) << file.toStdString();
                EXPECT_EQ(earlier.readAll(), "earlier " + file.toUtf8());
            }
            // A kill may leave temporaries, but only with the program's name pattern: the prefix,
            // 16 hex digits, then "-out." and an extension. They are not removed here. The
            // free-name run below uses the same folder and then expects no temporaries, so that
            // run must remove them.
            if (signal == SIGKILL) {
                const QStringList left = temporariesIn(folder);
                for (const QString& name : left) {
                    EXPECT_TRUE(
                        QRegularExpression(QStringLiteral("^\\.lumetta-part-[0-9a-f]{16}-out\\."))
                            .match(name)
                            .hasMatch())
                        << name.toStdString();
                }
            }
        }
        // Over free names: the files hold what was written, and what the kill left is gone.
        SCOPED_TRACE(std::string(kind.name) + ", a free name");
        // Removing the earlier files frees the names, so the stopped run writes there directly.
        for (const QString& file : kind.files)
            ASSERT_TRUE(QFile::remove(QDir(folder).filePath(file)));
        const CliRun run = stopped(kind, SIGTERM);
        EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
        // One output file or two give a singular or a plural message.
        EXPECT_TRUE(run.err.contains(
            kind.files.size() == 1
                ? QStringLiteral("Conversion stopped: the file holds the first 0:")
                : QStringLiteral("Conversion stopped: the files hold the first 0:")))
            << run.err.toStdString();
        // The message also gives the show's total length, which must start with 0:00:4.
        EXPECT_TRUE(run.err.contains(QStringLiteral(" of 0:00:4"))) << run.err.toStdString();
        for (const QString& file : kind.files) {
            const QString written = QDir(folder).filePath(file);
            ASSERT_TRUE(QFile::exists(written)) << file.toStdString();
            // A stopped run must leave each file decodable to its end without errors. The file is
            // removed so the next kind starts with an empty folder.
            EXPECT_EQ(decodeErrors(written), QString()) << file.toStdString();
            ASSERT_TRUE(QFile::remove(written));
        }
        EXPECT_TRUE(temporariesIn(folder).isEmpty())
            << temporariesIn(folder).join(u' ').toStdString();
    }
}

// An output that is one of the show's own files (the same file, also through a link either way)
// is refused before anything is opened, and the file stays as it was.
TEST_F(ConvertCommandTest, AnOutputThatIsAnInputIsRefused)
{
    const ProjectData made = testing::makeShow(QDir(m_dir.path()));
    const QString music = made.soundtrack.front().path;
    const QString picture = made.pictures.front().path;
    const QString musicLink = m_dir.filePath(QStringLiteral("music-link.mpg"));
    // Links are made so that an output name reaches the music or the picture through a link.
    ASSERT_TRUE(QFile::link(music, musicLink));
    const QString pictureLink = m_dir.filePath(QStringLiteral("picture-link.mp4"));
    ASSERT_TRUE(QFile::link(picture, pictureLink));
    // The show names its music through a link to the output's name.
    const QString output = m_dir.filePath(QStringLiteral("video.mpg"));
    // The output is a copy of the music, and the show's music is a link to that output. This is
    // the case of a link pointing the other way.
    ASSERT_TRUE(QFile::copy(music, output));
    ProjectData linked = made;
    const QString linkToOutput = m_dir.filePath(QStringLiteral("linked-tune.wav"));
    ASSERT_TRUE(QFile::link(output, linkToOutput));
    linked.soundtrack.front().path = linkToOutput;
    // Each case gives the project, the arguments, the file that must stay untouched, and the role
    // the refusal must name.
    const struct
    {
        QString project;
        QStringList arguments;
        QString input;
        const char* role;
    } cases[] = {
        {writeShow(made), {QStringLiteral("-o"), musicLink}, music, "music file"},
        {writeShow(made),
         {QStringLiteral("-o"), pictureLink, QStringLiteral("--type"), QStringLiteral("hd720")},
         picture,
         "picture"},
        {writeShow(made),
         {QStringLiteral("-o"), m_dir.filePath(QStringLiteral("music-link.mpeg")),
          QStringLiteral("--separate-streams"), QStringLiteral("--type"),
          QStringLiteral("pal-dvd")},
         music,
         "music file"},
        {writeShow(linked, QStringLiteral("linked.psp")),
         {QStringLiteral("-o"), output},
         output,
         "music file"},
    };
    // Separate streams: the audio stream's name (.mp2 on a PAL DVD) is the music.
    ASSERT_TRUE(QFile::link(music, m_dir.filePath(QStringLiteral("music-link.mp2"))));
    // Each case reads the input's bytes before the run. The refusal must be exit code 1 with "it
    // is the <role>", come before any progress, leave the bytes unchanged and leave no
    // temporaries.
    for (const auto& c : cases) {
        QFile input(c.input);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QByteArray before = input.readAll();
        input.close();
        const CliRun refused = run(QStringList{c.project} + c.arguments);
        EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("it is the %1").arg(QLatin1String(c.role))))
            << refused.err.toStdString();
        EXPECT_FALSE(refused.out.contains(QStringLiteral("progress"))) << refused.out.toStdString();
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        EXPECT_EQ(input.readAll(), before) << c.input.toStdString();
        EXPECT_TRUE(temporariesIn(m_dir.path()).isEmpty());
    }
}

// A picture cut short shows what could be decoded and is named at the end as damaged; the
// image reader's own remarks do not reach the terminal.
TEST_F(ConvertCommandTest, NamesDamagedPicturesAtTheEnd)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    // The first picture's bytes are read to make a cut copy of it.
    QFile whole(show.pictures[0].path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    whole.close();
    const QString cut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first half of the file is kept, which cuts the JPEG short.
    file.write(jpeg.left(jpeg.size() / 2));
    file.close();
    show.pictures[1].path = cut;
    const CliRun converted =
        run({writeShow(show), QStringLiteral("-o"), m_dir.filePath(QStringLiteral("cut.mpg")),
             QStringLiteral("--type"), QStringLiteral("pal-vcd")});
    // A damaged picture does not stop the conversion.
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.out.contains(QStringLiteral("Conversion completed.")));
    const QStringList lines = converted.err.split(u'\n');
    // Some line of standard error must name the cut file together with "damaged".
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&cut](const QString& line) {
        return line.contains(cut) && line.contains(QStringLiteral("damaged"));
    })) << converted.err.toStdString();
    for (const QString& line : lines) {
        // No line may come from the JPEG decoder's own warnings ("Corrupt JPEG ...") or from Qt's
        // image reading log category.
        EXPECT_FALSE(line.startsWith(QStringLiteral("Corrupt JPEG")) ||
                     line.contains(QStringLiteral("qt.gui.imageio")))
            << line.toStdString();
    }
}

} // namespace
} // namespace lumetta
