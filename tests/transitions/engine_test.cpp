/*
 * Tests TransitionEngine the way a caller drives it. setPicture loads the incoming picture,
 * execute starts a transition from what the screen shows, setProgress renders frames into
 * screen(), and stop ends the transition. The fixture finishes one transition so kFirst is on
 * screen, then counts rendered frames through the after-frame callback. Tests cover when frames
 * render, callback order, clamping, style names, clear with its background colour, and how the
 * outgoing picture is sized.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transitions/effects.h"
#include "transitions/transition_engine.h"

namespace lumetta::transitions {
namespace {

// Two distinct solid colours; tests swap between them so that each transition changes every pixel.
constexpr std::uint32_t kFirst = 0x00102030u;
constexpr std::uint32_t kSecond = 0x00c0b0a0u;

// An engine that shows a plain picture of kFirst and has a transition to kSecond under way.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A whole transition to kFirst is run and stopped, so every test begins with kFirst on the
        // screen.
        m_engine.setPicture(Bitmap(8, 6, kFirst));
        m_engine.execute();
        m_engine.setProgress(100);
        m_engine.stop();
        // Installed only after that warm-up run, so m_frames starts at zero and counts only frames
        // the test itself causes.
        m_engine.setOnAfterNewFrame([this](const Bitmap&, Bitmap&) { ++m_frames; });
        m_engine.setPicture(Bitmap(8, 6, kSecond));
    }

    TransitionEngine m_engine;
    int m_frames = 0;
};

TEST_F(EngineTest, ProgressRendersOnlyWhenBusyAndChanged)
{
    m_engine.setProgress(40); // idle: ignored
    EXPECT_EQ(m_engine.progress(), 100);
    EXPECT_EQ(m_frames, 0);

    m_engine.setStyle(5);
    m_engine.execute();
    EXPECT_TRUE(m_engine.busy());
    // execute resets progress to 0 and shows the outgoing picture without rendering a counted
    // frame.
    EXPECT_EQ(m_engine.progress(), 0);
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, kFirst));
    m_engine.setProgress(0); // unchanged: nothing rendered
    EXPECT_EQ(m_frames, 0);
    // With style 5 at progress 50, column 3 of 8 already shows the incoming picture while column 4
    // still shows the outgoing one.
    m_engine.setProgress(50);
    EXPECT_EQ(m_frames, 1);
    EXPECT_EQ(m_engine.screen().pixel(3, 0), kSecond);
    EXPECT_EQ(m_engine.screen().pixel(4, 0), kFirst);
    m_engine.setProgress(50);
    EXPECT_EQ(m_frames, 1);
    m_engine.setProgress(250); // above 100 counts as 100
    EXPECT_EQ(m_engine.progress(), 100);
    // The clamped 100 differs from the previous 50, so one more frame is rendered.
    EXPECT_EQ(m_frames, 2);
    EXPECT_TRUE(m_engine.busy()); // stays busy until stopped
    m_engine.setProgress(0);      // back to the outgoing picture alone
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, kFirst));
    m_engine.stop();
    EXPECT_FALSE(m_engine.busy());
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, kFirst)); // keeps the last frame
    m_engine.stop();                                    // idle: ignored
}

TEST_F(EngineTest, ProgressOneHundredShowsTheIncomingPictureWhateverTheStyle)
{
    // Alternate the two pictures so that every transition really changes the screen.
    for (int style = 0; style <= kStyleCount; ++style) {
        // After each stop the screen keeps the last incoming picture, so the next one must be the
        // other colour; odd styles bring kFirst back.
        const std::uint32_t incoming = style % 2 == 0 ? kSecond : kFirst;
        m_engine.setPicture(Bitmap(8, 6, incoming));
        m_engine.setStyle(style);
        m_engine.execute();
        // An intermediate frame first, so that 100 is a change and is reached from a partly drawn
        // screen.
        m_engine.setProgress(37);
        m_engine.setProgress(100);
        ASSERT_EQ(m_engine.screen(), Bitmap(8, 6, incoming)) << style;
        m_engine.stop();
    }
}

TEST_F(EngineTest, EventsInOrderAndCustomDrawNeverSeesZeroOrOneHundred)
{
    std::vector<std::string> calls;
    std::vector<int> customProgress;
    m_engine.setOnBeforeNewFrame([&](const Bitmap& incoming, Bitmap& screen) {
        EXPECT_EQ(incoming, Bitmap(8, 6, kSecond));
        EXPECT_EQ(screen, Bitmap(8, 6, kFirst)); // every frame starts from the outgoing picture
        calls.push_back("before");
    });
    m_engine.setOnCustomDraw([&](const Bitmap&, Bitmap& screen) {
        customProgress.push_back(m_engine.progress());
        // This pixel would carry into the next frame if frames were drawn over the previous one,
        // and the before-frame check would then fail.
        screen.setPixel(0, 0, 0x00ffffffu);
        calls.push_back("custom");
    });
    m_engine.setOnAfterNewFrame([&](const Bitmap&, Bitmap&) { calls.push_back("after"); });
    // Name lookup ignores case, so "CUSTOM" selects style 0.
    m_engine.setStyleName("CUSTOM");
    ASSERT_EQ(m_engine.style(), 0);
    m_engine.execute();
    // From progress 0 the first 0 renders nothing; 1, 50, 99, 100, 0 and 100 each render a frame,
    // six in all, and only the three strictly between 0 and 100 reach the custom draw.
    for (const int progress : {0, 1, 50, 99, 100, 0, 100})
        m_engine.setProgress(progress);
    EXPECT_EQ(customProgress, (std::vector<int>{1, 50, 99}));
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
              (std::vector<std::string>{"before", "custom", "after", "before", "custom", "after"}));
    // Three frames with custom draw make three calls each; the frames at 100, 0 and 100 make two
    // each: 9 + 6 = 15.
    EXPECT_EQ(calls.size(), 3u * 3u + 3u * 2u);
}

TEST_F(EngineTest, CustomStyleWithoutHandlerIsACut)
{
    m_engine.setStyle(0);
    m_engine.execute();
    // Style 0 without a handler keeps the outgoing picture up to 99 and switches whole at 100.
    m_engine.setProgress(99);
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, kFirst));
    m_engine.setProgress(100);
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, kSecond));
}

TEST_F(EngineTest, ExecuteNeedsAPictureAndAnIdleEngine)
{
    m_engine.setPicture(Bitmap());
    m_engine.execute();
    EXPECT_FALSE(m_engine.busy());
    m_engine.setPicture(Bitmap(8, 6, kSecond));
    m_engine.execute();
    m_engine.setProgress(30);
    // A new picture loaded while busy leaves the running transition alone, as width 8 and progress
    // 30 show.
    m_engine.setPicture(Bitmap(4, 4, 0));
    m_engine.execute(); // busy: ignored, the running transition goes on
    EXPECT_EQ(m_engine.screen().width(), 8);
    EXPECT_EQ(m_engine.progress(), 30);
}

TEST_F(EngineTest, ClearOnlyWhenIdleAndTheNextTransitionStartsFromTheBackground)
{
    m_engine.setColor(0x000000ffu);
    m_engine.setStyle(151); // draws nothing before 100: frames show the outgoing picture
    m_engine.execute();
    m_engine.clear(); // busy: ignored
    m_engine.setProgress(10);
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, kFirst));
    m_engine.stop();
    m_engine.clear();
    EXPECT_TRUE(m_engine.screen().isEmpty());
    m_engine.clear(); // nothing shown: ignored
    // With nothing shown, the outgoing picture is the picture's size filled with the colour set
    // above.
    m_engine.execute();
    m_engine.setProgress(10);
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, 0x000000ffu));
}

TEST_F(EngineTest, StyleChangeDuringATransitionTakesEffectAtTheNextFrame)
{
    m_engine.setStyle(10);
    m_engine.execute();
    m_engine.setProgress(50);
    EXPECT_EQ(m_engine.screen().pixel(0, 0), kFirst);
    // Takes effect at the next setProgress call without restarting the transition.
    m_engine.setStyle(118);
    m_engine.setProgress(51);
    // Each byte is (49 * outgoing + 51 * incoming) div 100, 105 for all three here.
    EXPECT_EQ(m_engine.screen(), Bitmap(8, 6, 0x00696969u));
}

TEST(TransitionEngine, OutgoingPictureIsWhatWasShownWhereThePictureLies)
{
    TransitionEngine engine;
    EXPECT_EQ(engine.style(), 51);
    EXPECT_EQ(engine.step(), 4);
    EXPECT_TRUE(engine.screen().isEmpty());
    engine.setStyle(151);
    engine.setPicture(Bitmap(4, 3, kFirst));
    engine.execute();
    engine.setProgress(5);
    EXPECT_EQ(engine.screen(), Bitmap(4, 3, 0)); // black where nothing was shown
    engine.setProgress(100);
    engine.stop();
    // The new picture is wider (6) but shorter (2) than the 4x3 screen, so the outgoing picture is
    // the old screen placed at the top-left and cut to 6x2, black beyond column 3.
    engine.setPicture(Bitmap(6, 2, kSecond));
    engine.execute();
    engine.setProgress(5);
    Bitmap expected(6, 2, 0);
    expected.fill(kFirst, {0, 0, 4, 2});
    EXPECT_EQ(engine.screen(), expected);
}

TEST(TransitionEngine, StepStyleAndStyleNameRules)
{
    TransitionEngine engine;
    struct StepCase
    {
        int written, stored;
    };
    // setStep clamps into 1..100: 0 and -3 become 1, 250 becomes 100, and 17 stays.
    for (const StepCase c :
         {StepCase{0, 1}, StepCase{250, 100}, StepCase{-3, 1}, StepCase{17, 17}}) {
        engine.setStep(c.written);
        EXPECT_EQ(engine.step(), c.stored) << c.written;
    }

    engine.setStyle(155);
    // The out-of-range styles 155 and -1 are both ignored, so the default 51 remains.
    engine.setStyle(-1);
    EXPECT_EQ(engine.style(), 51);
    // Matching ignores case and picks style 18, although style 33 reports the same name.
    engine.setStyleName("expand from bottom");
    EXPECT_EQ(engine.style(), 18);
    engine.setStyle(33);
    EXPECT_EQ(engine.styleName(), "Expand from bottom");
    engine.setStyleName("no such effect");
    EXPECT_EQ(engine.style(), 33);
    engine.setStyleName("custom");
    EXPECT_EQ(engine.style(), 0);
    EXPECT_EQ(engine.styleName(), "Custom");
    engine.setStyle(118); // switching to a pixel style mid-transition needs nothing special
    EXPECT_EQ(engine.styleName(), "Fade");
}

} // namespace
} // namespace lumetta::transitions
