/*
 * Runs whole conversions end to end on small generated shows and inspects the written files with
 * ffprobe and ffmpeg. A fixture skips each test when those tools are missing, makes sure an
 * application object exists, and gives every test a temporary folder for its output. Parameterised
 * tests check each disc type's stream properties and authoring acceptance, and that a drawn circle
 * stays round. Other tests cover show length, the first frame, music past the last picture,
 * separate stream files, stop messages, cancellation from either thread, handing frames to the
 * window, failure messages, missing pictures and caption placement.
 */
#include <atomic>
#include <cmath>

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "convert/conversion.h"
#include "convert/conversion_show.h"
#include "convert/output_types.h"
#include "convert/test_application.h"

namespace lumetta {
namespace {

using testing::convertNow;

using testing::ensureApplication;

class ConversionTest : public ::testing::Test
{
protected:
    // Skipping comes first, so a machine without ffmpeg never creates the application or the
    // folder.
    void SetUp() override
    {
        if (!testing::haveFfmpegTools())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        ensureApplication();
        ASSERT_TRUE(m_dir.isValid());
    }
    // Builds options with only the type and an output path inside the test's folder. Everything
    // else keeps its default, for example 4:3 aspect as seen in the options table.
    ConversionOptions options(int type, const QString& name) const
    {
        ConversionOptions chosen;
        chosen.outputType = static_cast<OutputTypeNumber>(type);
        chosen.outputFileName = m_dir.filePath(name);
        return chosen;
    }
    // The temporary folder and everything written into it go away when the test ends.
    QTemporaryDir m_dir;
};

// The expected ffprobe values for one output type. `frameRate` is ffprobe's `r_frame_rate` text,
// and `period` is one frame's length in seconds, e.g. 1001/30000 ≈ 0.0334 s.
struct TypeCase
{
    // Makes gtest print "type N" for a failing parameter instead of raw bytes.
    friend void PrintTo(const TypeCase& c, std::ostream* out) { *out << "type " << c.type; }

    int type;
    const char* codec;
    int width;
    int height;
    const char* frameRate;
    int sampleRate;
    double period;
};

class ConversionTypeTest : public ConversionTest, public ::testing::WithParamInterface<TypeCase>
{
};

// Every type converts the three-picture show; the streams are what the type prescribes and the
// video lasts the pictures' times within one frame (the music is shorter and padded).
TEST_P(ConversionTypeTest, ConvertsTheShortShow)
{
    const TypeCase c = GetParam();
    const ProjectData show = testing::makeShow(QDir(m_dir.path()));
    ConversionOptions chosen = options(c.type, QStringLiteral("show.mpg"));
    // Only type 1 is converted at 16:9. The display-ratio check below expects 16/9 for it and 4/3
    // for the others.
    chosen.aspectRatio = c.type == 1 ? AspectRatio::Wide16x9 : AspectRatio::Standard4x3;
    Conversion conversion(show, chosen);
    std::vector<int> percents;
    // A direct connection runs the lambda on the worker as it reports. The vector is read only
    // after `convertNow` has waited for the worker.
    QObject::connect(
        &conversion, &Conversion::progressChanged, &conversion,
        [&percents](int percent) { percents.push_back(percent); }, Qt::DirectConnection);
    const ConversionResult result = convertNow(conversion);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.errorMessage.toStdString();
    EXPECT_TRUE(result.unreadablePictures.isEmpty());
    ASSERT_FALSE(percents.empty());
    // Progress may repeat a value but never go back, and it must finish at exactly 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);

    const testing::Probe probe = testing::probe(chosen.outputFileName);
    EXPECT_EQ(testing::text(probe.video, "codec_name"), QLatin1String(c.codec));
    EXPECT_EQ(probe.video.value(QStringLiteral("width")).toInt(), c.width);
    EXPECT_EQ(probe.video.value(QStringLiteral("height")).toInt(), c.height);
    EXPECT_EQ(testing::text(probe.video, "r_frame_rate"), QLatin1String(c.frameRate));
    // MPEG-1 stores a pixel aspect, so its display ratio comes out near, not exactly at, 4:3.
    const QStringList ratio =
        testing::text(probe.video, "display_aspect_ratio").split(QLatin1Char(':'));
    ASSERT_EQ(ratio.size(), 2);
    EXPECT_NEAR(ratio[0].toDouble() / ratio[1].toDouble(), c.type == 1 ? 16.0 / 9 : 4.0 / 3, 0.01);
    // Type 1 is the only one here with AC-3 sound. The other types use MP2.
    EXPECT_EQ(testing::text(probe.audio, "codec_name"),
              c.type == 1 ? QStringLiteral("ac3") : QStringLiteral("mp2"));
    EXPECT_EQ(testing::text(probe.audio, "sample_rate").toInt(), c.sampleRate);
    EXPECT_EQ(probe.audio.value(QStringLiteral("channels")).toInt(), 2);
    // 3 pictures x (1 s transition + 1 s interval).
    EXPECT_NEAR(probe.videoPackets * c.period, 6.0, c.period + 1e-6);
    // The music is 2 s of WAV plus 1 s of MP3. The audio must still reach the video's 6 s, within
    // 0.05 s.
    EXPECT_NEAR(probe.audioSeconds(), 6.0, 0.05);

    // The authoring tools take the show as it is, without a warning.
    QTemporaryDir disc;
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setWorkingDirectory(disc.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the 720×480, 48 kHz case (type 1) is marked NTSC; every other case is PAL.
    environment.insert(QStringLiteral("VIDEO_FORMAT"),
                       c.sampleRate == 48000 && c.width == 720 && c.height == 480
                           ? QStringLiteral("NTSC")
                           : QStringLiteral("PAL"));
    tool.setProcessEnvironment(environment);
    // The 48 kHz cases go to dvdauthor. The others go to vcdimager, as a VCD for MPEG-1 video and
    // as an SVCD otherwise.
    if (c.sampleRate == 48000) {
        tool.start(QStringLiteral("dvdauthor"),
                   {QStringLiteral("-o"), disc.filePath(QStringLiteral("dvd")),
                    QStringLiteral("-t"), chosen.outputFileName});
    } else {
        tool.start(QStringLiteral("vcdimager"),
                   {QStringLiteral("-t"),
                    QLatin1String(c.codec) == QLatin1String("mpeg1video") ? QStringLiteral("vcd2")
                                                                          : QStringLiteral("svcd"),
                    QStringLiteral("-c"), QStringLiteral("show.cue"), QStringLiteral("-b"),
                    QStringLiteral("show.bin"), chosen.outputFileName});
    }
    // Without the authoring tool the test ends here, having passed the stream checks.
    if (!tool.waitForStarted())
        return; // the authoring tools are not installed
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(tool.readAll());
    EXPECT_EQ(tool.exitCode(), 0) << report.toStdString();
    // Any warning, error or underflow in the tool's merged output fails the test, whatever the
    // case.
    for (const char* bad : {"WARN", "ERR", "underflow"})
        EXPECT_FALSE(report.contains(QLatin1String(bad), Qt::CaseInsensitive))
            << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, ConversionTypeTest,
    ::testing::Values(TypeCase{1, "mpeg2video", 720, 480, "30000/1001", 48000, 1001.0 / 30000},
                      TypeCase{2, "mpeg2video", 480, 480, "30000/1001", 44100, 1001.0 / 30000},
                      TypeCase{3, "mpeg1video", 352, 240, "30000/1001", 44100, 1001.0 / 30000},
                      TypeCase{4, "mpeg2video", 720, 576, "25/1", 48000, 1.0 / 25},
                      TypeCase{5, "mpeg2video", 480, 576, "25/1", 44100, 1.0 / 25},
                      TypeCase{6, "mpeg1video", 352, 288, "25/1", 44100, 1.0 / 25}),
    [](const ::testing::TestParamInfo<TypeCase>& param) {
        // gtest parameter names may hold only letters, digits and underscores, so hyphens in the
        // short name become underscores.
        QString name = findOutputType(param.param.type)->shortName;
        return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
    });

// The first frame adds one period of framesPerSecond; music longer than the pictures plays on
// with the last picture when it is to be kept, and is cut with the pictures otherwise.
TEST_F(ConversionTest, FirstFrameAndTheEndOfThePictures)
{
    // Three pictures of 1 + 1 s make 6 s. The music is 6 s of WAV plus 1 s of MP3, 7 s in all.
    ProjectData show =
        testing::makeShow(QDir(m_dir.path()), 1, 1, 6.0, 1.0); // 6 s of pictures, 7 s of music
    show.firstFrameFile = show.pictures[1].path;
    for (bool keepMusic : {false, true}) {
        ConversionOptions chosen =
            options(4, keepMusic ? QStringLiteral("keep.mpg") : QStringLiteral("stop.mpg"));
        // Each pass writes its own file, so the second run cannot overwrite the first.
        chosen.stopMusicAtEnd = !keepMusic;
        const ConversionResult result = convertNow(show, chosen);
        ASSERT_EQ(result.outcome, ConversionOutcome::Completed)
            << result.errorMessage.toStdString();
        const testing::Probe probe = testing::probe(chosen.outputFileName);
        // Type 4 runs at 25 fps, so each packet is 0.04 s.
        const double videoSeconds = probe.videoPackets / 25.0;
        const double audioSeconds = probe.audioSeconds();
        if (keepMusic) {
            // With the music kept, the video follows the 7 s of music, holding the last picture,
            // within one frame.
            EXPECT_NEAR(videoSeconds, 7.0, 0.04 + 1e-6);
            EXPECT_NEAR(audioSeconds, 7.0, 0.05);
        } else {
            // Cut with the pictures: 6 s plus the added first frame, 6 + 1/25 = 6.04 s.
            EXPECT_NEAR(videoSeconds, 6.0 + 1.0 / 25, 0.04 + 1e-6);
            // The audio ends with the video within one MP2 frame (1152 samples).
            EXPECT_NEAR(audioSeconds, videoSeconds, 1152.0 / 48000 + 1e-3);
        }
    }
}

// Pictures without an interval last their transitions and no more: the show lasts what its
// times add up to (three 1-second transitions: 3 s, not a frame more per picture), in both
// frame rates.
TEST_F(ConversionTest, PicturesWithoutIntervalLastTheirTransitions)
{
    // Transitions of 1 s, no interval, and 1 s each of WAV and MP3.
    const ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 0, 1.0, 1.0);
    // Type 3 runs at 29.97 fps and type 6 at 25, so both frame rates are covered.
    for (const int type : {3, 6}) {
        const ConversionOptions chosen = options(type, QStringLiteral("zero%1.mpg").arg(type));
        const ConversionResult result = convertNow(show, chosen);
        ASSERT_EQ(result.outcome, ConversionOutcome::Completed)
            << result.errorMessage.toStdString();
        const double rate = findOutputType(type)->outputFrameRate;
        // At 25 fps, 3 s is 75 packets, allowed to be off by one frame.
        EXPECT_NEAR(testing::probe(chosen.outputFileName).videoPackets / rate, 3.0,
                    1.0 / rate + 1e-6)
            << "type " << type;
    }
}

TEST_F(ConversionTest, SeparateStreamsGiveVideoAndAudioFiles)
{
    const ProjectData show = testing::makeShow(QDir(m_dir.path()));
    ConversionOptions chosen = options(1, QStringLiteral("trip.mpeg"));
    chosen.separateStreams = true;
    const ConversionResult result = convertNow(show, chosen);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.errorMessage.toStdString();
    // The streams are written beside the chosen name with its extension replaced, here by .m2v and
    // .ac3.
    EXPECT_EQ(result.videoFile, m_dir.filePath(QStringLiteral("trip.m2v")));
    // An NTSC DVD's sound is AC-3.
    EXPECT_EQ(result.audioFile, m_dir.filePath(QStringLiteral("trip.ac3")));
    // With separate streams, no combined file is written under the chosen name.
    EXPECT_FALSE(QFileInfo::exists(chosen.outputFileName));
    EXPECT_EQ(testing::text(testing::probe(result.videoFile).video, "codec_name"),
              QStringLiteral("mpeg2video"));
    EXPECT_EQ(testing::text(testing::probe(result.audioFile).audio, "codec_name"),
              QStringLiteral("ac3"));
}

// How a stop is told: what the file holds of the whole show, or that the earlier file was kept,
// or that nothing was written; never "Conversion completed.".
TEST(StopMessageTest, SaysWhatTheFileHolds)
{
    // Builds a cancelled result from the given times and paths and returns only its stop message.
    const auto stopped = [](double written, double show, QString video, QString audio, bool kept) {
        ConversionResult result;
        result.outcome = ConversionOutcome::Cancelled;
        result.writtenSeconds = written;
        result.showSeconds = show;
        result.videoFile = std::move(video);
        result.audioFile = std::move(audio);
        result.keptEarlierFiles = kept;
        return stopMessage(result);
    };
    const QString mpg = QStringLiteral("/v/show.mpg");
    // Written time is truncated, so 42.9 s reads 0:42. It is m:ss below an hour and h:mm:ss from
    // there (3725 s → 1:02:05), while the show's length always has hours (7322.4 s → 2:02:03).
    // Equal paths read "file holds", different ones "files hold". Kept files name the earlier
    // file, and empty paths mean nothing was written.
    const struct
    {
        QString message;
        const char* expected;
    } cases[] = {
        {stopped(42.9, 300.0, mpg, mpg, false),
         "Conversion stopped: the file holds the first 0:42 of 0:05:00."},
        {stopped(3725.0, 7322.4, mpg, mpg, false),
         "Conversion stopped: the file holds the first 1:02:05 of 2:02:03."},
        {stopped(61.0, 90.0, QStringLiteral("/v/a.m2v"), QStringLiteral("/v/a.mp2"), false),
         "Conversion stopped: the files hold the first 1:01 of 0:01:30."},
        {stopped(5.0, 90.0, mpg, mpg, true),
         "Conversion stopped after the first 0:05 of 0:01:30; the earlier file /v/show.mpg was "
         "kept as it was."},
        {stopped(0.0, 90.0, QString(), QString(), false),
         "Conversion stopped: nothing was written."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, QLatin1String(c.expected));
}

TEST_F(ConversionTest, CancelEndsPromptlyAsCancelled)
{
    // A show of several minutes; it is cancelled at its first progress report.
    const ProjectData shortShow = testing::makeShow(QDir(m_dir.path()));
    // Adds 20 more pictures to the three, then sets each to 10 s: 230 s in all.
    ProjectData show = shortShow;
    for (int i = 0; i < 20; ++i)
        show.pictures.append(shortShow.pictures.at(i % 3));
    for (PictureEntry& picture : show.pictures) {
        picture.transitionSeconds = 5;
        picture.intervalSeconds = 5;
    }
    Conversion conversion(show, options(1, QStringLiteral("cancel.mpg")));
    // Cancels from within the first progress report. With a direct connection, that happens on the
    // converting thread itself.
    QObject::connect(
        &conversion, &Conversion::progressChanged, &conversion,
        [&conversion](int) { conversion.cancel(); }, Qt::DirectConnection);
    const ConversionResult result = convertNow(conversion);
    EXPECT_EQ(result.outcome, ConversionOutcome::Cancelled) << result.errorMessage.toStdString();
    // It must stop before a tenth of the frames are delivered.
    EXPECT_LT(result.framesDelivered, result.totalFrames / 10);

    // Cancelled from another thread while running on a worker.
    Conversion worker(show, options(1, QStringLiteral("cancel2.mpg")));
    // Atomic because the worker writes it while the test thread polls it.
    std::atomic<int> percent = 0;
    QObject::connect(
        &worker, &Conversion::progressChanged, &worker,
        [&percent](int reported) { percent = reported; }, Qt::DirectConnection);
    worker.start();
    // Waits until at least 1 % is reported, or the worker has already ended.
    while (worker.isRunning() && percent.load() < 1)
        QThread::msleep(5);
    worker.cancel();
    worker.wait();
    EXPECT_EQ(worker.result().outcome, ConversionOutcome::Cancelled);
}

// Frames go to the window one at a time: while one is not taken, the newer ones do not pile up
// behind it; only the newest waits, and the show's last frame (the last picture, blue, held)
// reaches the window once it takes the one before.
TEST_F(ConversionTest, FramesWaitForTheWindowToTakeTheLast)
{
    const ProjectData show = testing::makeShow(QDir(m_dir.path()));
    Conversion conversion(show, options(3, QStringLiteral("frames.mpg")));
    QList<QImage> received;
    QObject::connect(&conversion, &Conversion::frameShown,
                     [&received](const QImage& frame) { received.append(frame); });
    const ConversionResult result = convertNow(conversion);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.errorMessage.toStdString();
    // After the whole run only one frame has reached the window. The rest wait until the window
    // takes it.
    ASSERT_EQ(received.size(), 1);

    // Pumps the event loop ten times so any frame queued for the window arrives.
    const auto deliver = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    // Taking the held frame lets the newest waiting frame through: the show's last one.
    conversion.frameTaken();
    deliver();
    ASSERT_EQ(received.size(), 2);
    const QImage last = received.last();
    const QRgb centre = last.pixel(last.width() / 2, last.height() / 2);
    // The last picture was filled with blue (40, 40, 200), so the centre must be strongly blue and
    // weak in red and green.
    EXPECT_GT(qBlue(centre), 150);
    EXPECT_LT(qRed(centre), 90);
    EXPECT_LT(qGreen(centre), 90);

    // With nothing left waiting, a further take delivers no frame.
    conversion.frameTaken();
    deliver();
    EXPECT_EQ(received.size(), 2);
}

TEST_F(ConversionTest, FailuresSayWhy)
{
    const ProjectData show = testing::makeShow(QDir(m_dir.path()));

    // The folder does not exist, and the failure must name the full path.
    const QString unwritable = QStringLiteral("/nonexistent-folder/out.mpg");
    ConversionOptions chosen = options(3, QStringLiteral("x.mpg"));
    chosen.outputFileName = unwritable;
    ConversionResult result = convertNow(show, chosen);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_TRUE(result.errorMessage.contains(unwritable)) << result.errorMessage.toStdString();

    ProjectData badMusic = show;
    const QString garbage = m_dir.filePath(QStringLiteral("broken.mp3"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5000 bytes of 'x' that cannot be decoded as music. The failure must name the file.
        file.write(QByteArray(5000, 'x'));
    }
    badMusic.soundtrack.append(SoundtrackRow{garbage, 0});
    result = convertNow(badMusic, options(3, QStringLiteral("music.mpg")));
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_TRUE(result.errorMessage.contains(garbage)) << result.errorMessage.toStdString();

    ProjectData missingMusic = show;
    missingMusic.soundtrack[0].path = m_dir.filePath(QStringLiteral("gone.wav"));
    result = convertNow(missingMusic, options(3, QStringLiteral("gone.mpg")));
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_TRUE(result.errorMessage.contains(QStringLiteral("gone.wav")));

    ConversionOptions squareDvd = options(1, QStringLiteral("square.mpg"));
    squareDvd.aspectRatio = AspectRatio::SquarePixels;
    result = convertNow(show, squareDvd);
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    EXPECT_TRUE(result.errorMessage.startsWith(
        QStringLiteral("A DVD can carry only the aspect ratios 4:3 and 16:9")))
        << result.errorMessage.toStdString();
    // The aspect refusal comes before anything is written, so no output file exists.
    EXPECT_FALSE(QFile::exists(squareDvd.outputFileName));

    ProjectData silent = show;
    silent.soundtrack.clear();
    result = convertNow(silent, options(3, QStringLiteral("silent.mpg")));
    EXPECT_EQ(result.outcome, ConversionOutcome::Failed);
    // An empty soundtrack fails with this exact message.
    EXPECT_EQ(result.errorMessage, QStringLiteral("You must add at least 1 music or sound track."));
}

TEST_F(ConversionTest, UnreadablePictureIsNamedAndTheShowKeepsItsLength)
{
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    // The second picture points to a missing file. The conversion still completes and names it
    // among the unreadable pictures.
    show.pictures[1].path = m_dir.filePath(QStringLiteral("deleted.jpg"));
    const ConversionOptions chosen = options(6, QStringLiteral("gap.mpg"));
    const ConversionResult result = convertNow(show, chosen);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.errorMessage.toStdString();
    ASSERT_EQ(result.unreadablePictures.size(), 1);
    EXPECT_TRUE(result.unreadablePictures.front().contains(QStringLiteral("deleted.jpg")));
    // Type 6 runs at 25 fps, and the show must still last the full 6 s.
    EXPECT_NEAR(testing::probe(chosen.outputFileName).videoPackets / 25.0, 6.0, 0.04 + 1e-6);
}

// The caption is in the encoded frames where the overlay puts it, and nowhere else.
TEST_F(ConversionTest, DecodedFrameShowsTheCaption)
{
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    show.pictures.resize(1);
    QImage dark(40, 30, QImage::Format_RGB32);
    dark.fill(Qt::black);
    show.pictures[0].path = m_dir.filePath(QStringLiteral("dark.png"));
    ASSERT_TRUE(dark.save(show.pictures[0].path));
    show.pictures[0].transitionSeconds = 1;
    show.pictures[0].intervalSeconds = 2;
    show.pictures[0].captionRecord = QStringLiteral("0|0|36|16777215|0|0|0|0|0|1|HHHH|0|0|Arial||");
    // Type 4 writes 720×576 frames, which the sizes below depend on.
    const ConversionOptions chosen = options(4, QStringLiteral("caption.mpg"));
    ASSERT_EQ(convertNow(show, chosen).outcome, ConversionOutcome::Completed);
    QByteArray gray;
    // Decodes one frame at 2 s as raw 8-bit grey, one byte per pixel, to standard output.
    ASSERT_TRUE(testing::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QStringLiteral("2"),
         QStringLiteral("-i"), chosen.outputFileName, QStringLiteral("-frames:v"),
         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-")},
        &gray));
    ASSERT_EQ(gray.size(), 720 * 576);
    // Returns the brightest grey value inside the rectangle, edges included.
    const auto brightest = [&gray](QRect area) {
        int value = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                value = std::max(value, int(static_cast<unsigned char>(gray[y * 720 + x])));
        return value;
    };
    EXPECT_GT(brightest(QRect(20, 8, 160, 50)), 200); // four 48-pixel capitals from (20, 8)
    // Everything from row 80 down must stay dark.
    EXPECT_LT(brightest(QRect(0, 80, 720, 496)), 40);
    // To the right of x = 260 in the top 80 rows must also stay dark.
    EXPECT_LT(brightest(QRect(260, 0, 460, 80)), 40);
}

// A type number and an aspect number, cast to `AspectRatio` in the test.
struct ShapeCase
{
    friend void PrintTo(const ShapeCase& c, std::ostream* out)
    {
        *out << "type " << c.type << ", aspect " << c.aspect;
    }

    int type;
    int aspect;
};

class ConversionShapeTest : public ConversionTest, public ::testing::WithParamInterface<ShapeCase>
{
};

// A circle in a photo is a circle on the screen: in the decoded frame its width times the
// stream's pixel aspect equals its height. The picture is fitted to the full height, centred.
TEST_P(ConversionShapeTest, CircleStaysRoundOnTheScreen)
{
    const ShapeCase c = GetParam();
    const OutputType* type = findOutputType(c.type);
    ProjectData show = testing::makeShow(QDir(m_dir.path()));
    show.pictures.resize(1);
    // A white circle of radius 290 on dark grey (60). The threshold of 160 below separates the
    // circle from both the grey and black.
    QImage circle(600, 600, QImage::Format_RGB32);
    circle.fill(qRgb(60, 60, 60));
    {
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(300, 300), 290, 290);
    }
    show.pictures[0].path = m_dir.filePath(QStringLiteral("circle.png"));
    ASSERT_TRUE(circle.save(show.pictures[0].path));
    show.pictures[0].transitionSeconds = 0;
    show.pictures[0].intervalSeconds = 1;
    show.pictures[0].captionRecord.clear();
    // The extension comes from the type, so the HD types get the extension they require.
    ConversionOptions chosen = options(c.type, QStringLiteral("circle.") + type->fileExtension);
    chosen.aspectRatio = static_cast<AspectRatio>(c.aspect);
    const ConversionResult result = convertNow(show, chosen);
    ASSERT_EQ(result.outcome, ConversionOutcome::Completed) << result.errorMessage.toStdString();

    const testing::Probe probe = testing::probe(chosen.outputFileName);
    // ffprobe gives the pixel aspect as "a:b". Dividing the two gives the stored pixel's width
    // relative to its height.
    const QStringList sar = testing::text(probe.video, "sample_aspect_ratio").split(u':');
    ASSERT_EQ(sar.size(), 2);
    const double streamPixelAspect = sar[0].toDouble() / sar[1].toDouble();
    QByteArray gray;
    ASSERT_TRUE(
        testing::runTool(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                          chosen.outputFileName, QStringLiteral("-frames:v"), QStringLiteral("1"),
                          QStringLiteral("-f"), QStringLiteral("rawvideo"),
                          QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-")},
                         &gray));
    // One grey byte per pixel, so the size must be exactly width × height.
    ASSERT_EQ(gray.size(), type->width * type->height);
    // The circle's extent: its rows and columns with a bright pixel.
    int left = type->width;
    int right = -1;
    int top = type->height;
    int bottom = -1;
    for (int y = 0; y < type->height; ++y) {
        for (int x = 0; x < type->width; ++x) {
            if (static_cast<unsigned char>(gray[y * type->width + x]) > 160) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GT(right, left);
    const double width = right - left + 1;
    const double height = bottom - top + 1;
    // A circle is round on screen when its pixel width times the pixel aspect equals its height,
    // within 2 %.
    EXPECT_NEAR(width * streamPixelAspect / height, 1.0, 0.02)
        << width << " x " << height << " pixels of aspect " << streamPixelAspect;
    // The stream's pixel aspect must match `pixelAspect` for this type and aspect, within 0.5 %.
    EXPECT_NEAR(streamPixelAspect, pixelAspect(*type, chosen.aspectRatio),
                0.005 * streamPixelAspect);
    // Centred on black: the picture's grey border sits symmetrically.
    EXPECT_NEAR(left, type->width - 1 - right, 2);
}

// Every disc type at aspect 2, a few other aspects, and types 7 and 8.
INSTANTIATE_TEST_SUITE_P(AllTypes, ConversionShapeTest,
                         ::testing::Values(ShapeCase{1, 2}, ShapeCase{2, 2}, ShapeCase{3, 2},
                                           ShapeCase{4, 2}, ShapeCase{5, 2}, ShapeCase{6, 2},
                                           ShapeCase{1, 3}, ShapeCase{5, 3}, ShapeCase{6, 1},
                                           ShapeCase{7, 2}, ShapeCase{8, 3}),
                         [](const ::testing::TestParamInfo<ShapeCase>& param) {
                             QString name = findOutputType(param.param.type)->shortName;
                             // The aspect is added to the name so that two cases of the same type
                             // stay distinct.
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString() +
                                    "_aspect_" + std::to_string(param.param.aspect);
                         });

} // namespace
} // namespace lumetta
