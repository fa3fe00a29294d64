// Odd and broken pictures, music and project files, made by scripts/make-bad-inputs.sh, through
// `lumetta-cli info` and `lumetta-cli convert`. Each either works (the valid pictures show
// upright with their colours) or ends with a message that names the file and the problem; none
// crashes or hangs (every run has a guard that fails the test instead of waiting forever).

#include <algorithm>
#include <string_view>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/conversion_show.h"
#include "test_paths.h"

namespace lumetta {
namespace {

// The result of one run of the command line program, as `run` fills it in. `finished` is false
// only when the guard expired. `exitCode` stays -1 then, and also after a crash, so a check
// against 0 or 1 fails. `out` and `err` hold standard output and standard error, decoded as UTF-8.
struct CliRun
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;

    // Puts a newline between the two streams, so the last line of `out` and the first line of
    // `err` never merge into one line for `hasLineWith`.
    QString all() const { return out + u'\n' + err; }
    // Whether one line of the output holds all the words.
    bool hasLineWith(const QStringList& words) const
    {
        // Splits on '\n' only. All the words must appear on one line. For example, {path,
        // "damaged"} is true for "x.png: damaged" but false when the path and the word are on two
        // different lines. With an empty word list, any line matches.
        const QStringList lines = all().split(u'\n');
        return std::any_of(lines.begin(), lines.end(), [&words](const QString& line) {
            return std::all_of(words.begin(), words.end(),
                               [&line](const QString& word) { return line.contains(word); });
        });
    }
};

// The outcomes the tables below can expect. The music table uses only Works and Refused.
enum class Outcome
{
    Works,   // read without a word about the file
    Damaged, // read in part, named as damaged
    Refused, // not read, with a message naming the file and the problem
};

struct PictureCase
{
    const char* file;
    Outcome outcome;
    // Works: the colours of the upright picture's quarters (top left, top right, bottom left,
    // bottom right: Red, Green, Blue, White, blacK). Refused: words of the message.
    const char* expected;
};

// Every picture goes into one show in this order, and a picture's place in that show picks its
// frames in the movie. The "odd name" entry is found again later by its prefix, so it must stay in
// the table. A Works string is compared letter by letter with the four decoded quarters: "KGBW"
// means the top left quarter comes out black. Damaged entries carry no expectation because their
// quarters are not checked.
const PictureCase pictureCases[] = {
    {"empty.jpg", Outcome::Refused, "empty file"},
    {"notes.jpg", Outcome::Refused, "not a picture"},
    {"truncated.jpg", Outcome::Damaged, ""},
    {"claims-60000.jpg", Outcome::Refused, "60000 x 60000 pixels"},
    {"claims-16000.gif", Outcome::Refused, "16000 x 16000 pixels"},
    {"claims-65000.pcx", Outcome::Refused, "65000 x 4000 pixels"},
    {"cmyk.jpg", Outcome::Works, "RGBW"},
    {"progressive.jpg", Outcome::Works, "RGBW"},
    {"exif-1.jpg", Outcome::Works, "RGBW"},
    {"exif-2.jpg", Outcome::Works, "RGBW"},
    {"exif-3.jpg", Outcome::Works, "RGBW"},
    {"exif-4.jpg", Outcome::Works, "RGBW"},
    {"exif-5.jpg", Outcome::Works, "RGBW"},
    {"exif-6.jpg", Outcome::Works, "RGBW"},
    {"exif-7.jpg", Outcome::Works, "RGBW"},
    {"exif-8.jpg", Outcome::Works, "RGBW"},
    {"deep-16bit.png", Outcome::Works, "RGBW"},
    {"alpha.png", Outcome::Works, "KGBW"},
    {"interlaced.gif", Outcome::Works, "RGBW"},
    {"animated.gif", Outcome::Works, "RGBW"},
    {"multipage.tif", Outcome::Works, "RGBW"},
    {"interlaced.png", Outcome::Works, "RGBW"},
    {"truncated.png", Outcome::Damaged, ""},
    {"short-strip.tif", Outcome::Refused, "damaged picture"},
    {"mono-1bit.bmp", Outcome::Works, "WKKK"},
    {"4bit.bmp", Outcome::Works, "RGBW"},
    {"8bit.bmp", Outcome::Works, "RGBW"},
    {"32bit.bmp", Outcome::Works, "RGBW"},
    {"mono-1bit.pcx", Outcome::Works, "WKKK"},
    {"8bit.pcx", Outcome::Works, "RGBW"},
    {"odd name 'single' \"double\" Ünïcødé | bar.jpg", Outcome::Works, "RGBW"},
    {"pipe.jpg", Outcome::Refused, "named pipe"},
    {"zero.jpg", Outcome::Refused, "device"},
    {"names-a-pipe.svg", Outcome::Refused, "not a picture"},
    {"webp-named.jpg", Outcome::Refused, "not a picture"},
};

struct MusicCase
{
    const char* file;
    Outcome outcome;
    const char* expected; // Works: the play time info shows; Refused: words of the message
};

// For Works, `expected` is matched on the line that holds the path followed by two spaces. So
// "00:00:0" for the truncated file accepts any play time under ten seconds, while the others must
// show it in full.
const MusicCase musicCases[] = {
    {"truncated.mp3", Outcome::Works, "00:00:0"},   {"id3-cover.mp3", Outcome::Works, "00:00:02"},
    {"odd-header.wav", Outcome::Works, "00:00:02"}, {"u8-mono-8k.wav", Outcome::Works, "00:00:02"},
    {"five-hours.wav", Outcome::Works, "05:00:00"}, {"empty.mp3", Outcome::Refused, "empty file"},
    {"pipe.mp3", Outcome::Refused, "named pipe"},
};

struct ProjectCase
{
    const char* file;
    int exitCode;         // of `info`: 0 read (perhaps with problems), 1 not read
    const char* expected; // words the output holds
    bool convert;         // also converted
};

// `expected` is looked for anywhere in the output of `info`. With exit code 1 it must also share a
// line with "cannot read <path>". When `convert` is true, the project is converted too and must
// end with the same exit code.
const ProjectCase projectCases[] = {
    {"whole.psp", 0, "Pictures: 2", false},
    {"cut-mid-line.psp", 0, "Problems met", false},
    {"cr-only.psp", 0, "Pictures: 2", false},
    {"lf-only.psp", 0, "Pictures: 2", false},
    {"utf16.psp", 0, "Pictures: 2", false},
    {"picture-count-too-large.psp", 0, "the file ends before picture 2 of 1000000", false},
    {"music-count-too-large.psp", 0, "the file ends before music file 2 of 2000000000", true},
    {"odd-numbers.psp", 0, "Problems met", false},
    {"negative-count.psp", 1, "not a whole number from 0 up", false},
    {"huge-count.psp", 1, "not a whole number", false},
    {"garbage.psp", 1, "not a whole number", false},
    {"svg-first-frame.psp", 0, "not a picture", true},
    {"pipe.psp", 1, "named pipe", true},
    {"zero.psp", 1, "device", false},
};

// The colour of a quarter of a frame, as one letter.
char colourLetter(const unsigned char* rgb)
{
    // A channel above 150 counts as on and one below 100 as off. A value from 100 to 150 is
    // neither, so the quarter gets '?'. For example, {200, 50, 60} gives 'R', and a mid grey {128,
    // 128, 128} gives '?'.
    const auto high = [](unsigned char v) {
        return v > 150;
    };
    const auto low = [](unsigned char v) {
        return v < 100;
    };
    const bool r = high(rgb[0]), g = high(rgb[1]), b = high(rgb[2]);
    const bool nr = low(rgb[0]), ng = low(rgb[1]), nb = low(rgb[2]);
    // A named colour needs all three channels to be clearly on or off. Yellow {200, 200, 50}
    // matches no case and falls through to '?', which then fails the comparison with the expected
    // letters.
    if (r && ng && nb)
        return 'R';
    if (nr && g && nb)
        return 'G';
    if (nr && ng && b)
        return 'B';
    if (r && g && b)
        return 'W';
    if (nr && ng && nb)
        return 'K';
    return '?';
}

// Each test gets a fresh temporary folder. `SetUp` fills its "in" subfolder with inputs made by
// the script, and the helpers run the program against them with a private environment.
class BadInputsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A GTEST_SKIP inside SetUp skips the whole test, so a machine without these tools reports
        // a skip, not a failure.
        for (const char* tool : {"convert", "ffmpeg", "ffprobe", "iconv", "truncate", "mkfifo"}) {
            if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty())
                GTEST_SKIP() << tool << " is needed to make the inputs";
        }
        ASSERT_TRUE(m_dir.isValid());
        QProcess script;
        // The script writes its files into in/pictures, in/music and in/projects, the folders that
        // `input` reads from.
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(LUMETTA_SOURCE_DIR "/scripts/make-bad-inputs.sh"),
                      m_dir.filePath(QStringLiteral("in"))});
        // Ten minutes for the script, as a guard against a hang.
        ASSERT_TRUE(script.waitForFinished(600000));
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        // Starts from the caller's environment and overrides two variables. Settings go to a
        // folder inside the temporary one, never the user's. The offscreen platform lets Qt run
        // without a display.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                             m_dir.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // The folder name is Latin-1 and the file name UTF-8, so names with non-ASCII letters reach
    // the file system as the script wrote them.
    QString input(const char* folder, const char* name) const
    {
        return m_dir.filePath(
            QStringLiteral("in/%1/%2").arg(QLatin1String(folder), QString::fromUtf8(name)));
    }
    QString output(const QString& name) const { return m_dir.filePath(name); }

    // Runs the program with the fixture's environment. A run that never ends, or that crashes,
    // becomes a test failure here, not a hang.
    CliRun run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(LUMETTA_BINARY_DIR "/bin/lumetta-cli"), arguments);
        CliRun result;
        // A guard, not a measure: far longer than any of these runs takes.
        result.finished = process.waitForFinished(300000);
        // On a timeout the process is killed and reaped before returning. The result has
        // `finished` false and an empty output, so the caller's exit code checks fail as well.
        if (!result.finished) {
            ADD_FAILURE() << "lumetta-cli " << arguments.join(u' ').toStdString()
                          << " did not finish";
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash is counted twice: as a failure here, and as exit code -1 for the caller.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit)
            << "lumetta-cli " << arguments.join(u' ').toStdString() << " crashed";
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    CliRun info(const QString& project) { return run({QStringLiteral("info"), project}); }
    // Every conversion in this test uses the pal-vcd type, whose 25 frames a second the frame
    // arithmetic in the test relies on.
    CliRun convert(const QString& project, const QString& out)
    {
        return run({QStringLiteral("convert"), project, QStringLiteral("-o"), out,
                    QStringLiteral("--type"), QStringLiteral("pal-vcd")});
    }
    // The file decodes to its end without a word from the decoder; returns the frames made
    // 2 x 2 pixels (each the mean of one quarter), 12 bytes a frame.
    QByteArray decodeQuarters(const QString& file)
    {
        // Area scaling to 2 x 2 makes each output pixel the mean of one quarter of the frame. In
        // rgb24 that is 3 bytes a pixel, 12 bytes a frame, row by row: bytes 0 to 2 are top left,
        // 3 to 5 top right, 6 to 8 bottom left, 9 to 11 bottom right. With "-v error", anything on
        // standard error means the decode was not clean.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-i"), file, QStringLiteral("-vf"),
                      QStringLiteral("format=rgb24,scale=2:2:flags=area"), QStringLiteral("-f"),
                      QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("rgb24"), QStringLiteral("-")});
        EXPECT_TRUE(ffmpeg.waitForFinished(300000));
        const QByteArray errors = ffmpeg.readAllStandardError();
        EXPECT_TRUE(errors.isEmpty()) << file.toStdString() << ": " << errors.toStdString();
        EXPECT_EQ(ffmpeg.exitCode(), 0);
        return ffmpeg.readAllStandardOutput();
    }
    // Joins the lines as UTF-8, each one ending in CRLF (including the last), and writes them to a
    // file of that name in the temporary folder. An existing file of the same name is replaced.
    QString writeShow(const QString& name, const QStringList& lines)
    {
        QByteArray text;
        for (const QString& line : lines)
            text += line.toUtf8() + "\r\n";
        const QString path = output(name);
        QFile file(path);
        // The write must return the whole size; a short write fails the test.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        return path;
    }

    // Created under the build folder with the X's replaced by a unique name, and removed with its
    // contents when the fixture is destroyed.
    QTemporaryDir m_dir{QStringLiteral(LUMETTA_BINARY_DIR "/bad-inputs-XXXXXX")};
    QProcessEnvironment m_environment;
};

TEST_F(BadInputsTest, EachWorksOrIsNamedWithItsProblem)
{
    // Pictures: one show holding them all, a second each, cut from one to the next.
    QStringList lines{QString::number(std::size(pictureCases)) + u'|'};
    // Each picture's path is followed by the same fixed line, so every picture gets the same
    // treatment in the show.
    for (const PictureCase& c : pictureCases)
        lines << input("pictures", c.file) << QStringLiteral("0|0*1!");
    // A count of 1 and the five-hour file give the show its music.
    lines << QStringLiteral("1") << input("music", "five-hours.wav");
    const QString pictureShow = writeShow(QStringLiteral("pictures.psp"), lines);
    const CliRun pictureInfo = info(pictureShow);
    // `info` must succeed although some of the pictures are refused or damaged: those are
    // reported, not fatal.
    ASSERT_EQ(pictureInfo.exitCode, 0) << pictureInfo.err.toStdString();
    const QString movie = output(QStringLiteral("pictures.mpg"));
    const CliRun pictureConversion = convert(pictureShow, movie);
    ASSERT_EQ(pictureConversion.exitCode, 0) << pictureConversion.err.toStdString();
    EXPECT_TRUE(pictureConversion.out.contains(QStringLiteral("Conversion completed.")));
    // The image libraries' own lines ("libpng error: ...", "TIFFFillStrip: ...") never reach
    // the terminal; what they say comes back in the program's messages, naming the file.
    static const QRegularExpression libraryLine(QStringLiteral("^(libpng|libtiff|TIFF)"),
                                                QRegularExpression::MultilineOption);
    // The same check is applied to both runs' standard error.
    for (const CliRun* run : {&pictureInfo, &pictureConversion})
        EXPECT_FALSE(run->err.contains(libraryLine)) << run->err.toStdString();

    // Where each picture kept stands in the show, from the list info prints.
    QMap<QString, int> position;
    // Matches list lines such as "  3. /path/x.jpg" and maps each path to its 1-based place in the
    // show.
    static const QRegularExpression entry(QStringLiteral("^  (\\d+)\\. (.*)$"),
                                          QRegularExpression::MultilineOption);
    for (auto match = entry.globalMatch(pictureInfo.out); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        position.insert(m.captured(2), m.captured(1).toInt());
    }
    // The movie is decoded once, and every picture's quarters are read from that one buffer.
    const QByteArray quarters = decodeQuarters(movie);
    constexpr int framesPerPicture = 25; // PAL, one second
    constexpr int frameBytes = 2 * 2 * 3;

    // Each picture is checked against both runs' messages, and the pictures that work are also
    // checked in the movie.
    for (const PictureCase& c : pictureCases) {
        SCOPED_TRACE(c.file);
        const QString path = input("pictures", c.file);
        for (const CliRun* run : {&pictureInfo, &pictureConversion}) {
            switch (c.outcome) {
            case Outcome::Works:
                // A picture that works must not be named on any line as unreadable or damaged.
                EXPECT_FALSE(run->hasLineWith({path, QStringLiteral("cannot read")}) ||
                             run->hasLineWith({path, QStringLiteral("damaged")}))
                    << run->all().toStdString();
                break;
            case Outcome::Damaged:
                EXPECT_TRUE(run->hasLineWith({path, QStringLiteral("damaged")}))
                    << run->all().toStdString();
                break;
            case Outcome::Refused:
                // A refusal must start with "cannot read " followed by the path, with the expected
                // reason on the same line.
                EXPECT_TRUE(run->hasLineWith(
                    {QStringLiteral("cannot read ") + path, QString::fromUtf8(c.expected)}))
                    << run->all().toStdString();
                break;
            }
        }
        if (c.outcome != Outcome::Works)
            continue;
        // Stops the test if a picture that works is missing from the list, because the frame
        // arithmetic below needs its position.
        ASSERT_TRUE(position.contains(path)) << pictureInfo.out.toStdString();
        // Takes the middle frame of the picture's second, assuming the pictures follow one another
        // at 25 frames each. Position 3 gives (3 - 1) * 25 + 12 = frame 62, which starts at byte
        // 744.
        const qsizetype frame =
            qsizetype{position.value(path) - 1} * framesPerPicture + framesPerPicture / 2;
        // Guards the read below, so a movie shorter than expected fails the test instead of
        // reading past the buffer.
        ASSERT_LE((frame + 1) * frameBytes, quarters.size());
        const auto* rgb =
            reinterpret_cast<const unsigned char*>(quarters.constData()) + frame * frameBytes;
        // The letters follow the byte order of the decoded quarters: top left, top right, bottom
        // left, bottom right.
        const std::string seen{colourLetter(rgb), colourLetter(rgb + 3), colourLetter(rgb + 6),
                               colourLetter(rgb + 9)};
        EXPECT_EQ(seen, c.expected);
    }

    // Music: every file in one soundtrack for info; the readable ones played one after the
    // other under a picture with an odd name as the first frame; each unreadable one alone.
    const auto odd = std::find_if(std::begin(pictureCases), std::end(pictureCases),
                                  [](const PictureCase& c) {
                                      return std::string_view(c.file).starts_with("odd name");
                                  });
    const QString oddName = input("pictures", odd->file);
    // The first line names the odd-named picture, which `info` must then report as the first
    // frame. It is followed by one picture, its line, and the count of all the music files.
    lines = QStringList{QStringLiteral("1|") + oddName, input("pictures", "exif-6.jpg"),
                        QStringLiteral("0|0*8!"), QString::number(std::size(musicCases))};
    for (const MusicCase& c : musicCases)
        lines << input("music", c.file);
    const CliRun musicInfo = info(writeShow(QStringLiteral("all-music.psp"), lines));
    ASSERT_EQ(musicInfo.exitCode, 0) << musicInfo.err.toStdString();
    EXPECT_TRUE(musicInfo.out.contains(QStringLiteral("First frame: ") + oddName));
    // The odd name must not be reported as unreadable.
    EXPECT_FALSE(musicInfo.hasLineWith({oddName, QStringLiteral("cannot")}));
    // Keeps the three picture lines and adds an empty fourth line. The empty line holds the place
    // of the music count, which is filled in after the loop once the playable files are known.
    lines = lines.mid(0, 3) << QString();
    int playable = 0;
    for (const MusicCase& c : musicCases) {
        SCOPED_TRACE(c.file);
        const QString path = input("music", c.file);
        if (c.outcome == Outcome::Works) {
            // A playable file's line shows the path, two spaces, then its play time. The file is
            // added to the show that is converted after the loop.
            EXPECT_TRUE(
                musicInfo.hasLineWith({path + QStringLiteral("  "), QString::fromUtf8(c.expected)}))
                << musicInfo.out.toStdString();
            lines << path;
            ++playable;
            continue;
        }
        EXPECT_TRUE(musicInfo.hasLineWith({path, QString::fromUtf8(c.expected)}))
            << musicInfo.out.toStdString();
        // The unreadable file alone as the show's music. The conversion must fail with exit code
        // 1, name the file and its problem, and leave no output.
        const QStringList alone{lines[0], lines[1], lines[2], QStringLiteral("1"), path};
        const CliRun failed = convert(writeShow(QStringLiteral("bad-music.psp"), alone),
                                      output(QStringLiteral("bad-music.mpg")));
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_TRUE(failed.hasLineWith(
            {QStringLiteral("Conversion failed"), path, QString::fromUtf8(c.expected)}))
            << failed.all().toStdString();
        EXPECT_FALSE(failed.out.contains(QStringLiteral("Conversion completed.")));
        // Every case writes to the same output name, so this also shows that no earlier case left
        // a file behind.
        EXPECT_FALSE(QFile::exists(output(QStringLiteral("bad-music.mpg"))));
    }
    // The count of files that work: five in the current table.
    lines[3] = QString::number(playable);
    const QString withMusic = output(QStringLiteral("music.mpg"));
    const CliRun musicConversion =
        convert(writeShow(QStringLiteral("music.psp"), lines), withMusic);
    EXPECT_EQ(musicConversion.exitCode, 0) << musicConversion.err.toStdString();
    // `decodeQuarters` also fails the test on any decoder message, so this checks that the video
    // decodes cleanly.
    EXPECT_FALSE(decodeQuarters(withMusic).isEmpty());
    EXPECT_FALSE(testing::probe(withMusic).audio.isEmpty());

    // Project files: every cut of a whole one, and the odd ones.
    for (int count = 0; count <= 8; ++count) {
        const QString path = input("projects", "cut-after-%1-lines.psp").arg(count);
        const CliRun cut = info(path);
        SCOPED_TRACE(path.toStdString());
        if (count == 0) {
            EXPECT_EQ(cut.exitCode, 1);
            EXPECT_TRUE(
                cut.hasLineWith({QStringLiteral("cannot read ") + path, QStringLiteral("line 1")}))
                << cut.all().toStdString();
        } else {
            EXPECT_EQ(cut.exitCode, 0) << cut.err.toStdString();
            EXPECT_TRUE(cut.err.isEmpty()) << cut.err.toStdString();
        }
    }
    // Each odd project is read with `info`, and the ones marked for it are also converted. Both
    // runs write to the same output name.
    for (const ProjectCase& c : projectCases) {
        SCOPED_TRACE(c.file);
        const QString path = input("projects", c.file);
        const CliRun read = info(path);
        EXPECT_EQ(read.exitCode, c.exitCode) << read.all().toStdString();
        EXPECT_TRUE(read.all().contains(QString::fromUtf8(c.expected))) << read.all().toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(read.hasLineWith(
                {QStringLiteral("cannot read ") + path, QString::fromUtf8(c.expected)}))
                << read.all().toStdString();
        }
        if (!c.convert)
            continue;
        const CliRun converted = convert(path, output(QStringLiteral("project.mpg")));
        // A conversion must end like `info` did, and a refusal must name the project file with the
        // same reason.
        EXPECT_EQ(converted.exitCode, c.exitCode) << converted.all().toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(converted.hasLineWith({path, QString::fromUtf8(c.expected)}))
                << converted.all().toStdString();
        }
    }
}

} // namespace
} // namespace lumetta
