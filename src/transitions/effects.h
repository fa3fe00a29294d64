#pragma once

#include <array>
#include <string_view>

#include "transitions/bitmap.h"

namespace lumetta::transitions {

// Number of transition styles in the effect table: styles 1 to kStyleCount. Style 0 is the
// engine's custom drawing and has no entry.
inline constexpr int kStyleCount = 154;
inline constexpr int kFadeStyle = 118;

// How a style draws its frames.
enum class EffectFamily
{
    Expand,  // the whole incoming picture squeezed into a growing area
    Slide,   // the incoming picture at full size moving in
    Reveal,  // a growing part of the incoming picture shown in place
    ZoomIn,  // a growing part of the incoming picture, magnified, settling into place
    BuildUp, // a revealed part plus the next strip smeared over the rest
    Unroll,  // a revealed part plus a mirrored roll at its edge
    Push,    // the outgoing picture moves or squeezes aside for the incoming one
    Region,  // the incoming picture drawn through a clip region
    Pixels,  // pixel by pixel: the fade and the pivots
    None     // nothing drawn
};

// The quantities every effect derives from the picture's size, the progress P and the step:
// X and Y grow with the progress and keep the picture's aspect ratio (both scaled through the
// longer side); S is the longer side times step / 90, at least 1 so that nothing divides by it
// or advances by it in steps of 0.
struct ProgressExtents
{
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int stepSize = 1;
};
ProgressExtents progressExtents(const Rect& bounds, int step, int progress);

// a * b / c with a 64-bit product, rounded to the nearest integer (halves away from zero);
// 0 when c is 0.
int mulDiv(int a, int b, int c);

struct EffectFrame; // the drawing state of one call, private to the effect library

struct Effect
{
    std::string_view name; // the style's display name, as StyleName reads it
    EffectFamily family = EffectFamily::None;
    void (*kernel)(const EffectFrame&) = nullptr;
    std::string_view previewEffect; // the quick preview's effect ("peExpandFromRight"), or empty

    // Draws one frame. The contract, shared by every style:
    //  - `screen` holds the outgoing picture when the call starts; the frame is drawn into it.
    //    `image` is the incoming picture at the same size and is only read.
    //  - `bounds` is (0, 0, W, H), W and H being the picture's width and height.
    //  - `step` is the engine's Step, 1 to 100; `progress` is 1 to 99 (the engine itself draws
    //    progress 0 and 100).
    //  - Besides `screen` nothing changes but the seed of the program-wide random generator
    //    (random.h). Every frame is drawn from scratch from the two pictures, the step and the
    //    progress; nothing outside the screen's pixels is touched.
    void draw(Bitmap& screen, const Bitmap& image, const Rect& bounds, int step,
              int progress) const;
};

// Entry `style` of the table, 1 to kStyleCount. Outside that range: an entry with an empty name,
// family None and a procedure that draws nothing.
const Effect& effect(int style);

// The name of `style` ("" outside 1 to kStyleCount).
std::string_view styleName(int style);
EffectFamily styleFamily(int style);
// Whether every frame of `style` shows both pictures only where they stand (the reveals, the
// clip regions, the fade), so that nothing in it moves from one frame to the next. False for
// styles that move, squeeze or turn a picture, and outside 1 to kStyleCount.
bool picturesStayInPlace(int style);

// The first style from 1 to kStyleCount whose name equals `name` without regard to letter case
// (ASCII); 0 when none does. "Custom" is not a table name: the engine handles it.
int styleByName(std::string_view name);

// Transition style number (0 to kStyleCount) to the quick preview's effect name, empty for none
// (style 0, the pivots 119 to 122, 151 to 154 and a few others). Each effect is drawn by
// the engine with the style it belongs to.
extern const std::array<std::string_view, kStyleCount + 1> PreviewEffectTable;

} // namespace lumetta::transitions
