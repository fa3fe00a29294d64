#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "media/audio_info.h"
#include "media/test_files.h"
#include "test_paths.h"

namespace lumetta {
namespace {

class AudioInfoTest : public ::testing::Test
{
protected:
    // Runs the ffmpeg program to make a test file; returns its path, or "" on failure.
    QString ffmpeg(const QString& name, const QStringList& arguments) const
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
                      QStringList{"-v", "error", "-y"} + arguments + QStringList{path});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            ADD_FAILURE() << "ffmpeg failed: " << process.readAllStandardError().toStdString();
            return {};
        }
        return path;
    }
    // Four seconds of silence, then six of noise: a variable-bit-rate MP3 whose first frames have
    // a far lower bit rate than the rest.
    QString variableBitRateMp3(const QString& name, bool withVbrHeader) const
    {
        return ffmpeg(name, {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=4", "-f", "lavfi",
                             "-i", "anoisesrc=r=44100:d=6:a=0.5", "-filter_complex",
                             "[0][1]concat=n=2:v=0:a=1", "-c:a", "libmp3lame", "-q:a", "2",
                             "-write_xing", withVbrHeader ? "1" : "0"});
    }

    QTemporaryDir m_folder;
};

TEST_F(AudioInfoTest, PlayTimeOfWavFiles)
{
    const QString written = test::writeSilentWav(QDir(m_folder.path()), "silence.wav", 2750);
    EXPECT_NEAR(audioPlaySeconds(written).value_or(-1), 2.75, 0.001);
    EXPECT_EQ(audioPlayWholeSeconds(written), 2); // truncated

    const QString encoded = ffmpeg("tone.wav", {"-f", "lavfi", "-i", "sine=f=440:d=3.5"});
    EXPECT_NEAR(audioPlaySeconds(encoded).value_or(-1), 3.5, 0.01);
}

// Without a VBR header FFmpeg only estimates the time from the first frames' bit rate (here
// about twice too long); the frames must be counted.
TEST_F(AudioInfoTest, VariableBitRateMp3IsExactWithAndWithoutHeader)
{
    for (const bool header : {true, false}) {
        const QString path = variableBitRateMp3(header ? "xing.mp3" : "plain.mp3", header);
        const std::optional<double> seconds = audioPlaySeconds(path);
        ASSERT_TRUE(seconds.has_value()) << header;
        EXPECT_NEAR(*seconds, 10.0, 0.1) << "VBR header: " << header;
        EXPECT_EQ(audioPlayWholeSeconds(path), 10) << header;
    }
}

// A file cut short keeps the header that promises its whole length; only what is there plays.
TEST_F(AudioInfoTest, TruncatedFilesCountWhatIsLeft)
{
    struct Case
    {
        const char* name;
        QStringList encoding;
        double keptShare; // of the 30-second file
    };
    const Case cases[] = {
        {"cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 0.2},
        {"vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "1"}, 0.3},
        {"cut.wav", {"-c:a", "pcm_s16le"}, 0.5},
    };
    for (const Case& c : cases) {
        const QString whole =
            ffmpeg(QStringLiteral("whole-") + QLatin1String(c.name),
                   QStringList{"-f", "lavfi", "-i", "anoisesrc=r=44100:d=30:a=0.3", "-ac", "2"} +
                       c.encoding);
        ASSERT_FALSE(whole.isEmpty());
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString cut = QDir(m_folder.path()).filePath(QLatin1String(c.name));
        ASSERT_TRUE(test::writeBytes(cut, bytes.left(static_cast<qsizetype>(
                                              static_cast<double>(bytes.size()) * c.keptShare))));
        EXPECT_NEAR(audioPlaySeconds(whole).value_or(-1), 30.0, 0.1) << c.name;
        EXPECT_NEAR(audioPlaySeconds(cut).value_or(-1), 30.0 * c.keptShare, 0.5) << c.name;
    }
}

TEST_F(AudioInfoTest, NoTimeForMissingOrNonAudioFiles)
{
    const QDir folder(m_folder.path());
    EXPECT_EQ(audioPlaySeconds(folder.filePath("missing.mp3")), std::nullopt);
    EXPECT_EQ(audioPlaySeconds(m_folder.path()), std::nullopt);
    const QString text = folder.filePath("notes.mp3");
    ASSERT_TRUE(test::writeBytes(text, "not music at all"));
    EXPECT_EQ(audioPlaySeconds(text), std::nullopt);
    const QString picture = test::writePicture(folder, "p.png", 8, 8);
    EXPECT_EQ(audioPlaySeconds(picture), std::nullopt);
}

// The common audio containers read; a playlist or a concatenation script, which would have the
// reader open other files, is no music file, even when what it names is.
TEST_F(AudioInfoTest, OnlyMusicContainersAreRead)
{
    const QStringList tone{"-f", "lavfi", "-i", "sine=f=440:d=2"};
    for (const char* name : {"tone.flac", "tone.ogg", "tone.m4a", "tone.mp2"}) {
        const QString path = ffmpeg(QLatin1String(name), tone);
        EXPECT_NEAR(audioPlaySeconds(path).value_or(-1), 2.0, 0.05) << name;
    }

    const QDir folder(m_folder.path());
    ASSERT_FALSE(ffmpeg("named.mp2", tone).isEmpty());
    const QString playlist = folder.filePath("list.m3u8");
    ASSERT_TRUE(test::writeBytes(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                           "named.mp2\n#EXT-X-ENDLIST\n"));
    const QString script = folder.filePath("script.wav");
    ASSERT_TRUE(test::writeBytes(script, "ffconcat version 1.0\nfile named.mp2\n"));
    for (const QString& path : {playlist, script}) {
        EXPECT_EQ(audioPlaySeconds(path), std::nullopt) << path.toStdString();
        int status = 0;
        EXPECT_FALSE(openMusicInput(path, &status)) << path.toStdString();
        EXPECT_EQ(status, AVERROR_INVALIDDATA) << path.toStdString();
    }
}

// FFmpeg allocates what a WAV file's information chunk claims before reading it, even in a chunk
// after the sound: a chunk that claims more than the file holds refuses the file (a kept fuzz
// input of 80 bytes asked for gigabytes); the same chunk with its true length is read as usual.
TEST_F(AudioInfoTest, WavChunkClaimingMoreThanTheFileHoldsIsRefused)
{
    const QDir folder(m_folder.path());
    QFile silence(test::writeSilentWav(folder, "silence.wav", 1000));
    ASSERT_TRUE(silence.open(QIODevice::ReadOnly));
    const QByteArray wav = silence.readAll();
    const auto withInformation = [&wav](quint32 listLength, quint32 textLength) {
        QByteArray chunk("LIST\0\0\0\0INFOISFT\0\0\0\0abc\0", 24);
        qToLittleEndian<quint32>(listLength, chunk.data() + 4);
        qToLittleEndian<quint32>(textLength, chunk.data() + 16);
        return wav + chunk;
    };
    const QString honest = folder.filePath("honest.wav");
    ASSERT_TRUE(test::writeBytes(honest, withInformation(16, 4)));
    EXPECT_NEAR(audioPlaySeconds(honest).value_or(-1), 1.0, 0.001);

    const QString claiming = folder.filePath("claiming.wav");
    ASSERT_TRUE(test::writeBytes(claiming, withInformation(0x70000010, 0x70000000)));
    const QString kept = QStringLiteral(
        LUMETTA_SOURCE_DIR "/fuzz/regressions/audio_info/wav-info-chunk-claims-gigabytes");
    for (const QString& path : {claiming, kept}) {
        EXPECT_EQ(audioPlaySeconds(path), std::nullopt) << path.toStdString();
        int status = 0;
        EXPECT_FALSE(openMusicInput(path, &status)) << path.toStdString();
        EXPECT_EQ(status, AVERROR_INVALIDDATA) << path.toStdString();
    }
}

// Times are a file's own numbers: the pages of a kept fuzz input (FLAC in Ogg, a tick of a
// second) jump three billion ticks, 95 years. That is no play time, and counting it in whole
// seconds overflowed an int.
TEST_F(AudioInfoTest, TimesBeyondAnyMusicAreNoPlayTime)
{
    const QString kept = QStringLiteral(LUMETTA_SOURCE_DIR "/fuzz/regressions/audio_info/"
                                        "flac-in-ogg-with-a-gap-of-three-billion-seconds");
    EXPECT_EQ(audioPlaySeconds(kept), std::nullopt);
    EXPECT_EQ(audioPlayWholeSeconds(kept), std::nullopt);
}

} // namespace
} // namespace lumetta
