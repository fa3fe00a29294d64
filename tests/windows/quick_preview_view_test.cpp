#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/gui_test_support.h"
#include "media/bitmap_image.h"
#include "transitions/transition_engine.h"
#include "windows/quick_preview_view.h"
#include "windows/transition_view.h"

namespace lumetta {
namespace {

QImage solidImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until `done` holds or `limitMs` passed; returns `done()`.
template <typename Predicate> bool processEventsUntil(Predicate done, int limitMs = 5000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(5);
    if (!done())
        loop.exec();
    return done();
}

TEST(TransitionView, PaintsTheEnginesFrameOnItsBackgroundAndRepaintsAtOnce)
{
    testing::testApplication();
    TransitionView view;
    view.resize(80, 60);
    view.setColor(QColor(0, 0, 255));
    view.show();
    ASSERT_TRUE(processEventsUntil(
        [&] { return view.windowHandle() != nullptr && view.windowHandle()->isExposed(); }));
    PaintCounter counter;
    view.installEventFilter(&counter);

    // A red 40x30 picture comes in with "Expand from left" from the blue background.
    const QImage red = solidImage(40, 30, QColor(255, 0, 0));
    view.setPicture(red);
    view.setStyle(2);
    view.execute();
    ASSERT_TRUE(view.busy());
    EXPECT_EQ(view.pictureRect(), QRect(0, 0, 40, 30));

    const int paintsBefore = counter.paints;
    view.setProgress(50);
    EXPECT_GT(counter.paints, paintsBefore) << "the frame is painted before setProgress returns";

    transitions::TransitionEngine reference;
    reference.setColor(0x0000FF);
    reference.setPicture(bitmapFromImage(red));
    reference.setStyle(2);
    reference.execute();
    reference.setProgress(50);
    const QImage expected = imageFromBitmap(reference.screen());
    EXPECT_EQ(view.screenImage(), expected);

    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(80, 60));
    EXPECT_EQ(shown.copy(0, 0, 40, 30), expected);
    EXPECT_EQ(shown.pixelColor(60, 10), QColor(0, 0, 255)); // beside the picture
    EXPECT_EQ(shown.pixelColor(20, 50), QColor(0, 0, 255)); // below it
    // Halfway through, the left part is red and the right part still the blue background.
    EXPECT_EQ(shown.pixelColor(2, 15), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(38, 15), QColor(0, 0, 255));

    // Setting the same progress again renders and paints nothing.
    const int paintsAfter = counter.paints;
    view.setProgress(50);
    EXPECT_EQ(counter.paints, paintsAfter);

    view.setProgress(100);
    view.stop();
    EXPECT_FALSE(view.busy());
    EXPECT_EQ(view.screenImage(), red);
}

TEST(TransitionView, NextTransitionStartsFromWhatWasPaintedAndClearLeavesTheBackground)
{
    testing::testApplication();
    TransitionView view;
    view.resize(60, 50);
    view.setColor(QColor(0, 128, 0));
    view.show();

    view.setPicture(solidImage(20, 20, QColor(255, 0, 0)));
    view.execute();
    view.setProgress(100);
    view.stop();

    // A larger picture with style 0 and no custom drawing: the frames show the outgoing picture,
    // which is the red square on the green background, until progress 100.
    view.setPicture(solidImage(40, 30, QColor(255, 255, 255)));
    view.setStyle(0);
    view.execute();
    view.setProgress(60);
    const QImage outgoing = view.screenImage();
    ASSERT_EQ(outgoing.size(), QSize(40, 30));
    EXPECT_EQ(outgoing.pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(outgoing.pixelColor(30, 25), QColor(0, 128, 0));

    view.clear(); // ignored while busy
    EXPECT_FALSE(view.screenImage().isNull());
    view.stop();
    view.clear();
    EXPECT_TRUE(view.screenImage().isNull());
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(0, 128, 0));
}

class QuickPreviewViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::testApplication();
        ASSERT_TRUE(m_dir.isValid());
        m_view.resize(100, 100);
        m_view.show();
        QObject::connect(&m_view, &QuickPreviewView::previewFinished, &m_view,
                         [this] { ++m_finished; });
    }

    QImage shown() { return m_view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir m_dir;
    QuickPreviewView m_view;
    int m_finished = 0;
};

TEST_F(QuickPreviewViewTest, StyleWithoutEffectShowsThePictureAtOnceWithItsTrueShape)
{
    // A 2:1 picture in a square view: full width, black bands above and below.
    const QString wide =
        testing::writePicture(m_dir, QStringLiteral("wide.png"), 64, 32, QColor(200, 0, 0));
    for (const int style : {0, 119, 154}) {
        m_view.clear();
        m_view.showPicture(wide, style, 500);
        EXPECT_FALSE(m_view.isAnimating()) << style;
        const QImage image = shown();
        EXPECT_EQ(image.pixelColor(50, 50), QColor(200, 0, 0)) << style;
        EXPECT_EQ(image.pixelColor(2, 30), QColor(200, 0, 0)) << style;
        EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::black)) << style;
        EXPECT_EQ(image.pixelColor(50, 80), QColor(Qt::black)) << style;
    }
    EXPECT_EQ(m_finished, 3);

    // A zero duration is a cut whatever the style.
    const QString blue =
        testing::writePicture(m_dir, QStringLiteral("blue.png"), 50, 50, QColor(0, 0, 200));
    m_view.showPicture(blue, 118, 0);
    EXPECT_FALSE(m_view.isAnimating());
    EXPECT_EQ(shown().pixelColor(50, 5), QColor(0, 0, 200));
}

TEST_F(QuickPreviewViewTest, MissingOrBrokenFileLeavesTheViewBlack)
{
    const QString red =
        testing::writePicture(m_dir, QStringLiteral("red.png"), 40, 40, QColor(255, 0, 0));
    const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    for (const QString& bad : {m_dir.filePath(QStringLiteral("missing.png")), broken}) {
        m_view.showPicture(red, 0, 0);
        ASSERT_EQ(shown().pixelColor(50, 50), QColor(255, 0, 0));
        m_view.showPicture(bad, 1, 500);
        EXPECT_FALSE(m_view.isAnimating());
        const QImage image = shown();
        EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::black)) << bad.toStdString();
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black)) << bad.toStdString();
    }
}

TEST_F(QuickPreviewViewTest, EffectRunsToThePictureAndANewerPreviewReplacesIt)
{
    const QString red =
        testing::writePicture(m_dir, QStringLiteral("red.png"), 40, 40, QColor(255, 0, 0));
    const QString green =
        testing::writePicture(m_dir, QStringLiteral("green.png"), 40, 40, QColor(0, 200, 0));

    // "Fade" over 150 ms from black: animating at first, then the red picture.
    m_view.showPicture(red, 118, 150);
    EXPECT_TRUE(m_view.isAnimating());
    EXPECT_EQ(m_finished, 0);
    EXPECT_TRUE(processEventsUntil([&] { return m_finished == 1; }));
    EXPECT_FALSE(m_view.isAnimating());
    EXPECT_EQ(shown().pixelColor(50, 50), QColor(255, 0, 0));

    // A long effect is replaced at once by a newer preview; the replaced one never finishes.
    m_view.showPicture(green, 1, 60000);
    EXPECT_TRUE(m_view.isAnimating());
    m_view.showPicture(red, 0, 500);
    EXPECT_FALSE(m_view.isAnimating());
    EXPECT_EQ(m_finished, 2);
    EXPECT_EQ(shown().pixelColor(50, 50), QColor(255, 0, 0));
}

// A transition starts from the picture it is given (black without one), not from what the
// view shows: previewing the picture shown again still shows the effect.
TEST_F(QuickPreviewViewTest, TransitionStartsFromTheGivenPictureWhateverIsShown)
{
    const QString red =
        testing::writePicture(m_dir, QStringLiteral("red.png"), 40, 40, QColor(255, 0, 0));
    const QString green =
        testing::writePicture(m_dir, QStringLiteral("green.png"), 40, 40, QColor(0, 200, 0));
    m_view.showPicture(green, 0, 0);
    ASSERT_EQ(shown().pixelColor(50, 50), QColor(0, 200, 0));

    m_view.showTransition(red, green, 1, 60000);
    EXPECT_TRUE(m_view.isAnimating());
    EXPECT_EQ(shown().pixelColor(50, 50), QColor(255, 0, 0));
    m_view.showTransition(QString(), green, 1, 60000);
    EXPECT_EQ(shown().pixelColor(50, 50), QColor(Qt::black));
    m_view.showTransition(m_dir.filePath(QStringLiteral("missing.png")), green, 1, 60000);
    EXPECT_EQ(shown().pixelColor(50, 50), QColor(Qt::black));
}

TEST_F(QuickPreviewViewTest, ResizedViewFitsThePictureToItsNewSize)
{
    const QString wide =
        testing::writePicture(m_dir, QStringLiteral("wide.png"), 64, 32, QColor(200, 0, 0));
    // During an effect: the picture ends fitted to the new size, not to the old one.
    m_view.showPicture(wide, 118, 150);
    m_view.resize(200, 100);
    ASSERT_TRUE(processEventsUntil([&] { return m_finished == 1; }));
    QImage image = shown();
    EXPECT_EQ(image.pixelColor(3, 50), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(196, 3), QColor(200, 0, 0));

    // At rest: the picture is fitted again at once.
    m_view.resize(100, 200);
    image = shown();
    EXPECT_EQ(image.pixelColor(50, 100), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::black));
}

TEST(PreviewEffectTable, EachEffectIsDrawnWithTheStyleThatNamesIt)
{
    int withEffect = 0;
    for (int style = 0; style <= transitions::kStyleCount; ++style) {
        const std::string_view effect = PreviewEffectTable[static_cast<std::size_t>(style)];
        if (effect.empty()) {
            EXPECT_EQ(previewEffectStyle(effect), 0);
            continue;
        }
        ++withEffect;
        EXPECT_EQ(previewEffectStyle(effect), style) << effect;
    }
    EXPECT_EQ(withEffect, transitions::kStyleCount + 1 - 14); // 0, 9, 21, ... have none
    EXPECT_EQ(previewEffectStyle("peNoSuchEffect"), 0);
}

} // namespace
} // namespace lumetta
