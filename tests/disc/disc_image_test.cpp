#include <algorithm>
#include <atomic>
#include <tuple>

#include <iostream>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "convert/conversion.h"
#include "convert/conversion_show.h"
#include "convert/output_types.h"
#include "convert/test_application.h"
#include "disc/disc_image.h"
#include "disc/disc_image_job.h"
#include "disc/size_plan.h"

namespace lumetta {
namespace {

bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// The start of every chapter of the first title, in seconds, as lsdvd reads it from the IFO
// files of a DVD-Video folder.
// A photograph's worth of detail: gradients, shapes and grain, the same on every run. Saved
// losslessly, so that the grain reaches the encoder.
QString writeDetailedPicture(const QDir& dir, int seed)
{
    const QSize size(720, 540);
    QImage image(size, QImage::Format_RGB32);
    std::uint32_t state = 2463534242u + std::uint32_t(seed) * 7919u;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state % 41) - 20;
            const auto channel = [grain](int value) {
                return std::clamp(value + grain, 0, 255);
            };
            row[x] = qRgb(channel(x * 255 / size.width()), channel(y * 255 / size.height()),
                          channel((x + y + seed * 60) % 256));
        }
    }
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 3));
    for (int i = 0; i < 6; ++i)
        painter.drawEllipse(QPoint(100 + i * 97, 150 + (i * 71 + seed * 53) % 250), 40 + i * 9,
                            30 + i * 7);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("detailed%1.png").arg(seed));
    return image.save(path) ? path : QString();
}

QList<double> dvdChapterStarts(const QString& folder)
{
    QByteArray xml;
    if (!testing::runTool(QStringLiteral("lsdvd"),
                          {QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c"),
                           QStringLiteral("-Ox"), folder},
                          &xml))
        return {};
    // libdvdread prints a notice on the same channel before the document.
    QList<double> starts;
    double at = 0.0;
    QXmlStreamReader reader(xml.mid(std::max<qsizetype>(xml.indexOf("<?xml"), 0)));
    bool inChapter = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("chapter"))
            inChapter = true;
        else if (reader.isEndElement() && reader.name() == QLatin1String("chapter"))
            inChapter = false;
        else if (inChapter && reader.isStartElement() && reader.name() == QLatin1String("length")) {
            starts.append(at);
            at += reader.readElementText().toDouble();
        }
    }
    return starts;
}

class DiscImageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testing::ensureApplication(); }
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Converts the three-picture show in `type` and returns the MPEG file.
    QString convert(const ProjectData& show, const OutputType& type)
    {
        ConversionOptions options;
        options.outputType = type.number;
        options.outputFileName = m_dir.filePath(type.shortName + QStringLiteral(".mpg"));
        Conversion conversion(show, options);
        conversion.start();
        conversion.wait();
        const ConversionResult result = conversion.result();
        EXPECT_EQ(result.outcome, ConversionOutcome::Completed)
            << result.errorMessage.toStdString();
        return result.videoFile;
    }

    QTemporaryDir m_dir;
};

TEST_F(DiscImageTest, DvdHasAChapterAtEveryPicture)
{
    if (!testing::haveFfmpegTools() || !haveTool("dvdauthor") ||
        !(haveTool("genisoimage") || haveTool("xorriso")) || !haveTool("lsdvd"))
        GTEST_SKIP() << "ffmpeg, dvdauthor, genisoimage or xorriso, or lsdvd is missing";
    const OutputType& type = *findOutputType(QStringLiteral("ntsc-dvd"));
    ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 1);
    // Uneven times, so that a chapter in the wrong place shows.
    show.pictures[1].intervalSeconds = 2;
    show.pictures[2].transitionSeconds = 0;
    const QString mpeg = convert(show, type);
    ASSERT_FALSE(mpeg.isEmpty());

    disc::DiscImageRequest request;
    request.type = &type;
    request.mpegFile = mpeg;
    request.pictureStartSeconds = disc::pictureStartSeconds(show, type);
    request.imageFile = m_dir.filePath(QStringLiteral("show.iso"));
    request.volumeLabel = QStringLiteral("my show");
    const Result<disc::DiscImage> image = disc::makeDiscImage(request);
    ASSERT_TRUE(image.ok()) << image.errorMessage().toStdString();
    if (haveTool("genisoimage"))
        EXPECT_TRUE(image->warnings.isEmpty()) << image->warnings.join(u'\n').toStdString();
    else
        EXPECT_TRUE(image->warnings.join(u'\n').contains(QStringLiteral("UDF")));

    const QString folder = m_dir.filePath(QStringLiteral("show-dvd"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")));
    EXPECT_GT(QFileInfo(request.imageFile).size(), QFileInfo(mpeg).size());

    // Read back from the image itself when it has the UDF file system players use.
    const bool udf = haveTool("genisoimage");
    const QList<double> chapters = dvdChapterStarts(udf ? request.imageFile : folder);
    ASSERT_EQ(chapters.size(), 3);
    const double frame = 1.0 / type.outputFrameRate;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(chapters[i], request.pictureStartSeconds[i], frame * 1.01) << "picture " << i;
}

TEST_F(DiscImageTest, SvcdImageIsMadeWithoutWarnings)
{
    if (!testing::haveFfmpegTools() || !haveTool("vcdxbuild"))
        GTEST_SKIP() << "ffmpeg or vcdimager is missing";
    const OutputType& type = *findOutputType(QStringLiteral("pal-svcd"));
    const ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 1);
    const QString mpeg = convert(show, type);
    ASSERT_FALSE(mpeg.isEmpty());

    disc::DiscImageRequest request;
    request.type = &type;
    request.mpegFile = mpeg;
    request.pictureStartSeconds = disc::pictureStartSeconds(show, type);
    request.imageFile = m_dir.filePath(QStringLiteral("show.cue"));
    const Result<disc::DiscImage> image = disc::makeDiscImage(request);
    ASSERT_TRUE(image.ok()) << image.errorMessage().toStdString();
    EXPECT_TRUE(image->warnings.isEmpty()) << image->warnings.join(u'\n').toStdString();
    const QString bin = m_dir.filePath(QStringLiteral("show.bin"));
    ASSERT_TRUE(QFileInfo::exists(bin));
    EXPECT_EQ(QFileInfo(bin).size() % 2352, 0);
    QFile cue(request.imageFile);
    ASSERT_TRUE(cue.open(QIODevice::ReadOnly));
    // The cue sheet names the .bin beside it, not the folder it was made in.
    EXPECT_TRUE(cue.readAll().contains("FILE \"show.bin\" BINARY"));
    cue.seek(0);
    // Track 1 (the file system) has one index; the show's track its pregap, its start and one
    // entry point for each later picture.
    EXPECT_EQ(cue.readAll().count("INDEX 0"), 1 + 2 + 2);

    // A picture too short to be a point of its own gives its entry to the next one.
    request.pictureStartSeconds = {0.0, 2.0, 2.04, 5.0};
    request.imageFile = m_dir.filePath(QStringLiteral("short.cue"));
    const Result<disc::DiscImage> merged = disc::makeDiscImage(request);
    ASSERT_TRUE(merged.ok()) << merged.errorMessage().toStdString();
    EXPECT_TRUE(
        merged->warnings.join(u'\n').contains(QStringLiteral("less than 0.4 s get no "
                                                             "entry points of their own: 2")))
        << merged->warnings.join(u'\n').toStdString();
}

TEST_F(DiscImageTest, AJobMakesTheImageOfAConversionOnAWorkerThread)
{
    if (!testing::haveFfmpegTools() || !haveTool("vcdxbuild"))
        GTEST_SKIP() << "ffmpeg or vcdimager is missing";
    const OutputType& type = *findOutputType(QStringLiteral("ntsc-vcd"));
    const ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 1);
    const QString mpeg = convert(show, type);
    ASSERT_FALSE(mpeg.isEmpty());
    ConversionOptions options;
    options.outputType = type.number;

    // Separate streams cannot go on a disc as they are.
    const Result<disc::DiscImageRequest> separate =
        disc::requestForConversion(show, options, m_dir.filePath(QStringLiteral("a.m2v")),
                                   m_dir.filePath(QStringLiteral("a.mp2")));
    ASSERT_FALSE(separate.ok());
    EXPECT_TRUE(separate.errorMessage().contains(QStringLiteral("a.m2v")));
    // Nor can an HD file for sharing.
    ConversionOptions hd = options;
    hd.outputType = OutputTypeNumber::Hd1080;
    const Result<disc::DiscImageRequest> file = disc::requestForConversion(
        show, hd, m_dir.filePath(QStringLiteral("a.mp4")), m_dir.filePath(QStringLiteral("a.mp4")));
    ASSERT_FALSE(file.ok());
    EXPECT_TRUE(file.errorMessage().contains(QStringLiteral("HD 1080p")))
        << file.errorMessage().toStdString();

    const Result<disc::DiscImageRequest> request =
        disc::requestForConversion(show, options, mpeg, mpeg);
    ASSERT_TRUE(request.ok()) << request.errorMessage().toStdString();
    EXPECT_EQ(request->imageFile, m_dir.filePath(QStringLiteral("ntsc-vcd.cue")));
    disc::DiscImageJob job(*request);
    QStringList stages;
    QObject::connect(&job, &disc::DiscImageJob::progressChanged,
                     [&stages](const QString& stage, int) { stages.append(stage); });
    QEventLoop loop;
    QObject::connect(&job, &disc::DiscImageJob::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    job.start();
    loop.exec();
    job.wait();
    const Result<disc::DiscImage> image = job.result();
    ASSERT_TRUE(image.ok()) << image.errorMessage().toStdString();
    EXPECT_TRUE(image->warnings.isEmpty()) << image->warnings.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("ntsc-vcd.bin"))));
    ASSERT_FALSE(stages.isEmpty());
    EXPECT_TRUE(stages.front().startsWith(QStringLiteral("vcdxbuild")))
        << stages.front().toStdString();
}

TEST_F(DiscImageTest, ToolFailuresAndWarningsReachTheUserNamed)
{
    if (!testing::haveFfmpegTools() || !haveTool("dvdauthor") || !haveTool("vcdxbuild"))
        GTEST_SKIP() << "ffmpeg, dvdauthor or vcdimager is missing";
    const ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 1);
    const OutputType& dvd = *findOutputType(QStringLiteral("pal-dvd"));
    const OutputType& vcd = *findOutputType(QStringLiteral("pal-vcd"));
    const QString dvdFile = convert(show, dvd);
    const QString vcdFile = convert(show, vcd);
    ASSERT_FALSE(dvdFile.isEmpty());
    ASSERT_FALSE(vcdFile.isEmpty());
    // The start of a conversion, cut in the middle of a pack.
    const auto cut = [this](const QString& from, const char* name, qint64 bytes) {
        QFile in(from);
        QFile out(m_dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(bytes));
        return out.fileName();
    };
    const auto request = [&](const OutputType& type, const QString& mpeg, const char* image) {
        disc::DiscImageRequest made;
        made.type = &type;
        made.mpegFile = mpeg;
        made.pictureStartSeconds = disc::pictureStartSeconds(show, type);
        made.imageFile = m_dir.filePath(QLatin1String(image));
        return made;
    };

    // dvdauthor fails: its own words come with its name, and no image is left.
    const Result<disc::DiscImage> failed =
        disc::makeDiscImage(request(dvd, cut(dvdFile, "cut-dvd.mpg", 3000), "cut.iso"));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.errorMessage().startsWith(QStringLiteral("dvdauthor failed")))
        << failed.errorMessage().toStdString();
    EXPECT_TRUE(failed.errorMessage().contains(QStringLiteral("ERR:")))
        << failed.errorMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("cut.iso"))));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("cut-dvd"))));

    // vcdimager makes an image of a cut stream but warns, and every warning is passed on.
    const Result<disc::DiscImage> warned =
        disc::makeDiscImage(request(vcd, cut(vcdFile, "cut-vcd.mpg", 5000), "cut.cue"));
    ASSERT_TRUE(warned.ok()) << warned.errorMessage().toStdString();
    ASSERT_FALSE(warned->warnings.isEmpty());
    for (const QString& warning : warned->warnings)
        EXPECT_TRUE(warning.startsWith(QStringLiteral("vcdxbuild: "))) << warning.toStdString();

    // A conversion of another type, or no MPEG at all, is named before any tool runs.
    const Result<disc::DiscImage> wrongType = disc::makeDiscImage(request(dvd, vcdFile, "w.iso"));
    ASSERT_FALSE(wrongType.ok());
    EXPECT_TRUE(wrongType.errorMessage().contains(QStringLiteral("352x288")) &&
                wrongType.errorMessage().contains(QStringLiteral("pal-dvd")))
        << wrongType.errorMessage().toStdString();
    const QString notes = m_dir.filePath(QStringLiteral("notes.mpg"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64 * 1024, 'x'));
    file.close();
    const Result<disc::DiscImage> noMpeg = disc::makeDiscImage(request(vcd, notes, "n.cue"));
    ASSERT_FALSE(noMpeg.ok());
    EXPECT_TRUE(noMpeg.errorMessage().contains(notes)) << noMpeg.errorMessage().toStdString();
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An earlier image and DVD folder stay whole until a new one is complete: after a failure and a
// cancel they are as they were. A DVD folder whose VIDEO_TS or AUDIO_TS is not a real folder
// (a link above all) is refused before anything is made, and the link's target is untouched;
// so is a DVD folder that is a link itself.
TEST_F(DiscImageTest, EarlierImagesSurviveAndLinksAreNeverFollowed)
{
    if (!testing::haveFfmpegTools() || !haveTool("dvdauthor") ||
        !(haveTool("genisoimage") || haveTool("xorriso")))
        GTEST_SKIP() << "ffmpeg, dvdauthor, or genisoimage or xorriso is missing";
    const OutputType& type = *findOutputType(QStringLiteral("pal-dvd"));
    const ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 1);
    const QString mpeg = convert(show, type);
    ASSERT_FALSE(mpeg.isEmpty());
    disc::DiscImageRequest request;
    request.type = &type;
    request.mpegFile = mpeg;
    request.pictureStartSeconds = disc::pictureStartSeconds(show, type);
    request.imageFile = m_dir.filePath(QStringLiteral("show.iso"));
    ASSERT_TRUE(disc::makeDiscImage(request).ok());
    const QString ifo = m_dir.filePath(QStringLiteral("show-dvd/VIDEO_TS/VIDEO_TS.IFO"));
    const QByteArray image = fileContents(request.imageFile);
    const QByteArray folder = fileContents(ifo);
    ASSERT_FALSE(image.isEmpty());
    ASSERT_FALSE(folder.isEmpty());

    disc::DiscImageRequest failing = request;
    QFile cut(m_dir.filePath(QStringLiteral("cut.mpg")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(fileContents(mpeg).left(3000));
    cut.close();
    failing.mpegFile = cut.fileName();
    EXPECT_FALSE(disc::makeDiscImage(failing).ok());
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(disc::makeDiscImage(request, {}, &cancelled).ok());
    EXPECT_EQ(fileContents(request.imageFile), image);
    EXPECT_EQ(fileContents(ifo), folder);

    // A DVD folder made over again replaces its two folders, and what a killed run left in the
    // folder goes.
    const QString left = m_dir.filePath(QStringLiteral(".lumetta-part-0123456789abcdef-show-dvd"));
    ASSERT_TRUE(QDir().mkpath(left + QStringLiteral("/dvd/VIDEO_TS")));
    ASSERT_TRUE(disc::makeDiscImage(request).ok());
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(ifo));
    EXPECT_TRUE(QDir(m_dir.path())
                    .entryList({QStringLiteral(".lumetta-part-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());

    const QString precious = m_dir.filePath(QStringLiteral("precious"));
    ASSERT_TRUE(QDir().mkpath(precious));
    QFile data(precious + QStringLiteral("/data"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("keep me");
    data.close();
    const struct
    {
        const char* image;
        const char* linkName; // made a link to the precious folder
        const char* refusal;
    } cases[] = {
        {"video.iso", "video-dvd/VIDEO_TS", "it is a link, not a folder"},
        {"audio.iso", "audio-dvd/AUDIO_TS", "it is a link, not a folder"},
        {"whole.iso", "whole-dvd", "it is a link, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const QString link = m_dir.filePath(QLatin1String(c.linkName));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        ASSERT_TRUE(QFile::link(precious, link));
        disc::DiscImageRequest linked = request;
        linked.imageFile = m_dir.filePath(QLatin1String(c.image));
        const Result<disc::DiscImage> refused = disc::makeDiscImage(linked);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.errorMessage().contains(QLatin1String(c.refusal)))
            << refused.errorMessage().toStdString();
        EXPECT_FALSE(QFileInfo::exists(linked.imageFile));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QDir(precious).entryList(QDir::Files), QStringList{QStringLiteral("data")});
        EXPECT_EQ(fileContents(precious + QStringLiteral("/data")), QByteArray("keep me"));
    }
}

// Names the tools read from XML files and cue sheets are refused with the reason before any
// tool runs, and so is an image that is one of the show's own files.
TEST_F(DiscImageTest, NamesTheToolsCannotTakeAndInputsAreRefused)
{
    const OutputType& vcd = *findOutputType(QStringLiteral("pal-vcd"));
    const QString quoted = m_dir.filePath(QStringLiteral("a\"b.mpg"));
    for (const auto& [mpeg, image, reason] :
         {std::tuple{quoted, m_dir.filePath(QStringLiteral("a.cue")), "a quote"},
          std::tuple{m_dir.filePath(QStringLiteral("a.mpg")),
                     m_dir.filePath(QStringLiteral("two\nlines.cue")), "a line break"},
          std::tuple{m_dir.filePath(QStringLiteral("a.mpg")),
                     m_dir.filePath(QStringLiteral("bell\a.cue")), "a control character"}}) {
        const Result<void> checked = disc::checkNamesForTools(mpeg, image);
        ASSERT_FALSE(checked.ok()) << reason;
        EXPECT_TRUE(checked.errorMessage().contains(QLatin1String(reason)))
            << checked.errorMessage().toStdString();
    }
    EXPECT_TRUE(disc::checkNamesForTools(m_dir.filePath(QStringLiteral("it's a show.mpg")),
                                         m_dir.filePath(QStringLiteral("it's a show.cue")))
                    .ok());

    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg is missing";
    const ProjectData show = testing::makeShow(QDir(m_dir.path()), 1, 1);
    const QString mpeg = convert(show, vcd);
    ASSERT_FALSE(mpeg.isEmpty());
    ASSERT_TRUE(QFile::copy(mpeg, quoted));
    disc::DiscImageRequest request;
    request.type = &vcd;
    request.mpegFile = quoted;
    request.pictureStartSeconds = disc::pictureStartSeconds(show, vcd);
    request.imageFile = m_dir.filePath(QStringLiteral("quoted.cue"));
    const Result<disc::DiscImage> refused = disc::makeDiscImage(request);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("a quote")));
    EXPECT_FALSE(QFileInfo::exists(request.imageFile));

    // The .bin beside the cue sheet would be the music, through a link.
    const QString music = show.soundtrack.front().path;
    const QByteArray tune = fileContents(music);
    ASSERT_TRUE(QFile::link(music, m_dir.filePath(QStringLiteral("tune.bin"))));
    request.mpegFile = mpeg;
    request.imageFile = m_dir.filePath(QStringLiteral("tune.cue"));
    request.inputs = showInputs(show);
    const Result<disc::DiscImage> input = disc::makeDiscImage(request);
    ASSERT_FALSE(input.ok());
    EXPECT_TRUE(input.errorMessage().contains(QStringLiteral("it is the music file")))
        << input.errorMessage().toStdString();
    EXPECT_EQ(fileContents(music), tune);
    EXPECT_FALSE(QFileInfo::exists(request.imageFile));
}

// vcdimager takes at most 98 entry points besides a sequence's start: a show of 120 pictures
// gets its image with entries for the first 99 pictures, and a warning, said before converting
// too, names the pictures that start none.
TEST_F(DiscImageTest, CdImageOfManyPicturesHoldsTheEntriesItCan)
{
    if (!testing::haveFfmpegTools() || !haveTool("vcdxbuild") || !haveTool("vcd-info"))
        GTEST_SKIP() << "ffmpeg or vcdimager is missing";
    const ProjectData three = testing::makeShow(QDir(m_dir.path()), 0, 1, 1.0, 1.0);
    ProjectData show = three;
    show.pictures.clear();
    for (int i = 0; i < 120; ++i)
        show.pictures.append(three.pictures.at(i % 3));
    for (const char* name : {"pal-vcd", "ntsc-svcd"}) {
        const OutputType& type = *findOutputType(QLatin1String(name));
        const QList<double> starts = disc::pictureStartSeconds(show, type);
        const QString expected =
            QStringLiteral("at most 99 entry points: pictures 100 to 120 (21 pictures)");
        const QStringList early = disc::markWarnings(type, starts);
        ASSERT_EQ(early.size(), 1) << name;
        EXPECT_TRUE(early.front().contains(expected)) << early.front().toStdString();

        disc::DiscImageRequest request;
        request.type = &type;
        request.mpegFile = convert(show, type);
        ASSERT_FALSE(request.mpegFile.isEmpty());
        request.pictureStartSeconds = starts;
        request.imageFile = m_dir.filePath(QLatin1String(name) + QStringLiteral(".cue"));
        const Result<disc::DiscImage> image = disc::makeDiscImage(request);
        ASSERT_TRUE(image.ok()) << name << ": " << image.errorMessage().toStdString();
        EXPECT_EQ(image->warnings, early);

        QByteArray listing;
        ASSERT_TRUE(testing::runTool(QStringLiteral("vcd-info"),
                                     {QStringLiteral("--no-banner"), QStringLiteral("-E"),
                                      QStringLiteral("--cue-file"), request.imageFile},
                                     &listing));
        // One line per entry: "ENTRY[NN]: ..." with the track and its time on the disc.
        const qsizetype entries = listing.count("ENTRY[");
        EXPECT_EQ(entries, 99) << listing.toStdString();
    }
}

// The plan's estimate against the file the conversion writes, for shows of holds, of
// transitions and of quick cuts between detailed pictures: never below it, and at most a tenth
// above.
TEST_F(DiscImageTest, PlanEstimatesTheRealFileWithinATenth)
{
    if (!testing::haveFfmpegTools())
        GTEST_SKIP() << "ffmpeg is missing";
    const ProjectData tune = testing::makeShow(QDir(m_dir.path()), 1, 1, 1.0, 1.0);
    QStringList pictures;
    for (int seed = 0; seed < 3; ++seed)
        pictures.append(writeDetailedPicture(QDir(m_dir.path()), seed));
    ASSERT_FALSE(pictures.contains(QString()));
    struct Case
    {
        const char* name;
        int pictures;
        int transitionSeconds;
        int intervalSeconds;
        int style;
    };
    const Case cases[] = {
        {"holds", 3, 0, 3, 0},
        {"transitions", 3, 2, 0, 118},
        {"quick cuts", 8, 0, 1, 0},
    };
    for (const char* typeName : {"ntsc-dvd", "pal-svcd"}) {
        const OutputType& type = *findOutputType(QLatin1String(typeName));
        for (const Case& c : cases) {
            ProjectData show = tune;
            show.pictures.clear();
            for (int i = 0; i < c.pictures; ++i) {
                PictureEntry picture;
                picture.path = pictures.at(i % pictures.size());
                picture.style = c.style;
                picture.transitionSeconds = c.transitionSeconds;
                picture.intervalSeconds = c.intervalSeconds;
                show.pictures.append(picture);
            }
            const QString mpeg = convert(show, type);
            ASSERT_FALSE(mpeg.isEmpty());
            const double real = double(QFileInfo(mpeg).size());
            ConversionOptions options;
            options.outputType = type.number;
            const double estimated =
                double(disc::estimateShowSize(show, type, options).estimatedBytes);
            std::cout << typeName << ", " << c.name << ": estimated " << estimated << " for "
                      << real << " bytes (" << estimated / real << ")\n";
            EXPECT_GE(estimated, real) << typeName << ", " << c.name;
            EXPECT_LE(estimated, real * 1.1)
                << typeName << ", " << c.name << ": estimated " << estimated << " for " << real;
        }
    }
}

TEST(SizePlanTest, EachTypeAgainstItsDisc)
{
    ConversionOptions options;
    struct Case
    {
        const char* type;
        double seconds;
        double movingSeconds;
        bool fits;
    };
    const Case cases[] = {
        // A VCD runs at 75 sectors a second: 79 minutes fill an 80-minute CD, 81 do not.
        {"ntsc-vcd", 79 * 60.0, 0.0, true},
        {"pal-vcd", 81 * 60.0, 79 * 60.0, false},
        // SVCD changing all the time, at 2375 + 224 kbit/s: about 42 minutes on the CD; held
        // pictures at the minimum rate: about 45.
        {"pal-svcd", 40 * 60.0, 40 * 60.0, true},
        {"ntsc-svcd", 45 * 60.0, 45 * 60.0, false},
        {"pal-svcd", 45 * 60.0, 0.0, true},
        {"ntsc-svcd", 50 * 60.0, 0.0, false},
        // DVD changing all the time, at 6000 + 224 kbit/s: about an hour and a half; held
        // pictures at 2500 + 224 kbit/s: more than three hours.
        {"ntsc-dvd", 95 * 60.0, 95 * 60.0, true},
        {"pal-dvd", 105 * 60.0, 105 * 60.0, false},
        {"pal-dvd", 180 * 60.0, 10 * 60.0, true},
        {"ntsc-dvd", 240 * 60.0, 10 * 60.0, false},
    };
    for (const Case& c : cases) {
        const disc::SizeEstimate estimate = disc::estimateSize(
            *findOutputType(QLatin1String(c.type)), {c.seconds, c.movingSeconds}, options);
        EXPECT_EQ(estimate.fits(), c.fits) << c.type;
        EXPECT_EQ(estimate.overBytes() > 0, !c.fits) << c.type;
        if (!c.fits) {
            EXPECT_GT(estimate.overSeconds(), 0.0) << c.type;
        }
    }
    // A lower DVD rate buys time; a VCD that fits 74 minutes is said to.
    options.dvdBitrate = 3000;
    EXPECT_TRUE(disc::estimateSize(*findOutputType(4), {105 * 60.0, 105 * 60.0}, options).fits());
    EXPECT_TRUE(disc::estimateSize(*findOutputType(3), {70 * 60.0, 0.0}, options).fitsSmallCd);
    EXPECT_FALSE(disc::estimateSize(*findOutputType(3), {76 * 60.0, 0.0}, options).fitsSmallCd);
}

TEST(SizePlanTest, HugeTimesAreTooLongWithoutOverflow)
{
    ProjectData show;
    for (int i = 0; i < 3; ++i) {
        PictureEntry picture;
        picture.intervalSeconds = std::numeric_limits<int>::max();
        show.pictures.append(picture);
    }
    for (const OutputType& type : outputTypes()) {
        const disc::ShowLength length = disc::showLength(show, type, {});
        EXPECT_GT(length.seconds, 3.0 * std::numeric_limits<int>::max());
        const disc::SizeEstimate estimate = disc::estimateSize(type, length, {});
        if (!type.onDisc()) {
            // An HD file goes on no disc; its size is still a sane number.
            EXPECT_TRUE(estimate.fits());
            EXPECT_GT(estimate.estimatedBytes, 0);
            continue;
        }
        EXPECT_FALSE(estimate.fits());
        EXPECT_TRUE(disc::describeOverflow(estimate).contains(QLatin1String("too much")));
    }
}

} // namespace
} // namespace lumetta
