/*
 * Keeps the engine's state between execute() and stop(). execute() freezes what is shown into an
 * outgoing copy and takes the picture as the incoming one. While busy, each setProgress() or
 * redraw() rebuilds the whole screen from those two through renderFrame(). stop() drops both
 * copies but keeps the screen, so the next execute() starts from the last frame; clear() empties
 * the screen only when idle.
 */
#include "transitions/transition_engine.h"

#include <algorithm>
#include <cctype>

#include "transitions/effects.h"

namespace lumetta::transitions {

namespace {

constexpr std::string_view kCustomName = "Custom";

// Sizes must match before the byte-wise compare; the cast to unsigned char keeps std::tolower
// defined for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char left, char right) {
               return std::tolower(static_cast<unsigned char>(left)) ==
                      std::tolower(static_cast<unsigned char>(right));
           });
}

} // namespace

TransitionEngine::TransitionEngine() = default;

TransitionEngine::~TransitionEngine()
{
    stop();
}

void TransitionEngine::setStyle(int style)
{
    // All bitmaps are 32-bit here, so the pixel styles need no format switch.
    if (style < 0 || style > kStyleCount || style == m_style)
        return;
    m_style = style;
}

std::string TransitionEngine::styleName() const
{
    if (m_style == 0)
        return std::string(kCustomName);
    return std::string(transitions::styleName(m_style));
}

void TransitionEngine::setStyleName(std::string_view name)
{
    // "Custom" is checked first because styleByName() returning 0 is treated as no match, so only
    // this branch can select style 0.
    if (equalsIgnoringCase(name, kCustomName)) {
        setStyle(0);
        return;
    }
    const int style = styleByName(name);
    if (style != 0)
        setStyle(style);
}

void TransitionEngine::setStep(int step)
{
    m_step = std::clamp(step, 1, 100);
}

void TransitionEngine::setPicture(Bitmap picture)
{
    m_picture = std::move(picture);
}

void TransitionEngine::setProgress(int progress)
{
    // Clamping comes before the comparison, so writing 150 while already at 100 renders nothing.
    progress = std::clamp(progress, 0, 100);
    if (!m_busy || progress == m_progress)
        return;
    m_progress = progress;
    renderFrame();
}

void TransitionEngine::execute()
{
    if (m_picture.isEmpty() || m_busy)
        return;
    m_busy = true;
    // If building the outgoing copy throws, both copies are dropped and busy is cleared before
    // rethrowing, so the engine is left idle rather than half started.
    try {
        const int width = m_picture.width();
        const int height = m_picture.height();
        // What is shown where the picture will lie: the last frame, the background elsewhere.
        Bitmap outgoing(width, height, m_color);
        // The screen may still have the previous picture's size: after a 320x240 frame, a 640x480
        // picture gets the old frame in its top-left 320x240 and m_color elsewhere; with an empty
        // screen it is all background.
        const Rect shown = m_screen.rect().intersected(outgoing.rect());
        if (!shown.isEmpty())
            copyRect(outgoing, shown, m_screen, shown);
        m_outgoing = std::move(outgoing);
        m_incoming = m_picture;
        m_screen = m_outgoing;
        // No frame is rendered here; the screen already holds the outgoing picture, which is what
        // a frame at progress 0 draws, apart from the events. A following setProgress(0) is
        // ignored because the value is unchanged.
        m_progress = 0;
    } catch (...) {
        m_incoming = Bitmap();
        m_outgoing = Bitmap();
        m_busy = false;
        throw;
    }
}

void TransitionEngine::redraw()
{
    if (m_busy)
        renderFrame();
}

void TransitionEngine::stop()
{
    if (!m_busy)
        return;
    m_busy = false;
    m_incoming = Bitmap();
    m_outgoing = Bitmap();
}

void TransitionEngine::clear()
{
    if (m_busy || m_screen.isEmpty())
        return;
    m_screen = Bitmap();
}

void TransitionEngine::renderFrame()
{
    // Every frame starts again from the untouched outgoing picture.
    copyRect(m_screen, m_screen.rect(), m_outgoing, m_outgoing.rect());
    if (m_onBeforeNewFrame)
        m_onBeforeNewFrame(m_incoming, m_screen);
    const Rect bounds = m_screen.rect();
    if (m_progress == 100) {
        // At 100 the incoming picture is copied whole, whatever the style; at 0 only the outgoing
        // picture remains.
        copyRect(m_screen, bounds, m_incoming, m_incoming.rect());
    } else if (m_progress != 0) {
        if (m_style == 0) {
            if (m_onCustomDraw)
                m_onCustomDraw(m_incoming, m_screen);
        } else {
            effect(m_style).draw(m_screen, m_incoming, bounds, m_step, m_progress);
        }
    }
    if (m_onAfterNewFrame)
        m_onAfterNewFrame(m_incoming, m_screen);
}

} // namespace lumetta::transitions
