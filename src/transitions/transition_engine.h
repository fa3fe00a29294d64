#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "transitions/bitmap.h"

namespace lumetta::transitions {

// The transition engine: shows one picture and brings the next one in, frame by frame, with one
// of the numbered styles of the effect table. It has no window: what it "shows" is its screen
// bitmap lying at (0, 0) on a background of `color()`. A window that paints the engine fills its
// area with `color()` and draws `screen()` unscaled at its top-left corner.
//
// Typical use, once per picture:
//     if (engine.busy()) engine.stop();
//     engine.clear();                       // optional: start from the background
//     engine.setPicture(picture);
//     engine.setStyle(style); engine.setStep(step);
//     engine.execute();
//     for each frame: engine.setProgress(v); read engine.screen() (or use onAfterNewFrame)
//
// States: idle with nothing shown (after construction and clear()), idle showing the last
// frame (after stop()), busy (from execute() to stop()). Reaching progress 100 does not end a
// transition: it stays busy until stop().
class TransitionEngine
{
public:
    // Called with the incoming picture and the screen bitmap being drawn.
    using FrameEvent = std::function<void(const Bitmap& incoming, Bitmap& screen)>;

    static constexpr int kDefaultStyle = 51;
    static constexpr int kDefaultStep = 4;

    TransitionEngine();
    ~TransitionEngine();
    TransitionEngine(const TransitionEngine&) = delete;
    TransitionEngine& operator=(const TransitionEngine&) = delete;

    // 0 is custom drawing through onCustomDraw; 1 to 154 select an entry of the effect table.
    // Values outside 0 to 154 are ignored. May change during a transition: the next frame uses it.
    int style() const { return m_style; }
    void setStyle(int style);

    // "Custom" for style 0, otherwise the table name of the style. Writing selects "Custom" or the
    // first style whose name matches without regard to letter case; an unknown name is ignored.
    std::string styleName() const;
    void setStyleName(std::string_view name);

    // 1 to 100; 0 (or less) becomes 1, values above 100 become 100. The effects scale sizes by it.
    int step() const { return m_step; }
    void setStep(int step);

    // The incoming picture of the next execute(). Setting it changes nothing on screen.
    const Bitmap& picture() const { return m_picture; }
    void setPicture(Bitmap picture);

    // Background colour (0x00RRGGBB, the pixel layout of Bitmap); black by default. It stands
    // where nothing has been shown when a transition starts.
    std::uint32_t color() const { return m_color; }
    void setColor(std::uint32_t color) { m_color = color; }

    // 0 to 100. Writing renders one frame when busy and the value differs from the current one;
    // values above 100 become 100, below 0 become 0. Writes while idle are ignored.
    int progress() const { return m_progress; }
    void setProgress(int progress);

    bool busy() const { return m_busy; }

    // Starts a transition from what is shown where the picture lies (the last frame, background
    // colour where nothing was shown) to picture(). Progress becomes 0 without rendering.
    // Does nothing when the picture is empty or a transition is busy.
    void execute();
    // While busy, the pictures every frame is drawn from: what was shown when the transition
    // started and the incoming picture (both the picture's size). Pictures that move are drawn
    // into them before a frame; redraw() then renders the frame at the current progress.
    Bitmap& outgoingPicture() { return m_outgoing; }
    Bitmap& incomingPicture() { return m_incoming; }
    void redraw();
    // Ends a busy transition; the screen keeps the last frame. Does nothing when idle.
    void stop();
    // When idle and something is shown, empties the screen so that only the background remains.
    // Does nothing while busy.
    void clear();

    // The frame buffer, exactly the picture's size; empty before the first execute() and after
    // clear().
    const Bitmap& screen() const { return m_screen; }

    // Per rendered frame: onBeforeNewFrame, then the effect (or onCustomDraw for style 0), then
    // onAfterNewFrame. Unset events are skipped.
    void setOnBeforeNewFrame(FrameEvent event) { m_onBeforeNewFrame = std::move(event); }
    void setOnAfterNewFrame(FrameEvent event) { m_onAfterNewFrame = std::move(event); }
    void setOnCustomDraw(FrameEvent event) { m_onCustomDraw = std::move(event); }

private:
    void renderFrame();

    int m_style = kDefaultStyle;
    int m_step = kDefaultStep;
    int m_progress = 0;
    bool m_busy = false;
    std::uint32_t m_color = 0;
    Bitmap m_picture;
    Bitmap m_screen;
    Bitmap m_incoming;
    Bitmap m_outgoing;
    FrameEvent m_onBeforeNewFrame;
    FrameEvent m_onAfterNewFrame;
    FrameEvent m_onCustomDraw;
};

} // namespace lumetta::transitions
