/*
 * Runs the encoder job end to end and checks the files it writes. Each test fills
 * ConversionOptions, hands frames over through a video-source callback (mostly a SyntheticShow
 * driven by convertShow) and names music files, then calls runEncoderJob, which returns only when
 * the job has ended. The written stream is then checked by encoder_testing::probe and by outside
 * tools (dvdauthor, lsdvd, vcdimager, ffmpeg) for codec, size, rate, aspect, duration and
 * disc-authoring acceptance. The failure tests require that the message names its cause and that
 * no output file is left behind.
 */
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/encoder_test_support.h"
#include "convert/output_types.h"
#include "convert/run_encoder_job.h"

namespace lumetta {
namespace {

using encoder_testing::ProbeResult;
using encoder_testing::SyntheticShow;
using encoder_testing::ToolRun;

// Keeps the job's result together with the show whose counters the video callback advanced, so
// tests can compare the probed length with run.show.expectedSeconds().
struct ShowRun
{
    // Holds an Error until the result of runEncoderJob is assigned to it.
    Result<EncoderJobOutcome> outcome = Error{};
    SyntheticShow show;
};

// Converts a synthetic show the way the conversion does: frames from the callback, the
// soundtrack from the list, and the job aborted once the last held frame is handed over when
// the music is to stop with the pictures.
ShowRun convertShow(const ConversionOptions& options, const QStringList& soundtrack,
                    SyntheticShow show, encoder::VideoFunctionCallback videoFunction = {})
{
    // The pointer is dereferenced unchecked, so options.outputType must name a type that
    // findOutputType knows.
    const OutputType* type = findOutputType(options.outputType);
    // The frame size and rate come from the output type and override the caller's values, so
    // callers set only counts and timing.
    show.width = type->width;
    show.height = type->height;
    show.framesPerSecond = type->framesPerSecond;
    ShowRun run;
    encoder::JobControl control;
    EncoderJobCallbacks callbacks;
    // Each picture gives its moving frames plus one held frame; for the output test, 3 × (24 + 1)
    // = 75 frames are handed over.
    const int totalFrames = show.pictures * (show.movingFrames + 1);
    // Advances run.show and not the parameter show; this is why show is copied into run before the
    // job starts.
    callbacks.videoSource = [&run](encoder::VideoSource& source) {
        run.show.next(source);
    };
    callbacks.videoFunction = std::move(videoFunction);
    // Aborts only while encoding and only when the music is to stop with the pictures: once the
    // last of totalFrames is handed over, abort() ends the job and the longer music is cut at the
    // video's end.
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        if (status == encoder::ProgressStatus::Encoding && options.stopMusicAtEnd &&
            run.show.handedOver == totalFrames)
            control.abort();
    };
    // Must precede runEncoderJob, because both callbacks read run.show while the job runs.
    run.show = show;
    run.outcome = runEncoderJob(options, soundtrack, callbacks, control);
    return run;
}

// Parameterised by output type number; SetUp writes two WAV files of different rates, widths and
// channel counts, so each conversion must join and convert them.
class EncoderOutputTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_wav16 = m_folder.filePath(QStringLiteral("tone16.wav"));
        m_wav8 = m_folder.filePath(QStringLiteral("tone8.wav"));
        ASSERT_TRUE(encoder_testing::writeWav(m_wav16, 44100, 2, 16, 6.0));
        ASSERT_TRUE(encoder_testing::writeWav(m_wav8, 22050, 1, 8, 1.0));
    }

    QTemporaryDir m_folder;
    QString m_wav16;
    QString m_wav8;
};

// Checks the stream's codec, size, rate, aspect, audio format and lengths, then builds a disc from
// it with the authoring tool of its type.
TEST_P(EncoderOutputTest, ConvertsToAStreamTheDiscToolsAccept)
{
    const OutputType& type = *findOutputType(GetParam());
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = m_folder.filePath(QStringLiteral("show.mpg"));
    // About seven seconds: long enough for the timestamp and buffer faults that the disc tools
    // report several times a second.
    SyntheticShow show;
    // Three pictures of 24 moving frames, each held 1.5 s.
    show.movingFrames = 24;
    show.holdSeconds = 1.5;
    show.pictures = 3;
    const ShowRun run = convertShow(options, {m_wav16, m_wav8}, show);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    // Aborted, not Completed: convertShow's progress callback stopped the job after the last frame
    // so that the music was cut.
    EXPECT_EQ(run.outcome->endReason, encoder::EndReason::Aborted);

    // When this variable names a folder, the stream is copied there under the type's short name
    // for inspection by hand; the copy's success is not checked.
    const QString keep = qEnvironmentVariable("LUMETTA_TEST_KEEP_OUTPUT");
    if (!keep.isEmpty())
        QFile::copy(options.outputFileName,
                    QDir(keep).filePath(type.shortName + QStringLiteral(".mpg")));

    const ProbeResult probed = encoder_testing::probe(options.outputFileName);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.video.value(QStringLiteral("codec_name")).toString(),
              type.mpeg2 ? QStringLiteral("mpeg2video") : QStringLiteral("mpeg1video"));
    EXPECT_EQ(probed.video.value(QStringLiteral("width")).toInt(), type.width);
    EXPECT_EQ(probed.video.value(QStringLiteral("height")).toInt(), type.height);
    // A framesPerSecond of 29 stands for the 30000/1001 rate; every other type is expected at
    // exactly 25/1.
    EXPECT_EQ(probed.video.value(QStringLiteral("r_frame_rate")).toString(),
              type.framesPerSecond == 29 ? QStringLiteral("30000/1001") : QStringLiteral("25/1"));
    // The probe gives the ratio as "w:h"; its quotient must be within 0.03 of 4:3.
    const QStringList aspect = probed.video.value(QStringLiteral("display_aspect_ratio"))
                                   .toString()
                                   .split(QLatin1Char(':'));
    ASSERT_EQ(aspect.size(), 2);
    EXPECT_NEAR(aspect[0].toDouble() / aspect[1].toDouble(), 4.0 / 3.0, 0.03);
    // NTSC DVD players need not play MPEG audio; AC-3 they must.
    const bool ac3 = type.number == OutputTypeNumber::NtscDvd;
    EXPECT_EQ(probed.audio.value(QStringLiteral("codec_name")).toString(),
              ac3 ? QStringLiteral("ac3") : QStringLiteral("mp2"));
    EXPECT_EQ(probed.audio.value(QStringLiteral("sample_rate")).toString().toInt(),
              type.audioSampleRateHz);
    EXPECT_EQ(probed.audio.value(QStringLiteral("channels")).toInt(), 2);

    // The video may differ from the show's expected length by at most one output frame.
    const double frame = 1.0 / type.outputFrameRate;
    EXPECT_NEAR(probed.videoSeconds, run.show.expectedSeconds(), frame);
    // The music (8 s) outlasts the pictures: it is cut where the video ends.
    EXPECT_NEAR(probed.audioSeconds, probed.videoSeconds,
                (ac3 ? 1536.0 : 1152.0) / type.audioSampleRateHz);

    // Receives the authored disc and is removed when the test ends.
    QTemporaryDir disc;
    // The muxer name chooses the check: "dvd" streams go to dvdauthor, the others to vcdimager as
    // a VCD 2.0 or SVCD image.
    if (type.codec.muxerName == QLatin1String("dvd")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // dvdauthor takes its video standard from VIDEO_FORMAT, which is derived here from the
        // frame rate.
        environment.insert(QStringLiteral("VIDEO_FORMAT"), type.framesPerSecond == 29
                                                               ? QStringLiteral("NTSC")
                                                               : QStringLiteral("PAL"));
        const QString out = disc.filePath(QStringLiteral("dvd"));
        // The first run adds the stream as a title and the second run (-T) writes the table of
        // contents; each must exit with 0 and print no warnings.
        const ToolRun title = encoder_testing::runTool(
            QStringLiteral("dvdauthor"),
            {QStringLiteral("-o"), out, QStringLiteral("-t"), options.outputFileName}, {},
            environment);
        EXPECT_EQ(title.exitCode, 0) << title.output.toStdString();
        // A warning or error fails the test even when the exit code is 0.
        EXPECT_FALSE(title.output.contains(QLatin1String("WARN"))) << title.output.toStdString();
        EXPECT_FALSE(title.output.contains(QLatin1String("ERR"))) << title.output.toStdString();
        const ToolRun toc = encoder_testing::runTool(
            QStringLiteral("dvdauthor"), {QStringLiteral("-o"), out, QStringLiteral("-T")}, {},
            environment);
        EXPECT_EQ(toc.exitCode, 0) << toc.output.toStdString();
        EXPECT_FALSE(toc.output.contains(QLatin1String("WARN"))) << toc.output.toStdString();
        // The title's audio as a player's disc reader sees it.
        const ToolRun listing =
            encoder_testing::runTool(QStringLiteral("lsdvd"), {QStringLiteral("-a"), out});
        EXPECT_TRUE(listing.output.contains(ac3 ? QLatin1String("Format: ac3")
                                                : QLatin1String("Format: mpeg1")))
            << listing.output.toStdString();
    } else {
        // The cue and bin files are given relative names, and disc.path() is passed with them, so
        // they land in the temporary disc folder.
        const ToolRun image = encoder_testing::runTool(
            QStringLiteral("vcdimager"),
            {QStringLiteral("-t"),
             type.codec.muxerName == QLatin1String("vcd") ? QStringLiteral("vcd2")
                                                          : QStringLiteral("svcd"),
             QStringLiteral("-c"), QStringLiteral("show.cue"), QStringLiteral("-b"),
             QStringLiteral("show.bin"), options.outputFileName},
            disc.path());
        EXPECT_EQ(image.exitCode, 0) << image.output.toStdString();
        // Case-insensitive: any of these words anywhere in vcdimager's output fails the test.
        for (const char* bad : {"warning", "underflow", "error"}) {
            EXPECT_FALSE(image.output.contains(QLatin1String(bad), Qt::CaseInsensitive))
                << image.output.toStdString();
        }
    }
}

// Range(1, 7) excludes its end, giving types 1 to 6.
INSTANTIATE_TEST_SUITE_P(AllTypes, EncoderOutputTest, ::testing::Range(1, 7));

// Gives each test a fresh temporary folder; path() names a file inside it.
class EncoderJobTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString path(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    QTemporaryDir m_folder;
};

// With stopMusicAtEnd false, the progress callback never aborts: the single picture is held until
// the 2 s of music end, and the job completes on its own.
TEST_F(EncoderJobTest, LastPictureStaysUntilTheMusicEnds)
{
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 48000, 2, 16, 2.0));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::NtscVcd;
    options.outputFileName = path("show.mpg");
    options.stopMusicAtEnd = false;
    SyntheticShow show;
    show.movingFrames = 5;
    show.holdSeconds = 0.5;
    show.pictures = 1;
    const ShowRun run = convertShow(options, {path("music.wav")}, show);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    EXPECT_EQ(run.outcome->endReason, encoder::EndReason::Completed);
    const ProbeResult probed = encoder_testing::probe(options.outputFileName);
    // One NTSC frame of slack, 1.001 / 30 ≈ 33 ms.
    EXPECT_NEAR(probed.videoSeconds, 2.0, 1.001 / 30);
    // One layer II frame at 44100 Hz, 1152 / 44100 ≈ 26 ms.
    EXPECT_NEAR(probed.audioSeconds, probed.videoSeconds, 1152.0 / 44100);
}

// The music totals 1.0 s (0.6 + 0.4), less than the two held pictures, so the video sets the
// length and the audio must be filled out to match it.
TEST_F(EncoderJobTest, MusicShorterThanThePicturesIsPaddedWithSilence)
{
    // Two music files of other formats: an MP3 at 32 kHz mono and an 8-bit WAV at 11025 Hz.
    ASSERT_TRUE(encoder_testing::makeMp3(path("a.mp3"), 0.6, 32000, 1));
    ASSERT_TRUE(encoder_testing::writeWav(path("b.wav"), 11025, 1, 8, 0.4));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::PalVcd;
    options.outputFileName = path("show.mpeg");
    options.stopMusicAtEnd = false;
    SyntheticShow show;
    show.movingFrames = 10;
    show.holdSeconds = 1.0;
    show.pictures = 2;
    const ShowRun run = convertShow(options, {path("a.mp3"), path("b.wav")}, show);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    EXPECT_EQ(run.outcome->endReason, encoder::EndReason::Completed);
    const ProbeResult probed = encoder_testing::probe(options.outputFileName);
    // One PAL frame, 40 ms, of slack.
    EXPECT_NEAR(probed.videoSeconds, run.show.expectedSeconds(), 1.0 / 25);
    EXPECT_NEAR(probed.audioSeconds, probed.videoSeconds, 1152.0 / 44100);
    // Both inputs, at 32000 Hz and 11025 Hz, must come out at the single rate of 44100 Hz.
    EXPECT_EQ(probed.audio.value(QStringLiteral("sample_rate")).toString(),
              QStringLiteral("44100"));
}

// The folder name contains a dot, so the stream names must be derived by replacing the extension
// of the file name only.
TEST_F(EncoderJobTest, SeparateStreamsGiveVideoAndAudioFilesBesideTheName)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("shows 2005.1")));
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 1.0));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::PalDvd;
    options.separateStreams = true;
    options.outputFileName = path("shows 2005.1/trip.mpg");
    SyntheticShow show;
    show.movingFrames = 6;
    show.holdSeconds = 0.5;
    show.pictures = 1;
    const ShowRun run = convertShow(options, {path("music.wav")}, show);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    EXPECT_EQ(run.outcome->videoFile, path("shows 2005.1/trip.m2v"));
    EXPECT_EQ(run.outcome->audioFile, path("shows 2005.1/trip.mp2"));
    // With separate streams, no multiplexed file is written at the given name.
    EXPECT_FALSE(QFileInfo::exists(options.outputFileName));

    const ProbeResult video = encoder_testing::probe(run.outcome->videoFile);
    EXPECT_EQ(video.video.value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("mpeg2video"));
    EXPECT_TRUE(video.audio.isEmpty());
    EXPECT_EQ(video.video.value(QStringLiteral("width")).toInt(), 720);
    EXPECT_EQ(video.video.value(QStringLiteral("height")).toInt(), 576);
    const ProbeResult audio = encoder_testing::probe(run.outcome->audioFile);
    EXPECT_EQ(audio.audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mp2"));
    EXPECT_EQ(audio.audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
    EXPECT_EQ(audio.audio.value(QStringLiteral("channels")).toInt(), 2);
    EXPECT_TRUE(audio.video.isEmpty());
    // One layer II frame at 48 kHz plus one PAL frame of slack.
    EXPECT_NEAR(audio.audioSeconds, run.show.expectedSeconds(), 1152.0 / 48000 + 1.0 / 25);
}

// outputType is cast to OutputTypeNumber, code to AspectRatio, and displayAspect is the
// width-to-height ratio the probe must report.
struct AspectCase
{
    int outputType;
    int code;
    double displayAspect;
};

// Combines the folder fixture with a parameter of type AspectCase.
class EncoderAspectTest : public EncoderJobTest, public ::testing::WithParamInterface<AspectCase>
{
};

TEST_P(EncoderAspectTest, StreamSaysTheChosenAspect)
{
    const AspectCase aspectCase = GetParam();
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 0.5));
    ConversionOptions options;
    options.outputType = static_cast<OutputTypeNumber>(aspectCase.outputType);
    options.aspectRatio = static_cast<AspectRatio>(aspectCase.code);
    options.outputFileName = path("show.mpg");
    SyntheticShow show;
    show.movingFrames = 2;
    show.holdSeconds = 0.2;
    show.pictures = 1;
    const ShowRun run = convertShow(options, {path("music.wav")}, show);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    const ProbeResult probed = encoder_testing::probe(options.outputFileName);
    const QStringList ratio = probed.video.value(QStringLiteral("display_aspect_ratio"))
                                  .toString()
                                  .split(QLatin1Char(':'));
    ASSERT_EQ(ratio.size(), 2);
    // MPEG-1 streams carry a pixel aspect from a fixed list; the nearest entry is within 3 %.
    EXPECT_NEAR(ratio[0].toDouble() / ratio[1].toDouble(), aspectCase.displayAspect,
                aspectCase.displayAspect * 0.03);
    // The pixel aspect the pictures are fitted with is the one a player reads from the stream.
    const QStringList pixel = probed.video.value(QStringLiteral("sample_aspect_ratio"))
                                  .toString()
                                  .split(QLatin1Char(':'));
    ASSERT_EQ(pixel.size(), 2);
    // The pixel aspect the encoder fits pictures with must match the stream's sample_aspect_ratio
    // within 0.5 %.
    const double expected = pixelAspect(*findOutputType(options.outputType), options.aspectRatio);
    EXPECT_NEAR(pixel[0].toDouble() / pixel[1].toDouble(), expected, expected * 0.005);
}

// The code 1 cases expect a plain width over height (720 / 480 = 1.5, 352 / 240 ≈ 1.47); code 0
// and code 2 expect 4:3, code 3 expects 16:9 and code 4 expects 2.21.
INSTANTIATE_TEST_SUITE_P(Codes, EncoderAspectTest,
                         ::testing::Values(AspectCase{1, 1, 720.0 / 480}, AspectCase{1, 0, 4.0 / 3},
                                           AspectCase{1, 3, 16.0 / 9}, AspectCase{4, 4, 2.21},
                                           AspectCase{5, 3, 16.0 / 9}, AspectCase{6, 3, 16.0 / 9},
                                           AspectCase{3, 1, 352.0 / 240}, AspectCase{3, 2, 4.0 / 3},
                                           AspectCase{6, 2, 4.0 / 3}, AspectCase{3, 3, 16.0 / 9}));

// The video function paints every handed-over frame blue with a white box, and a decoded frame
// must show both.
TEST_F(EncoderJobTest, VideoFunctionDrawsOnTheEncodedFrame)
{
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 0.5));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::NtscDvd;
    options.outputFileName = path("show.mpg");
    int calls = 0;
    SyntheticShow show;
    show.movingFrames = 3;
    show.holdSeconds = 1.0;
    show.pictures = 1;
    // Fills the whole frame blue, then a white box from (20, 8) that is 200 × 64 pixels.
    const ShowRun run = convertShow(options, {path("music.wav")}, show, [&calls](QImage& frame) {
        ++calls;
        QPainter painter(&frame);
        painter.fillRect(0, 0, frame.width(), frame.height(), QColor(20, 40, 160));
        painter.fillRect(20, 8, 200, 64, QColor(250, 250, 250));
    });
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    // Once per frame handed over, not per output frame of the held one.
    EXPECT_EQ(calls, 4);

    const QString still = path("still.png");
    // Seeking to 0.6 s passes the three moving frames (about 0.1 s at 29.97 fps) and lands inside
    // the 1 s hold.
    const ToolRun decode = encoder_testing::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
         QStringLiteral("0.6"), QStringLiteral("-i"), options.outputFileName,
         QStringLiteral("-frames:v"), QStringLiteral("1"), still});
    ASSERT_EQ(decode.exitCode, 0) << decode.output.toStdString();
    const QImage image(still);
    ASSERT_EQ(image.size(), QSize(720, 480));
    // Each channel must be within 13 of the painted value, allowing for lossy coding and colour
    // conversion.
    auto near = [](QColor actual, QColor expected) {
        return std::abs(actual.red() - expected.red()) < 14 &&
               std::abs(actual.green() - expected.green()) < 14 &&
               std::abs(actual.blue() - expected.blue()) < 14;
    };
    // (120, 40) lies inside the white box, which spans x 20 to 219 and y 8 to 71; (400, 300) lies
    // outside it, in the blue.
    EXPECT_TRUE(near(image.pixelColor(120, 40), QColor(250, 250, 250)))
        << image.pixelColor(120, 40).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(400, 300), QColor(20, 40, 160)))
        << image.pixelColor(400, 300).name().toStdString();
}

TEST_F(EncoderJobTest, FramesOfAnotherSizeOrFormatAreScaledToTheOutput)
{
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 0.5));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::NtscVcd;
    options.outputFileName = path("show.mpg");
    encoder::JobControl control;
    EncoderJobCallbacks callbacks;
    int handedOver = 0;
    callbacks.videoSource = [&handedOver](encoder::VideoSource& source) {
        // Calls 0 to 9 hand over frames and the eleventh call finishes, so ten 640 × 480 frames
        // are given.
        if (handedOver++ == 10) {
            source.finished();
            return;
        }
        QImage frame(640, 480, QImage::Format_RGB888);
        frame.fill(QColor(200, 30, 30));
        source.setFrame(frame);
    };
    const Result<EncoderJobOutcome> outcome =
        runEncoderJob(options, {path("music.wav")}, callbacks, control);
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();
    const QString still = path("still.png");
    const ToolRun decode = encoder_testing::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
         options.outputFileName, QStringLiteral("-frames:v"), QStringLiteral("1"), still});
    ASSERT_EQ(decode.exitCode, 0) << decode.output.toStdString();
    const QImage image(still);
    // The 640 × 480 RGB888 frames must be scaled to the 352 × 240 NTSC VCD size.
    ASSERT_EQ(image.size(), QSize(352, 240));
    // The centre of the scaled frame, at half of 352 × 240.
    const QColor centre = image.pixelColor(176, 120);
    EXPECT_NEAR(centre.red(), 200, 14);
    EXPECT_NEAR(centre.green(), 30, 14);
    EXPECT_NEAR(centre.blue(), 30, 14);
}

TEST_F(EncoderJobTest, AbortFromAnotherThreadEndsALongHoldAtOnce)
{
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 0.5));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::NtscVcd;
    options.outputFileName = path("show.mpg");
    encoder::JobControl control;
    EncoderJobCallbacks callbacks;
    int handedOver = 0;
    // One frame, then one held for an hour; the source never finishes by itself.
    callbacks.videoSource = [&handedOver](encoder::VideoSource& source) {
        QImage frame(352, 240, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        source.setFrame(frame);
        if (handedOver++ == 1)
            source.setFrameRate(1.0 / 3600);
    };
    std::thread canceller;
    // When encoding reaches frame 2, a thread waits 200 ms and then aborts Immediately, while the
    // job is inside the hour-long hold.
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t frame, std::int64_t) {
        if (status == encoder::ProgressStatus::Encoding && frame == 2) {
            canceller = std::thread([&control] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                control.abort(encoder::AbortMode::Immediately);
            });
        }
    };
    const Result<EncoderJobOutcome> outcome =
        runEncoderJob(options, {path("music.wav")}, callbacks, control);
    // Joined before the outcome is examined; the thread refers to control, which lives on this
    // test's stack.
    canceller.join();
    ASSERT_TRUE(outcome.ok()) << outcome.errorMessage().toStdString();
    EXPECT_EQ(outcome->endReason, encoder::EndReason::Aborted);
    // What was written is a complete stream: the hold was cut, not the file.
    const ProbeResult probed = encoder_testing::probe(options.outputFileName);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_GT(probed.videoSeconds, 0.0);
    // Below 3600 s shows that the hold was cut short, and the audio must still match the video
    // within one audio frame plus one NTSC frame.
    EXPECT_LT(probed.videoSeconds, 3600.0);
    EXPECT_NEAR(probed.audioSeconds, probed.videoSeconds, 1152.0 / 44100 + 1.0 / 29.97);
}

TEST_F(EncoderJobTest, FailuresNameTheirCause)
{
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 0.5));
    QFile notMusic(path("notes.mp3"));
    ASSERT_TRUE(notMusic.open(QIODevice::WriteOnly));
    notMusic.write("these are not sounds");
    notMusic.close();
    QFile plainFile(path("plain"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    // The bitrates default to 6000 and 8000, so only the first two cases change them.
    struct FailureCase
    {
        QString output;
        QStringList soundtrack;
        QString named; // the message must name this file or value
        int dvdBitrate = 6000;
        int dvdMaxBitrate = 8000;
    };
    // The five cases are: a maximum rate of 9900, a maximum of 2000 below the rate of 3000, an
    // output inside a plain file, an MP3 that is not sound, and a missing WAV file.
    const FailureCase cases[] = {
        // The set-up is checked before anything is written; the message names both values.
        {path("c.mpg"), {path("music.wav")}, QStringLiteral("9900 kbit/s"), 6000, 9900},
        {path("d.mpg"),
         {path("music.wav")},
         QStringLiteral("2000 kbit/s is below the rate 3000"),
         3000,
         2000},
        {path("plain/show.mpg"), {path("music.wav")}, path("plain/show.mpg")},
        {path("a.mpg"), {path("music.wav"), path("notes.mp3")}, path("notes.mp3")},
        {path("b.mpg"), {path("missing.wav")}, path("missing.wav")},
    };
    for (const FailureCase& failure : cases) {
        ConversionOptions options;
        options.outputType = OutputTypeNumber::NtscDvd;
        options.outputFileName = failure.output;
        options.dvdBitrate = failure.dvdBitrate;
        options.dvdMaxBitrate = failure.dvdMaxBitrate;
        encoder::JobControl control;
        EncoderJobCallbacks callbacks;
        SyntheticShow show;
        callbacks.videoSource = [&show](encoder::VideoSource& source) {
            show.next(source);
        };
        const Result<EncoderJobOutcome> outcome =
            runEncoderJob(options, failure.soundtrack, callbacks, control);
        // An ASSERT inside the loop ends the whole test at the first case that succeeds.
        ASSERT_FALSE(outcome.ok()) << failure.output.toStdString();
        EXPECT_TRUE(outcome.errorMessage().contains(failure.named))
            << outcome.errorMessage().toStdString();
        // No output file may exist after a failure, whether or not anything had been written.
        EXPECT_FALSE(QFileInfo::exists(failure.output)) << failure.output.toStdString();
    }
}

TEST_F(EncoderJobTest, MusicLostAfterItsCheckIsNamedAsTheMusicNotTheOutput)
{
    // The music passes the check before anything is written and is gone when the audio feed
    // opens it: the failure names the music file, not the output it was meant for.
    ASSERT_TRUE(encoder_testing::writeWav(path("gone.wav"), 44100, 2, 16, 0.5));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::PalVcd;
    options.outputFileName = path("show.mpg");
    encoder::JobControl control;
    EncoderJobCallbacks callbacks;
    SyntheticShow show;
    callbacks.videoSource = [&show](encoder::VideoSource& source) {
        show.next(source);
    };
    // The Started report comes after the music check and before the audio feed opens the file, so
    // removing the file here makes the open fail.
    callbacks.progress = [this](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        if (status == encoder::ProgressStatus::Started)
            QFile::remove(path("gone.wav"));
    };
    const Result<EncoderJobOutcome> outcome =
        runEncoderJob(options, {path("gone.wav")}, callbacks, control);
    ASSERT_FALSE(outcome.ok());
    // The error code must be InputUnreadable, and the message must begin with the music file's
    // name.
    EXPECT_EQ(outcome.error().code, ErrorCode::InputUnreadable);
    EXPECT_TRUE(outcome.errorMessage().startsWith(
        QStringLiteral("cannot read music file %1").arg(path("gone.wav"))))
        << outcome.errorMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("show.mpg")));
}

TEST_F(EncoderJobTest, WriteFailureIsNotReportedAsSuccess)
{
    // A device at the output's name is neither written to nor replaced: the conversion fails
    // naming it, and the device stays.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(encoder_testing::writeWav(path("music.wav"), 44100, 2, 16, 0.5));
    ConversionOptions options;
    options.outputType = OutputTypeNumber::NtscDvd;
    // Writing to /dev/full fails for lack of space; the test is skipped on systems without that
    // device.
    options.outputFileName = QStringLiteral("/dev/full");
    SyntheticShow show;
    show.pictures = 1;
    const ShowRun run = convertShow(options, {path("music.wav")}, show);
    ASSERT_FALSE(run.outcome.ok());
    EXPECT_TRUE(run.outcome.errorMessage().contains(QLatin1String("/dev/full")))
        << run.outcome.errorMessage().toStdString();
    // The device must still exist afterwards, so the failed job must not have removed or replaced
    // the output's name.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));
}

TEST(ReplaceExtensionTest, TakesTheExtensionOfTheFileNameOnly)
{
    // Dots in folder names are ignored, backslashes count as separators, an uppercase extension is
    // replaced, a name with no extension gets one appended, and only the last dot of the file name
    // counts.
    const std::pair<const char*, const char*> cases[] = {
        {"D:/shows 2005.1/trip.mpg", "D:/shows 2005.1/trip.m2v"},
        {"D:\\shows 2005.1\\trip.MPEG", "D:\\shows 2005.1\\trip.m2v"},
        {"/home/a.b/show", "/home/a.b/show.m2v"},
        {"show.final.mpg", "show.final.m2v"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(replaceExtension(QString::fromLatin1(name), QStringLiteral(".m2v")),
                  QString::fromLatin1(expected));
    }
}

} // namespace
} // namespace lumetta
