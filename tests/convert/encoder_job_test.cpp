#include "convert/output_types.h"
#include "convert/run_encoder_job.h"
#include "convert/encoder_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumetta {
namespace {

using testing::ProbeResult;
using testing::SyntheticShow;
using testing::ToolRun;

struct ShowRun
{
    Result<EncoderJobOutcome> outcome = Error{};
    SyntheticShow show;
};

// Converts a synthetic show the way the conversion does: frames from the callback, the
// soundtrack from the list, and the job aborted once the last held frame is handed over when
// the music is to stop with the pictures.
ShowRun convertShow(const ConversionOptions& options, const QStringList& soundtrack,
                    SyntheticShow show, encoder::VideoFunctionCallback videoFunction = {})
{
    const OutputType* type = findOutputType(options.outputType);
    show.width = type->width;
    show.height = type->height;
    show.framesPerSecond = type->framesPerSecond;
    ShowRun run;
    EncoderJobControl control;
    EncoderJobCallbacks callbacks;
    const int totalFrames = show.pictures * (show.movingFrames + 1);
    callbacks.videoSource = [&run](encoder::VideoSource& source) { run.show.next(source); };
    callbacks.videoFunction = std::move(videoFunction);
    callbacks.progress = [&](encoder::ProgressStatus status, std::int64_t, std::int64_t) {
        if (status == encoder::ProgressStatus::Encoding && options.stopMusicAtEnd &&
            run.show.handedOver == totalFrames)
            control.abort();
    };
    run.show = show;
    run.outcome = runEncoderJob(options, soundtrack, callbacks, control);
    return run;
}

class EncoderOutputTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_wav16 = m_folder.filePath(QStringLiteral("tone16.wav"));
        m_wav8 = m_folder.filePath(QStringLiteral("tone8.wav"));
        ASSERT_TRUE(testing::writeWav(m_wav16, 44100, 2, 16, 1.5));
        ASSERT_TRUE(testing::writeWav(m_wav8, 22050, 1, 8, 1.0));
    }

    QTemporaryDir m_folder;
    QString m_wav16;
    QString m_wav8;
};

TEST_P(EncoderOutputTest, ConvertsToAStreamTheDiscToolsAccept)
{
    const OutputType& type = *findOutputType(GetParam());
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = m_folder.filePath(QStringLiteral("show.mpg"));
    SyntheticShow show;
    show.movingFrames = 12;
    show.holdSeconds = 1.0;
    show.pictures = 2;
    const ShowRun run = convertShow(options, {m_wav16, m_wav8}, show);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.errorMessage().toStdString();
    EXPECT_EQ(run.outcome->endReason, encoder::EndReason::Aborted);

    const QString keep = qEnvironmentVariable("LUMETTA_TEST_KEEP_OUTPUT");
    if (!keep.isEmpty())
        QFile::copy(options.outputFileName, QDir(keep).filePath(type.shortName + QStringLiteral(".mpg")));

    const ProbeResult probed = testing::probe(options.outputFileName);
    ASSERT_TRUE(probed.error.isEmpty()) << probed.error.toStdString();
    EXPECT_EQ(probed.video.value(QStringLiteral("codec_name")).toString(),
              type.mpeg2 ? QStringLiteral("mpeg2video") : QStringLiteral("mpeg1video"));
    EXPECT_EQ(probed.video.value(QStringLiteral("width")).toInt(), type.width);
    EXPECT_EQ(probed.video.value(QStringLiteral("height")).toInt(), type.height);
    EXPECT_EQ(probed.video.value(QStringLiteral("r_frame_rate")).toString(),
              type.framesPerSecond == 29 ? QStringLiteral("30000/1001") : QStringLiteral("25/1"));
    const QStringList aspect =
        probed.video.value(QStringLiteral("display_aspect_ratio")).toString().split(QLatin1Char(':'));
    ASSERT_EQ(aspect.size(), 2);
    EXPECT_NEAR(aspect[0].toDouble() / aspect[1].toDouble(), 4.0 / 3.0, 0.03);
    EXPECT_EQ(probed.audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mp2"));
    EXPECT_EQ(probed.audio.value(QStringLiteral("sample_rate")).toString().toInt(),
              type.audioSampleRateHz);
    EXPECT_EQ(probed.audio.value(QStringLiteral("channels")).toInt(), 2);

    const double frame = 1.0 / type.outputFrameRate;
    EXPECT_NEAR(probed.videoSeconds, run.show.expectedSeconds(), frame);
    // The music (2.5 s) outlasts the pictures: it is cut where the video ends.
    EXPECT_NEAR(probed.audioSeconds, probed.videoSeconds, 1152.0 / type.audioSampleRateHz);

    QTemporaryDir disc;
    if (type.codec.muxerName == QLatin1String("dvd")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VIDEO_FORMAT"),
                           type.framesPerSecond == 29 ? QStringLiteral("NTSC") : QStringLiteral("PAL"));
        const QString out = disc.filePath(QStringLiteral("dvd"));
        const ToolRun title = testing::runTool(
            QStringLiteral("dvdauthor"),
            {QStringLiteral("-o"), out, QStringLiteral("-t"), options.outputFileName}, {},
            environment);
        EXPECT_EQ(title.exitCode, 0) << title.output.toStdString();
        EXPECT_FALSE(title.output.contains(QLatin1String("WARN"))) << title.output.toStdString();
        EXPECT_FALSE(title.output.contains(QLatin1String("ERR"))) << title.output.toStdString();
        const ToolRun toc = testing::runTool(
            QStringLiteral("dvdauthor"), {QStringLiteral("-o"), out, QStringLiteral("-T")}, {},
            environment);
        EXPECT_EQ(toc.exitCode, 0) << toc.output.toStdString();
        EXPECT_FALSE(toc.output.contains(QLatin1String("WARN"))) << toc.output.toStdString();
    } else {
        const ToolRun image = testing::runTool(
            QStringLiteral("vcdimager"),
            {QStringLiteral("-t"),
             type.codec.muxerName == QLatin1String("vcd") ? QStringLiteral("vcd2")
                                                          : QStringLiteral("svcd"),
             QStringLiteral("-c"), QStringLiteral("show.cue"), QStringLiteral("-b"),
             QStringLiteral("show.bin"), options.outputFileName},
            disc.path());
        EXPECT_EQ(image.exitCode, 0) << image.output.toStdString();
        for (const char* bad : {"warning", "underflow", "error"}) {
            EXPECT_FALSE(image.output.contains(QLatin1String(bad), Qt::CaseInsensitive))
                << image.output.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, EncoderOutputTest, ::testing::Range(1, 7));

} // namespace
} // namespace lumetta
