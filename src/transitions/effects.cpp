/*
 * Holds the table of transition styles, numbered from 1, and the lookups over it. Each row pairs a
 * display name and a family with a drawing routine and a preview effect name. Effect::draw turns
 * the caller's bounds, step and progress into an EffectFrame through progressExtents and mulDiv,
 * then runs that row's routine. That routine paints the screen bitmap from the incoming image and,
 * for the push styles, from the screen's own pixels. Styles can be looked up by number or by name,
 * and compile-time checks tie the table's rows to the style count.
 */
#include "transitions/effects.h"

#include <algorithm>
#include <cctype>

#include "transitions/effect_kernels.h"

namespace lumetta::transitions {

namespace {

// Used as the drawing for styles 151 to 153 and for kNoEffect, so drawing those leaves the screen
// untouched.
void drawNothing(const EffectFrame& /*frame*/) {}

// The incoming picture's centre, magnified to twice the picture, settling into place.
void appearAndContractToMiddle(const EffectFrame& f)
{
    // The source is the centred X by Y part of the image, and the target spans from X - W to 2W -
    // X, which is 3W - 2X wide. With W = H = 100 and X = Y = 50, source 25..75 is drawn over
    // -50..150, a fourfold stretch centred on 50. At X = W both rectangles are the full picture,
    // so the last frame is the image unscaled. Styles 51 and 154 share this drawing.
    f.copy({half(f.W - f.X), half(f.H - f.Y), half(f.W + f.X), half(f.H + f.Y)},
           {f.X - f.W, f.Y - f.H, 2 * f.W - f.X, 2 * f.H - f.Y});
}

// The effect table, in style order: name, family, drawing, quick preview effect. Rectangles
// are (left, top, right, bottom) with the right and bottom edges excluded; f.copy(a, b) copies
// the incoming picture's area a into the frame's area b, stretching when the sizes differ.
// clang-format off
constexpr std::array<Effect, kStyleCount> kEffects{{
    /*   1 */ {"Expand from right", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({f.W - f.X, 0, f.W, f.H}); },
        "peExpandFromRight"},
    /*   2 */ {"Expand from left", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({0, 0, f.X, f.H}); },
        "peExpandFromLeft"},
    /*   3 */ {"Slide in from right", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({f.W - f.X, 0, 2 * f.W - f.X, f.H}); },
        "peSlideInFromRight"},
    /*   4 */ {"Slide in from left", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({f.X - f.W, 0, f.X, f.H}); },
        "peSlideInFromLeft"},
    /*   5 */ {"Reveal from left", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({0, 0, f.X, f.H}); },
        "peMoveLeftRight2"},
    /*   6 */ {"Reveal from right", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({f.W - f.X, 0, f.W, f.H}); },
        "peRightLeft1"},
    /*   7 */ {"Expand in from right", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({0, 0, f.X, f.H}, {0, 0, 2 * f.W - f.X, f.H}); },
        "peExpandInFromRight"},
    /*   8 */ {"Expand in from left", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({f.W - f.X, 0, f.W, f.H}, {f.X - f.W, 0, f.W, f.H}); },
        "peExpandInFromLeft"},
    /*   9 */ {"Expand in to middle", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({half(f.W - f.X), 0, half(f.W + f.X), f.H}, {f.X - f.W, 0, 2 * f.W - f.X, f.H}); },
        ""},
    /*  10 */ {"Expand out from middle", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({half(f.W - f.X), 0, half(f.W + f.X), f.H}); },
        "peExpandOutFromVerticalCenter"},
    /*  11 */ {"Reveal out from middle", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({half(f.W - f.X), 0, half(f.W + f.X), f.H}); },
        "peWipeOutFromVerticalCenter"},
    /*  12 */ {"Reveal in from sides", EffectFamily::Reveal,
        [](const EffectFrame& f) {
            // Each strip is hX + 1 wide, so even at X = 0 one column shows at each edge. At the
            // end the strips overlap: W = 101 gives hX = 50, so 0..51 and 50..101 together cover
            // every column despite half() truncating.
            f.reveal({0, 0, f.hX + 1, f.H});
            // The right strip mirrors the left one, starting hX + 1 columns in from the right
            // edge.
            f.reveal({f.W - f.hX - 1, 0, f.W, f.H});
        },
        "peWipeInFromSides"},
    /*  13 */ {"Expand in from sides", EffectFamily::Expand,
        [](const EffectFrame& f) {
            // The left half of the image, 0..hW + 1, is squeezed into the growing left strip. Its
            // extra column matches the + 1 on the target, so the first frame already has one
            // column to draw into.
            f.copy({0, 0, f.hW + 1, f.H}, {0, 0, f.hX + 1, f.H});
            // The right half starts at hW and goes into a strip hX + 1 wide at the right edge.
            // With W = 100 at the end, 50 source columns land on 51 target columns, so the halves
            // meet with no gap.
            f.copy({f.hW, 0, f.W, f.H}, {f.W - f.hX - 1, 0, f.W, f.H});
        },
        "peExpandInFromSides"},
    /*  14 */ {"Unroll from left", EffectFamily::Unroll,
        [](const EffectFrame& f) { unroll(f, UnrollFrom::Left); },
        "peUnrollFromLeft"},
    /*  15 */ {"Unroll from right", EffectFamily::Unroll,
        [](const EffectFrame& f) { unroll(f, UnrollFrom::Right); },
        "peUnrollFromRight"},
    /*  16 */ {"Build up from right", EffectFamily::BuildUp,
        [](const EffectFrame& f) {
            // Columns left of X are final and are copied unscaled.
            f.reveal({0, 0, f.X, f.H});
            // The next W / S image columns past X are stretched over the whole remaining width, so
            // a thin slice of what is coming fills the rest of the frame. S is at least 1 (see
            // progressExtents), so the division is defined. With W = 640 and S = 71, 9 columns are
            // stretched over W - X. min keeps the slice inside the picture, so at X = W both
            // rectangles are empty.
            f.copy({f.X, 0, std::min(f.X + f.W / f.S, f.W), f.H}, {f.X, 0, f.W, f.H});
        },
        "peBuildUpFromRight"},
    /*  17 */ {"Build up from left", EffectFamily::BuildUp,
        [](const EffectFrame& f) {
            // Mirror of style 16: the final part grows from the right edge.
            f.reveal({f.W - f.X, 0, f.W, f.H});
            // max clamps the slice's left edge at 0 when fewer than W / S columns remain to the
            // left.
            f.copy({std::max(f.W - f.X - f.W / f.S, 0), 0, f.W - f.X, f.H}, {0, 0, f.W - f.X, f.H});
        },
        "peBuildUpFromLeft"},
    /*  18 */ {"Expand from bottom", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({0, f.H - f.Y, f.W, f.H}); },
        "peExpandFromBottom"},
    /*  19 */ {"Expand from top", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({0, 0, f.W, f.Y}); },
        "peExpandFromTop"},
    /*  20 */ {"Slide in from bottom", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({0, f.H - f.Y, f.W, 2 * f.H - f.Y}); },
        "peSlideInFromBottom"},
    /*  21 */ {"Slide in from top", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({0, f.Y - f.H, f.W, f.Y}); },
        ""},
    /*  22 */ {"Reveal from top", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({0, 0, f.W, f.Y}); },
        "peUpDown1"},
    /*  23 */ {"Reveal from bottom", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({0, f.H - f.Y, f.W, f.H}); },
        "peDownUp1"},
    /*  24 */ {"Expand in from bottom", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({0, 0, f.W, f.Y}, {0, 0, f.W, 2 * f.H - f.Y}); },
        "peExpandInFromBottom"},
    /*  25 */ {"Expand in from top", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({0, f.H - f.Y, f.W, f.H}, {0, f.Y - f.H, f.W, f.H}); },
        "peExpandInFromTop"},
    /*  26 */ {"Expand in to middle (horiz)", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({0, half(f.H - f.Y), f.W, half(f.H + f.Y)}, {0, f.Y - f.H, f.W, 2 * f.H - f.Y}); },
        "peExpandInToHorizon"},
    /*  27 */ {"Expand out from middle (horiz)", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({0, half(f.H - f.Y), f.W, half(f.H + f.Y)}); },
        ""},
    /*  28 */ {"Reveal from middle (horiz)", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({0, half(f.H - f.Y), f.W, half(f.H + f.Y)}); },
        "peWipeFromHorizon"},
    /*  29 */ {"Slide in from top / bottom", EffectFamily::Reveal,
        [](const EffectFrame& f) {
            // The same as style 12 turned on its side: bands hY + 1 rows deep, from the top and
            // the bottom edges.
            f.reveal({0, 0, f.W, f.hY + 1});
            // The bottom band starts hY + 1 rows above the bottom edge, so at Y = H it overlaps
            // the top band and no middle row is left out.
            f.reveal({0, f.H - f.hY - 1, f.W, f.H});
        },
        "peSlideInFromTopAndBottom"},
    /*  30 */ {"Expand in from top / bottom", EffectFamily::Expand,
        [](const EffectFrame& f) {
            // The top half of the image, 0..hH + 1 rows, is squeezed into the growing top band.
            f.copy({0, 0, f.W, f.hH + 1}, {0, 0, f.W, f.hY + 1});
            // The bottom half, from row hH, is squeezed into the band hY + 1 rows deep at the
            // bottom.
            f.copy({0, f.hH, f.W, f.H}, {0, f.H - f.hY - 1, f.W, f.H});
        },
        "peExpandInFromTopAndBottom"},
    /*  31 */ {"Unroll from top", EffectFamily::Unroll,
        [](const EffectFrame& f) { unroll(f, UnrollFrom::Top); },
        "peUnrollFromTop"},
    /*  32 */ {"Unroll from bottom", EffectFamily::Unroll,
        [](const EffectFrame& f) { unroll(f, UnrollFrom::Bottom); },
        "peUnrollFromBottom"},
    /*  33 */ {"Expand from bottom", EffectFamily::BuildUp,
        [](const EffectFrame& f) {
            // Rows above Y are final and are copied unscaled; this is style 16 turned on its side.
            f.reveal({0, 0, f.W, f.Y});
            // The next H / S image rows below Y are stretched over all remaining rows. min keeps
            // the slice inside the picture.
            f.copy({0, f.Y, f.W, std::min(f.Y + f.H / f.S, f.H)}, {0, f.Y, f.W, f.H});
        },
        "peBuildUpFromBottom"},
    /*  34 */ {"Expand in from top", EffectFamily::BuildUp,
        [](const EffectFrame& f) {
            // Rows from H - Y down are final; the slice above them is taken from the image rows
            // just above.
            f.reveal({0, f.H - f.Y, f.W, f.H});
            // max stops the slice at row 0 once fewer than H / S rows remain above.
            f.copy({0, std::max(f.H - f.Y - f.H / f.S, 0), f.W, f.H - f.Y}, {0, 0, f.W, f.H - f.Y});
        },
        "peBuildUpFromTop"},
    /*  35 */ {"Expand from bottom right", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({f.W - f.X, f.H - f.Y, f.W, f.H}); },
        "peExpandFromBottomRight"},
    /*  36 */ {"Expand from top right", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({f.W - f.X, 0, f.W, f.Y}); },
        "peExpandFromTopRight"},
    /*  37 */ {"Expand from top left", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({0, 0, f.X, f.Y}); },
        "peExpandFromTopLeft"},
    /*  38 */ {"Expand from bottom left", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({0, f.H - f.Y, f.X, f.H}); },
        "peExpandFromBottomLeft"},
    /*  39 */ {"Slide in from bottom right", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({f.W - f.X, f.H - f.Y, 2 * f.W - f.X, 2 * f.H - f.Y}); },
        "peFromBottomRight"},
    /*  40 */ {"Slide in from top right", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({f.W - f.X, f.Y - f.H, 2 * f.W - f.X, f.Y}); },
        "peFromUpRight"},
    /*  41 */ {"Slide in from top left", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({f.X - f.W, f.Y - f.H, f.X, f.Y}); },
        "peFromUpLeft"},
    /*  42 */ {"Slide in from bottom left", EffectFamily::Slide,
        [](const EffectFrame& f) { f.expand({f.X - f.W, f.H - f.Y, f.X, 2 * f.H - f.Y}); },
        "peFromBottomLeft"},
    /*  43 */ {"Reveal from top left", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({0, 0, f.X, f.Y}); },
        ""},
    /*  44 */ {"Reveal from bottom left", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({0, f.H - f.Y, f.X, f.H}); },
        "peWipeFromBottomLeft"},
    /*  45 */ {"Reveal from bottom right", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({f.W - f.X, f.H - f.Y, f.W, f.H}); },
        "peWipeFromBottomRight"},
    /*  46 */ {"Reveal from top right", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({f.W - f.X, 0, f.W, f.Y}); },
        "peWipeFromTopRight"},
    /*  47 */ {"Appear and Contract to top left", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({0, 0, f.X, f.Y}, {0, 0, 2 * f.W - f.X, 2 * f.H - f.Y}); },
        "peShrinkToTopLeft"},
    /*  48 */ {"Appear and Contract to bottom left", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({0, f.H - f.Y, f.X, f.H}, {0, f.Y - f.H, 2 * f.W - f.X, f.H}); },
        "peShrinkToBottomLeft"},
    /*  49 */ {"Appear and Contract to bottom right", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({f.W - f.X, f.H - f.Y, f.W, f.H}, {f.X - f.W, f.Y - f.H, f.W, f.H}); },
        "peShrinkToBottomRight"},
    /*  50 */ {"Appear and Contract to top right", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { f.copy({f.W - f.X, 0, f.W, f.Y}, {f.X - f.W, 0, f.W, 2 * f.H - f.Y}); },
        "peShrinkToTopRight"},
    /*  51 */ {"Appear and Contract to middle", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { appearAndContractToMiddle(f); },
        "peShrinkToCenter"},
    /*  52 */ {"Expand out from centre", EffectFamily::Expand,
        [](const EffectFrame& f) { f.expand({half(f.W - f.X), half(f.H - f.Y), half(f.W + f.X), half(f.H + f.Y)}); },
        "peCenterZoom1"},
    /*  53 */ {"Reveal out from centre", EffectFamily::Reveal,
        [](const EffectFrame& f) { f.reveal({half(f.W - f.X), half(f.H - f.Y), half(f.W + f.X), half(f.H + f.Y)}); },
        "peCenter1"},
    /*  54 */ {"Reveal in to centre", EffectFamily::Reveal,
        [](const EffectFrame& f) {
            // Four bands, hY deep at the top and bottom and hX wide at the left and right, close
            // in on the centre. Every reveal copies image pixels to the same place, so the
            // overlapping corners and the order of the four calls leave the same result.
            f.reveal({0, 0, f.W, f.hY});
            f.reveal({0, f.H - f.hY, f.W, f.H});
            // These bands use hX and hY with no + 1, unlike styles 12 and 55, so the strips from
            // opposite edges only meet when X and Y are even.
            f.reveal({0, 0, f.hX, f.H});
            f.reveal({f.W - f.hX, 0, f.W, f.H});
        },
        "peCenter2"},
    /*  55 */ {"Quarters Reveal in to middle", EffectFamily::Reveal,
        [](const EffectFrame& f) {
            // Each corner block is hX + 1 by hY + 1. The + 1 makes opposite blocks overlap once X
            // reaches W, as in style 12.
            f.reveal({0, 0, f.hX + 1, f.hY + 1});
            f.reveal({0, f.H - f.hY - 1, f.hX + 1, f.H});
            f.reveal({f.W - f.hX - 1, f.H - f.hY - 1, f.W, f.H});
            f.reveal({f.W - f.hX - 1, 0, f.W, f.hY + 1});
        },
        "peQuartersWipeInToCenter"},
    /*  56 */ {"Quarters Expand to middle", EffectFamily::Expand,
        [](const EffectFrame& f) {
            // Each image quadrant, split at hW + 1 and hH + 1, is stretched into the block that
            // grows from its own corner. Here it is top left into 0..hX + 1 by 0..hY + 1.
            f.copy({0, 0, f.hW + 1, f.hH + 1}, {0, 0, f.hX + 1, f.hY + 1});
            // The bottom-left quadrant goes into a block hY rows deep, pinned to the bottom edge.
            f.copy({0, f.hH + 1, f.hW + 1, f.H}, {0, f.H - f.hY, f.hX + 1, f.H});
            // The bottom-right quadrant goes into a block hX by hY, pinned to the bottom-right
            // corner.
            f.copy({f.hW + 1, f.hH + 1, f.W, f.H}, {f.W - f.hX, f.H - f.hY, f.W, f.H});
            // The top-right quadrant goes into a block hX wide, pinned to the right edge.
            f.copy({f.hW + 1, 0, f.W, f.hH + 1}, {f.W - f.hX, 0, f.W, f.hY + 1});
        },
        "peQuartersExpandToCenter"},
    /*  57 */ {"Quarters Slide in to middle", EffectFamily::Slide,
        [](const EffectFrame& f) {
            // The target stays about hW + 1 wide while its left edge, half(X - W), runs from about
            // -W/2 up to 0, so the quarter slides in rather than stretching. With W = 100 and X =
            // 50, the target is -25..26, 51 wide, the same as the source. Truncation in half() can
            // change that width by one pixel. This top-left quarter enters from the left.
            f.copy({0, 0, f.hW + 1, f.hH + 1}, {half(f.X - f.W), 0, f.hX + 1, f.hH + 1});
            // The top-right quarter, from column hW - 1, enters from the top. Its top edge half(Y
            // - H) rises to 0 as Y reaches H.
            f.copy({f.hW - 1, 0, f.W, f.hH + 1}, {f.hW - 1, half(f.Y - f.H), f.W, f.hY + 1});
            // The bottom-right quarter enters from the right. Its right edge W + half(W - X) falls
            // to W at the end.
            f.copy({f.hW + 1, f.hH - 1, f.W, f.H}, {f.W - f.hX, f.hH - 1, f.W + half(f.W - f.X), f.H});
            // The bottom-left quarter enters from the bottom. Its bottom edge H + half(H - Y)
            // falls to H at the end.
            f.copy({0, f.hH + 1, f.hW + 1, f.H}, {0, f.H - f.hY, f.hW + 1, f.H + half(f.H - f.Y)});
        },
        "peQuartersSlideInToCenter"},
    /*  58 */ {"Curved Reveal from left", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {-2 * f.W, -5, 2 * f.X, f.H + 5}, 2 * f.W, 2 * f.W); },
        "peCurvedWipeFromLeft"},
    /*  59 */ {"Curved Reveal from right", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {f.W - 2 * f.X, -5, 3 * f.W, f.H + 5}, 2 * f.W, 2 * f.W); },
        "peCurvedWipeFromRight"},
    /*  60 */ {"Bars in from right", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 0, 1, 0, f.S); },
        "peBarsInFromRight"},
    /*  61 */ {"Bars in from left", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 0, 2, 0, f.S); },
        "peBarsInFromLeft"},
    /*  62 */ {"Bars left then right", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 0, 4, 0, f.S); },
        "peBarsLeftThenRight"},
    /*  63 */ {"Bars right then left", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 0, 5, 0, f.S); },
        "peBarsRightThenLeft"},
    /*  64 */ {"Bars from both sides", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, f.X, 0, 3, 0, 0); },
        "peBarsFrombothSides"},
    /*  65 */ {"Uneven shred from right", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 1, 0); },
        "peShreddedFromRight"},
    /*  66 */ {"Uneven shred from left", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 2, 0); },
        "peShreddedFromLeft"},
    /*  67 */ {"Uneven shred out from middle (horiz)", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 3, 0); },
        "peShreddedOutFromVerticalCenter"},
    /*  68 */ {"Uneven shred in to middle (horiz)", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 4, 0); },
        "peShreddedInToVerticalCenter"},
    /*  69 */ {"Curved Reveal from top", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {-5, -2 * f.H, f.W + 5, 2 * f.Y}, 2 * f.H, 2 * f.H); },
        "peCurvedWipeFromTop"},
    /*  70 */ {"Curved Reveal from bottom", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {-5, f.H - 2 * f.Y, f.W + 5, 3 * f.H}, 2 * f.H, 2 * f.H); },
        "peCurvedWipeFromBottom"},
    /*  71 */ {"Bars from bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 0, 2 * f.Y, 0, 1, f.S); },
        "peBarsFromBottom"},
    /*  72 */ {"Bars from top", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 0, 2 * f.Y, 0, 2, f.S); },
        "peBarsFromTop"},
    /*  73 */ {"Bars top then bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 0, 2 * f.Y, 0, 4, f.S); },
        "peBarsTopThenBottom"},
    /*  74 */ {"Bars bottom then top", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 0, 2 * f.Y, 0, 5, f.S); },
        "peBarsBottomThenTop"},
    /*  75 */ {"Bars from top and bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 0, f.Y, 0, 3, 0); },
        "peBarsFromTopAndBottom"},
    /*  76 */ {"Unven shred from bottom", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 0, 1); },
        "peShreddedFromBottom"},
    /*  77 */ {"Uneven shred from top", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 0, 2); },
        "peShreddedFromTop"},
    /*  78 */ {"Uneven shred from horizon", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 0, 3); },
        "peShreddedOutFromHorizon"},
    /*  79 */ {"Uneven shred in to horizon", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 0, 4); },
        "peShreddedInToHorizon"},
    /*  80 */ {"Curved reveal from top left", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {-2 * f.W, -2 * f.H, 2 * f.X, 2 * f.Y}, 2 * f.W, 2 * f.H); },
        "peCurvedWipeFromTopLeft"},
    /*  81 */ {"Curved reveal from top right", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {f.W - 2 * f.X, -2 * f.H, 3 * f.W, 2 * f.Y}, 2 * f.W, 2 * f.H); },
        "peCurvedWipeFromTopRight"},
    /*  82 */ {"Curved reveal from bottom left", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {-2 * f.W, f.H - 2 * f.Y, 2 * f.X, 3 * f.H}, 2 * f.W, 2 * f.H); },
        "peCurvedWipeFromBottomLeft"},
    /*  83 */ {"Curved reveal from bottom right", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {f.W - 2 * f.X, f.H - 2 * f.Y, 3 * f.W, 3 * f.H}, 2 * f.H, 2 * f.H); },
        "peCurvedWipeFromBottomRight"},
    /*  84 */ {"Circular reveal from centre", EffectFamily::Region,
        [](const EffectFrame& f) { roundRect(f, {f.hW - f.X, f.hH - f.Y, f.hW + f.X, f.hH + f.Y}, 9 * f.X / 5, 9 * f.Y / 5); },
        "peCircularWipeFromCenter"},
    /*  85 */ {"Circular reveal to centre", EffectFamily::Region,
        [](const EffectFrame& f) { circleToCentre(f); },
        "peCircularWipeToCenter"},
    /*  86 */ {"Criss Cross reveal from bottom right", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 1, 1, f.S); },
        "peCrisscrossWipeFromBottomRight"},
    /*  87 */ {"Criss Cross reveal from top right", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 1, 2, f.S); },
        "peCrisscrossWipeFromTopRight"},
    /*  88 */ {"Criss Cross reveal from bottom left", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 2, 1, f.S); },
        "peCrisscrossWipeFromBottomLeft"},
    /*  89 */ {"Criss Cross reveal from top left", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 2, 2, f.S); },
        "peCrisscrossWipeFromTopLeft"},
    /*  90 */ {"Criss Cross reveal bounce from top left", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 4, 4, f.S); },
        "peCrisscrossWipeBounceFromTopLeft"},
    /*  91 */ {"Criss Cross reveal bounce from bottom left", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 4, 5, f.S); },
        "peCrisscrossWipeBounceFromBottomLeft"},
    /*  92 */ {"Criss Cross reveal bounce from top right", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 5, 4, f.S); },
        "peCrisscrossWipeBounceFromTopRight"},
    /*  93 */ {"Criss Cross reveal bounce from bottom right", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, 2 * f.X, 2 * f.Y, 5, 5, f.S); },
        "peCrisscrossWipeBounceFromBottomRight"},
    /*  94 */ {"Criss Cross reveal from right top and bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, f.X, f.Y, 1, 3, f.S); },
        "peCrisscrossWipeFromRightTopAndBottom"},
    /*  95 */ {"Criss Cross reveal from left top and bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, f.X, f.Y, 2, 3, f.S); },
        "peCrisscrossWipeFromLeftTopAndBottom"},
    /*  96 */ {"Criss Cross reveal from left right and bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, f.X, f.Y, 3, 1, f.S); },
        "peCrisscrossWipeFromLeftRightAndBottom"},
    /*  97 */ {"Criss Cross reveal from left right and top", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, f.X, f.Y, 3, 2, f.S); },
        "peCrisscrossWipeFromLeftRightAndTop"},
    /*  98 */ {"Criss Cross reveal from top left right and bottom", EffectFamily::Region,
        [](const EffectFrame& f) { bars(f, f.X, f.Y, 3, 3, 0); },
        "peCrisscrossWipeFromTopLeftRightAndBottom"},
    /*  99 */ {"Criss Cross reveal from bottom left top right", EffectFamily::Region,
        [](const EffectFrame& f) { crissCrossIntersection(f); },
        "peCrisscrossWipeFromBottomLeftTopRight"},
    /* 100 */ {"Uneven shred from bottom and right", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 1, 1); },
        "peShreddedFromBottomAndRight"},
    /* 101 */ {"Uneven shred from top and right", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 1, 2); },
        "peShreddedFromTopAndRight"},
    /* 102 */ {"Uneven shred from bottom and left", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 2, 1); },
        "peShreddedFromBottomAndLeft"},
    /* 103 */ {"Uneven shred from top and left", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 2, 2); },
        "peShreddedFromTopAndLeft"},
    /* 104 */ {"Uneven shred from horiz and right", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 1, 3); },
        "peShreddedFromHorizonAndRight"},
    /* 105 */ {"Uneven shred from horiz and left", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 2, 3); },
        "peShreddedFromHorizonAndLeft"},
    /* 106 */ {"Uneven shred from bottom and vert middle", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 3, 1); },
        "peShreddedFromBottomAndVerticalCenter"},
    /* 107 */ {"Uneven shred from top and vert middle", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 3, 2); },
        "peShreddedFromTopAndVerticalCenter"},
    /* 108 */ {"Uneven shred from centre", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 3, 3); },
        "peShreddedFromCenter"},
    /* 109 */ {"Uneven shred to centre", EffectFamily::Region,
        [](const EffectFrame& f) { shreds(f, 4, 4); },
        "peShreddedToCenter"},
    /* 110 */ {"Reveal diagonal from top left", EffectFamily::Region,
        [](const EffectFrame& f) { triangles(f, {{0, 0}, {2 * f.X, 0}, {0, 2 * f.Y}}); },
        "peWipeDiagonalFromTopLeft"},
    /* 111 */ {"Reveal diagonal from top right", EffectFamily::Region,
        [](const EffectFrame& f) { triangles(f, {{f.W, 0}, {f.W - 2 * f.X, 0}, {f.W, 2 * f.Y}}); },
        ""},
    /* 112 */ {"Reveal diagonal from bottom left", EffectFamily::Region,
        [](const EffectFrame& f) { triangles(f, {{0, f.H}, {2 * f.X, f.H}, {0, f.H - 2 * f.Y}}); },
        "peWipeDiagonalFromBottomLeft"},
    /* 113 */ {"Reveal diagonal from bottom right", EffectFamily::Region,
        [](const EffectFrame& f) { triangles(f, {{f.W, f.H}, {f.W - 2 * f.X, f.H}, {f.W, f.H - 2 * f.Y}}); },
        "peWipeDiagonalFromBottomRight"},
    /* 114 */ {"Diagonal sweep from top left bottom right anticlockwise", EffectFamily::Region,
        [](const EffectFrame& f) { triangles(f, {{0, f.H}, {0, 0}, {f.X, f.H}, {f.W, f.H}, {f.W, 0}, {f.W - f.X, 0}}); },
        "peDiagonalSweepCounterClockwise"},
    /* 115 */ {"Diagonal sweep from top left bottom right clockwise", EffectFamily::Region,
        [](const EffectFrame& f) { triangles(f, {{f.W, 0}, {0, 0}, {f.W, f.Y}, {f.W, f.H}, {0, f.H}, {0, f.H - f.Y}}); },
        "peDiagonalSweepClockwise"},
    /* 116 */ {"Starburst clockwise from center", EffectFamily::Region,
        [](const EffectFrame& f) {
            // The twelve corners fall into four consecutive threes. Each three holds the centre
            // (hW, hH), a corner of the picture, and a point that moves from that corner along an
            // edge by X or Y.
            triangles(f, {{f.hW, f.hH}, {0, f.H}, {0, f.H - f.Y}, {0, 0}, {f.X, 0}, {f.hW, f.hH},
                          {f.W - f.X, f.H}, {f.hW, f.hH}, {f.W, f.H}, {f.hW, f.hH}, {f.W, 0}, {f.W, f.Y}});
        },
        "peStarburstClockwiseFromCenter"},
    /* 117 */ {"Triangular shred to top left", EffectFamily::Region,
        [](const EffectFrame& f) { triangularShred(f); },
        "peTriangularShredToTopLeft"},
    /* 118 */ {"Fade", EffectFamily::Pixels,
        [](const EffectFrame& f) { fade(f); },
        "peCrossDissolve"},
    /* 119 */ {"Pivot from top left", EffectFamily::Pixels,
        [](const EffectFrame& f) { pivot(f, -1, -1); },
        ""},
    /* 120 */ {"Pivot from bottom left", EffectFamily::Pixels,
        [](const EffectFrame& f) { pivot(f, -1, f.H); },
        ""},
    /* 121 */ {"Pivot from top right", EffectFamily::Pixels,
        [](const EffectFrame& f) { pivot(f, f.W, -1); },
        ""},
    /* 122 */ {"Pivot from bottom right", EffectFamily::Pixels,
        [](const EffectFrame& f) { pivot(f, f.W, f.H); },
        ""},
    /* 123 */ {"Speckle appear from right", EffectFamily::Region,
        [](const EffectFrame& f) { speckle(f, 1, 0); },
        "peSpeckledWipeFromRight"},
    /* 124 */ {"Speckle appear from left", EffectFamily::Region,
        [](const EffectFrame& f) { speckle(f, 2, 0); },
        "peSpeckledWipeFromLeft"},
    /* 125 */ {"Speckle appear from bottom", EffectFamily::Region,
        [](const EffectFrame& f) { speckle(f, 0, 1); },
        "peSpeckledWipeFromBottom"},
    /* 126 */ {"Speckle appear from top", EffectFamily::Region,
        [](const EffectFrame& f) { speckle(f, 0, 2); },
        "peSpeckledWipeFromTop"},
    /* 127 */ {"Random squares appear", EffectFamily::Region,
        [](const EffectFrame& f) { randomSquares(f); },
        "peRandomBoxes"},
    /* 128 */ {"Push right", EffectFamily::Push,
        [](const EffectFrame& f) {
            // The screen's left W - X columns move right by X. shift reads the source as it was
            // before the move, so the overlap does not smear.
            f.shift({0, 0, f.W - f.X, f.H}, {f.X, 0, f.W, f.H});
            // Only after the shift does the image's rightmost X columns fill the freed columns
            // 0..X. Done the other way round, the shift would carry the new strip along. With W =
            // 100 and X = 30, screen 0..70 moves to 30..100 and image 70..100 lands in 0..30.
            f.copy({f.W - f.X, 0, f.W, f.H}, {0, 0, f.X, f.H});
        },
        "pePushRightAndSlideOut"},
    /* 129 */ {"Push left", EffectFamily::Push,
        [](const EffectFrame& f) {
            // Mirror of style 128: the screen's columns from X onward move left to 0..W - X.
            f.shift({f.X, 0, f.W, f.H}, {0, 0, f.W - f.X, f.H});
            // The image's first X columns enter at the right edge.
            f.copy({0, 0, f.X, f.H}, {f.W - f.X, 0, f.W, f.H});
        },
        "pePushLeftAndSlideOut"},
    /* 130 */ {"Push and squeeze right", EffectFamily::Push,
        [](const EffectFrame& f) {
            // Unlike style 128, the whole screen is squeezed into X..W instead of losing its right
            // part, so the outgoing picture narrows.
            f.shift(f.F(), {f.X, 0, f.W, f.H});
            // The incoming picture's right end fills the freed left strip, as in style 128.
            f.copy({f.W - f.X, 0, f.W, f.H}, {0, 0, f.X, f.H});
        },
        "pePushAndSqueezeRight"},
    /* 131 */ {"Push and squeeze left", EffectFamily::Push,
        [](const EffectFrame& f) {
            // The whole screen is squeezed into 0..W - X.
            f.shift(f.F(), {0, 0, f.W - f.X, f.H});
            // The image's first X columns fill the freed strip at the right edge.
            f.copy({0, 0, f.X, f.H}, {f.W - f.X, 0, f.W, f.H});
        },
        "pePushAndSqueezeLeft"},
    /* 132 */ {"Push down", EffectFamily::Push,
        [](const EffectFrame& f) {
            // The screen's top H - Y rows move down by Y, read as they were before the move.
            f.shift({0, 0, f.W, f.H - f.Y}, {0, f.Y, f.W, f.H});
            // The image's bottom Y rows fill rows 0..Y, after the shift for the same reason as
            // style 128.
            f.copy({0, f.H - f.Y, f.W, f.H}, {0, 0, f.W, f.Y});
        },
        "pePushDownAndSlideOut"},
    /* 133 */ {"Push up", EffectFamily::Push,
        [](const EffectFrame& f) {
            // The screen's rows from Y down move up to 0..H - Y.
            f.shift({0, f.Y, f.W, f.H}, {0, 0, f.W, f.H - f.Y});
            // The image's top Y rows fill the freed rows at the bottom.
            f.copy({0, 0, f.W, f.Y}, {0, f.H - f.Y, f.W, f.H});
        },
        "pePushUpAndSlideOut"},
    /* 134 */ {"Push and sqeeze down", EffectFamily::Push,
        [](const EffectFrame& f) {
            // The whole screen is squeezed into rows Y..H.
            f.shift(f.F(), {0, f.Y, f.W, f.H});
            // The image's bottom Y rows fill the freed top band.
            f.copy({0, f.H - f.Y, f.W, f.H}, {0, 0, f.W, f.Y});
        },
        "pePushAndSqueezeDown"},
    /* 135 */ {"Push and sqeeze up", EffectFamily::Push,
        [](const EffectFrame& f) {
            // The whole screen is squeezed into rows 0..H - Y.
            f.shift(f.F(), {0, 0, f.W, f.H - f.Y});
            // The image's top Y rows fill the freed bottom band.
            f.copy({0, 0, f.W, f.Y}, {0, f.H - f.Y, f.W, f.H});
        },
        "pePushAndSqueezeUp"},
    /* 136 */ {"Blind vertically", EffectFamily::Region,
        [](const EffectFrame& f) { regularBlinds(f, true); },
        "peVerticalBlinds"},
    /* 137 */ {"Blind horizontally", EffectFamily::Region,
        [](const EffectFrame& f) { regularBlinds(f, false); },
        "peHorizontalBlinds"},
    /* 138 */ {"Uneven blind from left", EffectFamily::Region,
        [](const EffectFrame& f) { unevenBlinds(f, BlindsFrom::Left); },
        "peUnevenBlindsFromLeft"},
    /* 139 */ {"Uneven blind from right", EffectFamily::Region,
        [](const EffectFrame& f) { unevenBlinds(f, BlindsFrom::Right); },
        "peUnevenBlindsFromRight"},
    /* 140 */ {"Uneven blind from top", EffectFamily::Region,
        [](const EffectFrame& f) { unevenBlinds(f, BlindsFrom::Top); },
        "peUnevenBlindsFromTop"},
    /* 141 */ {"Uneven blind from bottom", EffectFamily::Region,
        [](const EffectFrame& f) { unevenBlinds(f, BlindsFrom::Bottom); },
        "peUnevenBlindsFromBottom"},
    /* 142 */ {"Rectangular shred", EffectFamily::Region,
        [](const EffectFrame& f) { rectangularShred(f); },
        "peRectangularShred"},
    /* 143 */ {"Sweep clockwise", EffectFamily::Region,
        [](const EffectFrame& f) { sweep(f, true); },
        "peSweepClockwise"},
    /* 144 */ {"Sweep anticlockwise", EffectFamily::Region,
        [](const EffectFrame& f) { sweep(f, false); },
        "peSweepCounterClockwise"},
    /* 145 */ {"Rectangles apear from left and disapear to right", EffectFamily::Region,
        [](const EffectFrame& f) { rectangles(f, BlindsFrom::Left); },
        "peRectanglesFromTheLeft"},
    /* 146 */ {"Rectangles apear from right and disapear to left", EffectFamily::Region,
        [](const EffectFrame& f) { rectangles(f, BlindsFrom::Right); },
        "peRectanglesFromTheRight"},
    /* 147 */ {"Rectangles apear from up and disapear to bottom", EffectFamily::Region,
        [](const EffectFrame& f) { rectangles(f, BlindsFrom::Top); },
        "peRectanglesFromTheTop"},
    /* 148 */ {"Rectangles apear from bottom and disapear to up", EffectFamily::Region,
        [](const EffectFrame& f) { rectangles(f, BlindsFrom::Bottom); },
        "peRectanglesFromTheBottom"},
    /* 149 */ {"Rotational rectangle", EffectFamily::Region,
        [](const EffectFrame& f) { rotatedRectangle(f); },
        "peRotationalRectangle"},
    /* 150 */ {"Rotational star", EffectFamily::Region,
        [](const EffectFrame& f) { rotatedStar(f); },
        "peRotationalStar"},
    /* 151 */ {"n1", EffectFamily::None,
        drawNothing,
        ""},
    /* 152 */ {"n2", EffectFamily::None,
        drawNothing,
        ""},
    /* 153 */ {"n3", EffectFamily::None,
        drawNothing,
        ""},
    /* 154 */ {"Ken Burn", EffectFamily::ZoomIn,
        [](const EffectFrame& f) { appearAndContractToMiddle(f); },
        ""},
}};
// clang-format on

// Every entry is filled in (a missing row at the end would otherwise be an empty entry).
constexpr bool everyEntryComplete()
{
    // Runs at compile time through the static_assert below, so an incomplete table stops the
    // build.
    for (const Effect& entry : kEffects) {
        if (entry.name.empty() || entry.kernel == nullptr)
            return false;
    }
    return true;
}
// The two checks together fix the table length. If kStyleCount were larger than the rows written,
// the spare entries would have empty names and fail here.
static_assert(everyEntryComplete());
// Index 153 is the 154th row. This pins style 1 and style 154 to their names, so a row added,
// dropped or moved shows up as a build error.
static_assert(kEffects[0].name == "Expand from right" && kEffects[153].name == "Ken Burn");

// Returned by effect() for any number outside 1..kStyleCount. It draws nothing and has family
// None.
constexpr Effect kNoEffect{"", EffectFamily::None, drawNothing, ""};

// Compares two characters ignoring case. Each char goes through unsigned char first, because
// std::tolower on a negative char value other than EOF is undefined.
bool sameLetters(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// The table is one longer than the style count, so a style number indexes it directly. Entry 0
// stays a default, empty string_view.
constexpr std::array<std::string_view, kStyleCount + 1> makePreviewEffectTable()
{
    std::array<std::string_view, kStyleCount + 1> table{};
    // Starts at 1 so that table[style] holds row style - 1's preview effect name.
    for (std::size_t style = 1; style <= kStyleCount; ++style)
        table[style] = kEffects[style - 1].previewEffect;
    return table;
}

} // namespace

// Built from the constexpr function, so it always matches the effect table's preview column.
const std::array<std::string_view, kStyleCount + 1> PreviewEffectTable = makePreviewEffectTable();

// Computes a * b / c, rounded to the nearest integer with halves going away from zero. A zero
// divisor gives 0.
int mulDiv(int a, int b, int c)
{
    // A zero c gives 0 instead of dividing. progressExtents relies on this for empty bounds.
    if (c == 0)
        return 0;
    // The product is taken in 64 bits, so a product such as 100000 * 100000, beyond int range,
    // still divides correctly.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // The result is negative exactly when one of the product and c is negative. The rounding below
    // works on magnitudes and restores the sign at the end.
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
    // Adding half the divisor before truncating rounds to nearest. For example 7 / 2 gives (7 + 1)
    // / 2 = 4, and -7 / 2 gives -4 after the sign is restored.
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    return static_cast<int>(negative ? -rounded : rounded);
}

// Turns a percentage of progress into the frame quantities W, H, X, Y and S. The longer side moves
// by the percentage and the other side follows in proportion, so X / W stays close to Y / H.
ProgressExtents progressExtents(const Rect& bounds, int step, int progress)
{
    ProgressExtents extents;
    extents.width = bounds.right - bounds.left;
    extents.height = bounds.bottom - bounds.top;
    int stepSize = 0;
    // A tie goes to the width, and empty bounds take this branch. Then width and height are both
    // 0, and mulDiv's zero-divisor rule gives x = y = 0 and a step size of 0.
    if (extents.width >= extents.height) {
        // For 640 by 480 at progress 50: x = 320, then y = 320 * 480 / 640 = 240.
        extents.x = mulDiv(extents.width, progress, 100);
        extents.y = mulDiv(extents.x, extents.height, extents.width);
        // The step is scaled so that a step of 90 equals the whole longer side. Step 10 on a width
        // of 640 gives (6400 + 45) / 90 = 71.
        stepSize = mulDiv(extents.width, step, 90);
    } else {
        // For a picture 200 wide and 400 tall at progress 25: y = 100, then x = 100 * 200 / 400 =
        // 50.
        extents.y = mulDiv(extents.height, progress, 100);
        extents.x = mulDiv(extents.y, extents.width, extents.height);
        stepSize = mulDiv(extents.height, step, 90);
    }
    // Small pictures with a small step give a step size of 0; the effects divide by it and
    // advance by it, so it counts as 1.
    extents.stepSize = std::max(stepSize, 1);
    return extents;
}

// Fills an EffectFrame from the extents and runs the style's drawing once for the given progress.
void Effect::draw(Bitmap& screen, const Bitmap& image, const Rect& bounds, int step,
                  int progress) const
{
    // Returns without drawing when the entry has no kernel set.
    if (kernel == nullptr)
        return;
    const ProgressExtents extents = progressExtents(bounds, step, progress);
    // Fields are filled by position in EffectFrame's declaration order: screen, image, W, H, X, Y,
    // S, P, hW, hH, hX, hY. Reordering those fields would silently shift the values. P receives
    // the raw progress percentage, and the h fields are half() of their sides.
    const EffectFrame frame{screen,
                            image,
                            extents.width,
                            extents.height,
                            extents.x,
                            extents.y,
                            extents.stepSize,
                            progress,
                            half(extents.width),
                            half(extents.height),
                            half(extents.x),
                            half(extents.y)};
    kernel(frame);
}

// Maps style numbers 1..kStyleCount to table rows. Any other number, including 0 and negatives,
// gives kNoEffect.
const Effect& effect(int style)
{
    if (style < 1 || style > kStyleCount)
        return kNoEffect;
    // Styles count from 1 and the array from 0.
    return kEffects[static_cast<std::size_t>(style - 1)];
}

std::string_view styleName(int style)
{
    // Out-of-range numbers give kNoEffect's empty name.
    return effect(style).name;
}

EffectFamily styleFamily(int style)
{
    // Out-of-range numbers give family None.
    return effect(style).family;
}

// Tells whether both pictures keep their positions while the style runs, judged by family. Reveal,
// Region and None keep them, and only the fade among the Pixels styles does. Expand, Slide,
// ZoomIn, Unroll, BuildUp and Push fall to the default.
bool picturesStayInPlace(int style)
{
    // This check must come before the family switch. Out-of-range numbers map to kNoEffect, whose
    // family None would otherwise answer true.
    if (style < 1 || style > kStyleCount)
        return false;
    const Effect& entry = effect(style);
    switch (entry.family) {
    case EffectFamily::Reveal:
    case EffectFamily::Region:
    case EffectFamily::None:
        return true;
    // Styles 119 to 122 share the Pixels family and answer false.
    case EffectFamily::Pixels:
        // The fade; the pivots turn the picture.
        return style == kFadeStyle;
    default:
        return false;
    }
}

// Finds the lowest style whose name matches, ignoring case and requiring the same length. Names
// used twice resolve to the lower number. "Expand from bottom" gives 18, not 33, and "Expand in
// from top" gives 25, not 34.
int styleByName(std::string_view name)
{
    for (int style = 1; style <= kStyleCount; ++style) {
        const std::string_view candidate = effect(style).name;
        // The length test comes first because this std::equal overload reads as many characters
        // from name as candidate holds.
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(), sameLetters))
            return style;
    }
    // 0 means no match. 0 is outside 1..kStyleCount, so passing it on to effect() gives kNoEffect.
    return 0;
}

} // namespace lumetta::transitions
