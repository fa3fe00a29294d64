#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "convert/frame_source.h"

namespace lumetta {
namespace {

PictureEntry entry(const QString& path, int transitionSeconds, int intervalSeconds, int style = 0)
{
    PictureEntry picture;
    picture.path = path;
    picture.style = style;
    picture.transitionSeconds = transitionSeconds;
    picture.intervalSeconds = intervalSeconds;
    return picture;
}

class FrameSourceTest : public ::testing::Test
{
protected:
    QString solid(const QString& name, QSize size, QRgb colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static FrameSourceSettings ntscDvd()
    {
        FrameSourceSettings settings;
        settings.outputWidth = 720;
        settings.outputHeight = 480;
        settings.framesPerSecond = 29;
        return settings;
    }
    QTemporaryDir m_dir;
};

TEST(FitRectTest, FitsOnBlackAndCentres)
{
    struct Case
    {
        QSize picture;
        QSize output;
        QRect fitted;
    };
    const Case cases[] = {
        {{1600, 900}, {720, 480}, {0, 37, 720, 405}},
        {{1200, 1600}, {720, 576}, {144, 0, 432, 576}},
        {{640, 480}, {352, 240}, {16, 0, 320, 240}},
        {{720, 480}, {720, 480}, {0, 0, 720, 480}},
        {{10, 5000}, {352, 288}, {175, 0, 1, 288}}, // never thinner than a pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitRect(c.picture, c.output), c.fitted)
            << c.picture.width() << "x" << c.picture.height();
}

// Output pixels that are not square: the picture keeps its shape on the screen, so a 4:3 photo
// fills a 4:3 frame whatever its pixel count.
TEST(FitRectTest, FitsInDisplaySpace)
{
    struct Case
    {
        QSize picture;
        QSize output;
        double pixelAspect;
        QRect fitted;
    };
    const Case cases[] = {
        {{640, 480}, {720, 480}, 8.0 / 9, {0, 0, 720, 480}},       // NTSC DVD 4:3
        {{640, 480}, {480, 576}, 1.6, {0, 0, 480, 576}},           // PAL SVCD 4:3
        {{1600, 900}, {480, 576}, 1.6, {0, 72, 480, 432}},         // 16:9 photo, 4:3 PAL SVCD
        {{1200, 1600}, {720, 576}, 16.0 / 15, {157, 0, 405, 576}}, // portrait on PAL DVD
        {{600, 600}, {720, 480}, 32.0 / 27, {157, 0, 405, 480}},   // square on 16:9 NTSC DVD
        {{1600, 900}, {720, 480}, 1.0, {0, 37, 720, 405}},         // square pixels as before
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitRect(c.picture, c.output, c.pixelAspect), c.fitted)
            << c.picture.width() << "x" << c.picture.height() << " at " << c.pixelAspect;
}

TEST(FrameSourceCountTest, TotalFramesIsTheSumOfTheSegments)
{
    const QList<PictureEntry> four(4, entry(QString(), 3, 3));
    EXPECT_EQ(FrameSource::countTotalFrames(four, 25), 304);
    // Without an interval the transition's last frame is the finished picture; a cut without
    // one still shows for a frame.
    EXPECT_EQ(FrameSource::countTotalFrames({entry(QString(), 0, 4), entry(QString(), 2, 0)}, 29),
              1 + 58);
    EXPECT_EQ(FrameSource::countTotalFrames({entry(QString(), 0, 0)}, 25), 1);
    EXPECT_EQ(FrameSource::countTotalFrames({}, 25), 0);
    // Times far beyond what a project file may give still count without overflowing.
    const QList<PictureEntry> long2(2, entry(QString(), 100000000, 0));
    EXPECT_EQ(FrameSource::countTotalFrames(long2, 29), 2 * std::int64_t{100000000} * 29);
}

// A 2-second NTSC transition: the start frame, 57 engine frames, then the held 59th frame with
// the rate 1/interval; the next segment goes back to framesPerSecond.
TEST_F(FrameSourceTest, SegmentProgressAndHeldFrameRates)
{
    const QString red = solid(QStringLiteral("red.png"), QSize(64, 48), qRgb(255, 0, 0));
    FrameSource frames({entry(red, 2, 5, 1), entry(red, 1, 3, 1)}, ntscDvd());
    frames.prepare();
    EXPECT_EQ(frames.totalFrames(), 59 + 30);

    std::vector<int> progress;
    std::vector<std::optional<double>> rates;
    for (int call = 0; call < 89; ++call) {
        encoder::VideoSource source;
        frames.deliverFrame(source);
        ASSERT_TRUE(source.hasFrame()) << call;
        ASSERT_FALSE(source.isFinished());
        EXPECT_EQ(source.frame().size(), QSize(720, 480));
        progress.push_back(frames.engine().progress());
        rates.push_back(source.frameRate());
    }
    encoder::VideoSource last;
    frames.deliverFrame(last);
    EXPECT_TRUE(last.isFinished());
    EXPECT_FALSE(last.hasFrame());

    EXPECT_EQ(progress[0], 0);
    const std::vector<int> firstSteps(progress.begin() + 1, progress.begin() + 6);
    EXPECT_EQ(firstSteps, (std::vector<int>{1, 3, 5, 6, 8}));
    const std::vector<int> lastSteps(progress.begin() + 55, progress.begin() + 58);
    EXPECT_EQ(lastSteps, (std::vector<int>{93, 94, 96}));
    EXPECT_EQ(progress[58], 100);
    EXPECT_EQ(progress[59], 0); // the second picture's start frame

    // Frames before any hold last one period of framesPerSecond.
    EXPECT_EQ(rates[0], 29.0);
    for (int i = 1; i < 58; ++i)
        EXPECT_FALSE(rates[std::size_t(i)].has_value()) << i;
    EXPECT_DOUBLE_EQ(rates[58].value(), 0.2);
    EXPECT_EQ(rates[59], 29.0);
    EXPECT_DOUBLE_EQ(rates[88].value(), 1.0 / 3.0);
    EXPECT_EQ(frames.frameCounter(), frames.totalFrames());
}

TEST_F(FrameSourceTest, FadePreviousDecidesWhatTheTransitionStartsFrom)
{
    const QString red = solid(QStringLiteral("red.png"), QSize(72, 48), qRgb(255, 0, 0));
    const QString blue = solid(QStringLiteral("blue.png"), QSize(72, 48), qRgb(0, 0, 255));
    for (bool fadePrevious : {false, true}) {
        FrameSourceSettings settings = ntscDvd();
        settings.fadePrevious = fadePrevious;
        // Style 0 shows the outgoing picture until the transition ends.
        FrameSource frames({entry(red, 1, 1, 0), entry(blue, 1, 1, 0)}, settings);
        frames.prepare();
        std::vector<QRgb> centre;
        QImage frame;
        while (frames.renderNextFrame(frame))
            centre.push_back(frame.pixel(360, 240));
        ASSERT_EQ(centre.size(), 60u);
        EXPECT_EQ(centre[1], qRgb(0, 0, 0)) << "the first transition always starts from black";
        EXPECT_EQ(centre[29], qRgb(255, 0, 0));
        EXPECT_EQ(centre[30], qRgb(255, 0, 0)) << "a segment starts with the last frame shown";
        EXPECT_EQ(centre[31], fadePrevious ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
        EXPECT_EQ(centre[59], qRgb(0, 0, 255));
    }
}

// Frames share their pixels with the source's capture until one side changes: every frame kept
// must still show what it showed when it was rendered, and name its own picture.
TEST_F(FrameSourceTest, KeptFramesStayAsRendered)
{
    const QString red = solid(QStringLiteral("red.png"), QSize(72, 48), qRgb(255, 0, 0));
    const QString blue = solid(QStringLiteral("blue.png"), QSize(72, 48), qRgb(0, 0, 255));
    // Style 118 crossfades: every frame of the second transition differs from the one before.
    FrameSource frames({entry(red, 0, 1, 118), entry(blue, 1, 1, 118)}, ntscDvd());
    frames.prepare();
    std::vector<QImage> kept;
    QImage frame;
    while (frames.renderNextFrame(frame))
        kept.push_back(frame);
    ASSERT_EQ(kept.size(), 31u);
    EXPECT_EQ(kept[0].pixel(360, 240), qRgb(255, 0, 0));
    EXPECT_EQ(kept[0].text(QStringLiteral("picture")), QStringLiteral("0"));
    for (std::size_t i = 2; i < kept.size(); ++i) {
        EXPECT_LT(qRed(kept[i].pixel(360, 240)), qRed(kept[i - 1].pixel(360, 240))) << i;
        EXPECT_EQ(kept[i].text(QStringLiteral("picture")), QStringLiteral("1")) << i;
    }
    EXPECT_EQ(kept.back().pixel(360, 240), qRgb(0, 0, 255));
}

TEST_F(FrameSourceTest, ComposedFrameIsFittedOnBlack)
{
    const QString wide = solid(QStringLiteral("wide.png"), QSize(1600, 900), qRgb(0, 200, 0));
    FrameSource frames({entry(wide, 0, 2)}, ntscDvd());
    frames.prepare();
    QImage frame;
    ASSERT_TRUE(frames.renderNextFrame(frame));
    EXPECT_EQ(frame.pixel(0, 36), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(0, 37), qRgb(0, 200, 0));
    EXPECT_EQ(frame.pixel(719, 441), qRgb(0, 200, 0));
    EXPECT_EQ(frame.pixel(719, 442), qRgb(0, 0, 0));
}

// A 0-second transition is a cut: the one frame of the segment is the new picture, held.
TEST_F(FrameSourceTest, ZeroSecondTransitionIsACut)
{
    const QString red = solid(QStringLiteral("red.png"), QSize(72, 48), qRgb(255, 0, 0));
    const QString blue = solid(QStringLiteral("blue.png"), QSize(72, 48), qRgb(0, 0, 255));
    FrameSource frames({entry(red, 0, 4, 5), entry(blue, 0, 2, 5), entry(red, 0, 0, 5)}, ntscDvd());
    frames.prepare();
    std::vector<encoder::VideoSource> sources(4);
    for (encoder::VideoSource& source : sources)
        frames.deliverFrame(source);
    EXPECT_EQ(sources[0].frame().pixel(360, 240), qRgb(255, 0, 0));
    EXPECT_DOUBLE_EQ(sources[0].frameRate().value(), 0.25);
    EXPECT_EQ(sources[1].frame().pixel(360, 240), qRgb(0, 0, 255));
    EXPECT_DOUBLE_EQ(sources[1].frameRate().value(), 0.5);
    EXPECT_EQ(sources[2].frame().pixel(360, 240), qRgb(255, 0, 0));
    EXPECT_EQ(sources[2].frameRate(), 29.0); // no interval: one period
    EXPECT_TRUE(sources[3].isFinished());
}

TEST_F(FrameSourceTest, UnreadablePictureIsBlackForItsSegmentAndNamed)
{
    const QString red = solid(QStringLiteral("red.png"), QSize(72, 48), qRgb(255, 0, 0));
    const QString missing = m_dir.filePath(QStringLiteral("gone.jpg"));
    FrameSourceSettings settings = ntscDvd();
    settings.fadePrevious = false;
    FrameSource frames({entry(red, 1, 1, 0), entry(missing, 1, 1, 0), entry(red, 1, 1, 0)},
                       settings);
    frames.prepare();
    QImage frame;
    int count = 0;
    std::vector<QRgb> centre;
    while (frames.renderNextFrame(frame)) {
        centre.push_back(frame.pixel(10, 10));
        ++count;
    }
    EXPECT_EQ(count, 90);
    EXPECT_EQ(centre[59], qRgb(0, 0, 0));
    EXPECT_EQ(centre[89], qRgb(255, 0, 0));
    ASSERT_EQ(frames.unreadablePictures().size(), 1);
    EXPECT_TRUE(frames.unreadablePictures().front().contains(missing));
}

TEST_F(FrameSourceTest, FirstFrameIsStretchedAndNotCounted)
{
    // A 4:3 picture, red on the left half and blue on the right, fills the whole 720 x 480 frame.
    QImage halves(400, 300, QImage::Format_RGB32);
    halves.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    const QString first = m_dir.filePath(QStringLiteral("first.png"));
    ASSERT_TRUE(halves.save(first));
    const QString green = solid(QStringLiteral("green.png"), QSize(72, 48), qRgb(0, 255, 0));
    FrameSourceSettings settings = ntscDvd();
    settings.firstFrameFile = first;
    settings.pixelAspect = 8.0 / 9; // the first frame fills the frame whatever its pixels
    FrameSource frames({entry(green, 0, 3)}, settings);
    frames.prepare();
    encoder::VideoSource source;
    frames.deliverFrame(source);
    EXPECT_EQ(source.frame().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(source.frame().pixel(0, 479), qRgb(255, 0, 0));
    EXPECT_EQ(source.frame().pixel(719, 0), qRgb(0, 0, 255));
    EXPECT_EQ(source.frameRate(), 29.0);
    EXPECT_EQ(frames.frameCounter(), 0);
    EXPECT_EQ(frames.lastFramePicture(), -1);
    encoder::VideoSource next;
    frames.deliverFrame(next);
    EXPECT_EQ(next.frame().pixel(360, 240), qRgb(0, 255, 0));
    EXPECT_EQ(frames.frameCounter(), 1);
}

// Numbers outside the filter list do not resample: the fitted area shows the picture's top-left
// part at its own size.
TEST_F(FrameSourceTest, FiltersOutsideTheListCutThePicture)
{
    QImage halves(1600, 900, QImage::Format_RGB32);
    halves.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 900; ++y)
        for (int x = 800; x < 1600; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = m_dir.filePath(QStringLiteral("halves.png"));
    ASSERT_TRUE(halves.save(path));
    for (int filter : {2, 10, 11}) {
        const ComposedPicture composed =
            composePicture(path, QSize(720, 480), resampleFilterNumbered(filter));
        ASSERT_FALSE(composed.error.has_value());
        EXPECT_EQ(composed.canvas.pixel(700, 240) & 0xffffffu, filter == 2 ? 0x0000ffu : 0xff0000u)
            << filter;
        EXPECT_EQ(composed.canvas.pixel(700, 20) & 0xffffffu, 0u)
            << filter; // above the fitted area
    }
    // With pixels twice as wide as high the cut keeps the picture's scale on the screen: the
    // fitted 426 x 480 pixels show 852 x 480 of the picture, so its blue half (from column 800)
    // begins at 147 + 400.
    const ComposedPicture wide = composePicture(path, QSize(720, 480), std::nullopt, 2.0);
    ASSERT_FALSE(wide.error.has_value());
    EXPECT_EQ(wide.canvas.pixel(150, 240) & 0xffffffu, 0xff0000u);
    EXPECT_EQ(wide.canvas.pixel(545, 240) & 0xffffffu, 0xff0000u);
    EXPECT_EQ(wide.canvas.pixel(549, 240) & 0xffffffu, 0x0000ffu);
    EXPECT_EQ(wide.canvas.pixel(574, 240) & 0xffffffu, 0u); // right of the fitted area
}

// A JPEG that decodes only in part shows what could be decoded, and is named.
TEST_F(FrameSourceTest, DamagedPictureIsShownAsFarAsItGoesAndNamed)
{
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&buffer, "jpeg", 90));
    const QString cut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg.left(jpeg.size() / 2));
    file.close();
    FrameSource frames({entry(cut, 0, 2)}, ntscDvd());
    frames.prepare();
    QImage frame;
    ASSERT_TRUE(frames.renderNextFrame(frame));
    EXPECT_EQ(qGreen(frame.pixel(360, 10)), 200);
    EXPECT_EQ(frame.pixel(360, 470), qRgb(0, 0, 0));
    EXPECT_TRUE(frames.unreadablePictures().isEmpty());
    ASSERT_EQ(frames.damagedPictures().size(), 1);
    EXPECT_TRUE(frames.damagedPictures().front().contains(cut));
    EXPECT_TRUE(frames.damagedPictures().front().contains(QStringLiteral("damaged")));
}

// A first frame larger than the image reader takes by default is still shown.
TEST_F(FrameSourceTest, LargeFirstFrameIsShown)
{
    QImage large(8000, 6000, QImage::Format_RGB32);
    large.fill(qRgb(200, 0, 0));
    const QString first = m_dir.filePath(QStringLiteral("large.jpg"));
    ASSERT_TRUE(large.save(first, "jpeg", 50));
    large = QImage();
    FrameSourceSettings settings = ntscDvd();
    settings.firstFrameFile = first;
    FrameSource frames({}, settings);
    frames.prepare();
    QImage frame;
    ASSERT_TRUE(frames.renderNextFrame(frame));
    EXPECT_TRUE(frames.unreadablePictures().isEmpty())
        << frames.unreadablePictures().join(u' ').toStdString();
    EXPECT_NEAR(qRed(frame.pixel(360, 240)), 200, 4);
    EXPECT_NEAR(qRed(frame.pixel(719, 479)), 200, 4);
}

TEST_F(FrameSourceTest, UnreadableFirstFrameIsBlackAndNamed)
{
    const QString green = solid(QStringLiteral("green.png"), QSize(72, 48), qRgb(0, 255, 0));
    FrameSourceSettings settings = ntscDvd();
    settings.firstFrameFile = m_dir.filePath(QStringLiteral("title.jpg"));
    FrameSource frames({entry(green, 0, 3)}, settings);
    frames.prepare();
    QImage frame;
    ASSERT_TRUE(frames.renderNextFrame(frame));
    EXPECT_EQ(frame.pixel(360, 240), qRgb(0, 0, 0));
    ASSERT_EQ(frames.unreadablePictures().size(), 1);
    EXPECT_TRUE(frames.unreadablePictures().front().contains(settings.firstFrameFile));
}

TEST(FrameSourceEmptyTest, ShowWithoutPicturesFinishesAtOnce)
{
    FrameSource frames({}, FrameSourceSettings{});
    frames.prepare();
    encoder::VideoSource source;
    frames.deliverFrame(source);
    EXPECT_TRUE(source.isFinished());
}

} // namespace
} // namespace lumetta
