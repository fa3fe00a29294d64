#include "transitions/effects.h"

#include <algorithm>
#include <cctype>

namespace lumetta::transitions {

namespace {

void drawNothing(Bitmap& /*screen*/, const Bitmap& /*image*/, const Rect& /*bounds*/, int /*step*/,
                 int /*progress*/)
{
}

constexpr std::array<Effect, kStyleCount> kEffects{{
    // 1: F → (W−X, 0, W, H)
    {"Expand from right", EffectFamily::Expand, drawNothing, "peExpandFromRight"},
    // 2: F → (0, 0, X, H)
    {"Expand from left", EffectFamily::Expand, drawNothing, "peExpandFromLeft"},
    // 3: F → (W−X, 0, 2W−X, H)
    {"Slide in from right", EffectFamily::Slide, drawNothing, "peSlideInFromRight"},
    // 4: F → (X−W, 0, X, H)
    {"Slide in from left", EffectFamily::Slide, drawNothing, "peSlideInFromLeft"},
    // 5: (0, 0, X, H) in place
    {"Reveal from left", EffectFamily::Reveal, drawNothing, "peMoveLeftRight2"},
    // 6: (W−X, 0, W, H) in place
    {"Reveal from right", EffectFamily::Reveal, drawNothing, "peRightLeft1"},
    // 7: (0, 0, X, H) → (0, 0, 2W−X, H)
    {"Expand in from right", EffectFamily::ZoomIn, drawNothing, "peExpandInFromRight"},
    // 8: (W−X, 0, W, H) → (X−W, 0, W, H)
    {"Expand in from left", EffectFamily::ZoomIn, drawNothing, "peExpandInFromLeft"},
    // 9: (half(W−X), 0, half(W+X), H) → (X−W, 0, 2W−X, H)
    {"Expand in to middle", EffectFamily::ZoomIn, drawNothing, ""},
    // 10: F → (half(W−X), 0, half(W+X), H)
    {"Expand out from middle", EffectFamily::Expand, drawNothing, "peExpandOutFromVerticalCenter"},
    // 11: (half(W−X), 0, half(W+X), H) in place
    {"Reveal out from middle", EffectFamily::Reveal, drawNothing, "peWipeOutFromVerticalCenter"},
    // 12: (0, 0, hX+1, H) and (W−hX−1, 0, W, H) in place
    {"Reveal in from sides", EffectFamily::Reveal, drawNothing, "peWipeInFromSides"},
    // 13: (0, 0, hW+1, H) → (0, 0, hX+1, H); (hW, 0, W, H) → (W−hX−1, 0, W, H)
    {"Expand in from sides", EffectFamily::Expand, drawNothing, "peExpandInFromSides"},
    // 14: front at X moving right; roll to the right of the front
    {"Unroll from left", EffectFamily::Unroll, drawNothing, "peUnrollFromLeft"},
    // 15: front at W−X moving left; roll width as style 14; roll (W−X−roll, 0, W−X, H) shows the strip (W−X−2·roll, 0, W−X−roll, H) mirrored; then (W−X, 0, W, H) in place
    {"Unroll from right", EffectFamily::Unroll, drawNothing, "peUnrollFromRight"},
    // 16: (0, 0, X, H) in place; (X, 0, min(X + W div S, W), H) → (X, 0, W, H)
    {"Build up from right", EffectFamily::BuildUp, drawNothing, "peBuildUpFromRight"},
    // 17: (W−X, 0, W, H) in place; (max(W−X − W div S, 0), 0, W−X, H) → (0, 0, W−X, H)
    {"Build up from left", EffectFamily::BuildUp, drawNothing, "peBuildUpFromLeft"},
    // 18: F → (0, H−Y, W, H)
    {"Expand from bottom", EffectFamily::Expand, drawNothing, "peExpandFromBottom"},
    // 19: F → (0, 0, W, Y)
    {"Expand from top", EffectFamily::Expand, drawNothing, "peExpandFromTop"},
    // 20: F → (0, H−Y, W, 2H−Y)
    {"Slide in from bottom", EffectFamily::Slide, drawNothing, "peSlideInFromBottom"},
    // 21: F → (0, Y−H, W, Y)
    {"Slide in from top", EffectFamily::Slide, drawNothing, ""},
    // 22: (0, 0, W, Y) in place
    {"Reveal from top", EffectFamily::Reveal, drawNothing, "peUpDown1"},
    // 23: (0, H−Y, W, H) in place
    {"Reveal from bottom", EffectFamily::Reveal, drawNothing, "peDownUp1"},
    // 24: (0, 0, W, Y) → (0, 0, W, 2H−Y)
    {"Expand in from bottom", EffectFamily::ZoomIn, drawNothing, "peExpandInFromBottom"},
    // 25: (0, H−Y, W, H) → (0, Y−H, W, H)
    {"Expand in from top", EffectFamily::ZoomIn, drawNothing, "peExpandInFromTop"},
    // 26: (0, half(H−Y), W, half(H+Y)) → (0, Y−H, W, 2H−Y)
    {"Expand in to middle (horiz)", EffectFamily::ZoomIn, drawNothing, "peExpandInToHorizon"},
    // 27: F → (0, half(H−Y), W, half(H+Y))
    {"Expand out from middle (horiz)", EffectFamily::Expand, drawNothing, ""},
    // 28: (0, half(H−Y), W, half(H+Y)) in place
    {"Reveal from middle (horiz)", EffectFamily::Reveal, drawNothing, "peWipeFromHorizon"},
    // 29: (0, 0, W, hY+1) and (0, H−hY−1, W, H) in place
    {"Slide in from top / bottom", EffectFamily::Reveal, drawNothing, "peSlideInFromTopAndBottom"},
    // 30: (0, 0, W, hH+1) → (0, 0, W, hY+1); (0, hH, W, H) → (0, H−hY−1, W, H)
    {"Expand in from top / bottom", EffectFamily::Expand, drawNothing, "peExpandInFromTopAndBottom"},
    // 31: style 14 turned to run downward: front at Y, roll below it from heights (Y, H), mirrored vertically; then (0, 0, W, Y) in place
    {"Unroll from top", EffectFamily::Unroll, drawNothing, "peUnrollFromTop"},
    // 32: style 15 turned to run upward: front at H−Y, roll above it, mirrored vertically; then (0, H−Y, W, H) in place
    {"Unroll from bottom", EffectFamily::Unroll, drawNothing, "peUnrollFromBottom"},
    // 33: (0, 0, W, Y) in place; (0, Y, W, min(Y + H div S, H)) → (0, Y, W, H)
    {"Expand from bottom", EffectFamily::BuildUp, drawNothing, "peBuildUpFromBottom"},
    // 34: (0, H−Y, W, H) in place; (0, max(H−Y − H div S, 0), W, H−Y) → (0, 0, W, H−Y)
    {"Expand in from top", EffectFamily::BuildUp, drawNothing, "peBuildUpFromTop"},
    // 35: F → (W−X, H−Y, W, H)
    {"Expand from bottom right", EffectFamily::Expand, drawNothing, "peExpandFromBottomRight"},
    // 36: F → (W−X, 0, W, Y)
    {"Expand from top right", EffectFamily::Expand, drawNothing, "peExpandFromTopRight"},
    // 37: F → (0, 0, X, Y)
    {"Expand from top left", EffectFamily::Expand, drawNothing, "peExpandFromTopLeft"},
    // 38: F → (0, H−Y, X, H)
    {"Expand from bottom left", EffectFamily::Expand, drawNothing, "peExpandFromBottomLeft"},
    // 39: F → (W−X, H−Y, 2W−X, 2H−Y)
    {"Slide in from bottom right", EffectFamily::Slide, drawNothing, "peFromBottomRight"},
    // 40: F → (W−X, Y−H, 2W−X, Y)
    {"Slide in from top right", EffectFamily::Slide, drawNothing, "peFromUpRight"},
    // 41: F → (X−W, Y−H, X, Y)
    {"Slide in from top left", EffectFamily::Slide, drawNothing, "peFromUpLeft"},
    // 42: F → (X−W, H−Y, X, 2H−Y)
    {"Slide in from bottom left", EffectFamily::Slide, drawNothing, "peFromBottomLeft"},
    // 43: (0, 0, X, Y) in place
    {"Reveal from top left", EffectFamily::Reveal, drawNothing, ""},
    // 44: (0, H−Y, X, H) in place
    {"Reveal from bottom left", EffectFamily::Reveal, drawNothing, "peWipeFromBottomLeft"},
    // 45: (W−X, H−Y, W, H) in place
    {"Reveal from bottom right", EffectFamily::Reveal, drawNothing, "peWipeFromBottomRight"},
    // 46: (W−X, 0, W, Y) in place
    {"Reveal from top right", EffectFamily::Reveal, drawNothing, "peWipeFromTopRight"},
    // 47: (0, 0, X, Y) → (0, 0, 2W−X, 2H−Y)
    {"Appear and Contract to top left", EffectFamily::ZoomIn, drawNothing, "peShrinkToTopLeft"},
    // 48: (0, H−Y, X, H) → (0, Y−H, 2W−X, H)
    {"Appear and Contract to bottom left", EffectFamily::ZoomIn, drawNothing, "peShrinkToBottomLeft"},
    // 49: (W−X, H−Y, W, H) → (X−W, Y−H, W, H)
    {"Appear and Contract to bottom right", EffectFamily::ZoomIn, drawNothing, "peShrinkToBottomRight"},
    // 50: (W−X, 0, W, Y) → (X−W, 0, W, 2H−Y)
    {"Appear and Contract to top right", EffectFamily::ZoomIn, drawNothing, "peShrinkToTopRight"},
    // 51: (half(W−X), half(H−Y), half(W+X), half(H+Y)) → (X−W, Y−H, 2W−X, 2H−Y)
    {"Appear and Contract to middle", EffectFamily::ZoomIn, drawNothing, "peShrinkToCenter"},
    // 52: F → (half(W−X), half(H−Y), half(W+X), half(H+Y))
    {"Expand out from centre", EffectFamily::Expand, drawNothing, "peCenterZoom1"},
    // 53: (half(W−X), half(H−Y), half(W+X), half(H+Y)) in place
    {"Reveal out from centre", EffectFamily::Reveal, drawNothing, "peCenter1"},
    // 54: (0, 0, W, hY), (0, H−hY, W, H), (0, 0, hX, H) and (W−hX, 0, W, H) in place
    {"Reveal in to centre", EffectFamily::Reveal, drawNothing, "peCenter2"},
    // 55: (0, 0, hX+1, hY+1), (0, H−hY−1, hX+1, H), (W−hX−1, H−hY−1, W, H) and (W−hX−1, 0, W, hY+1) in place
    {"Quarters Reveal in to middle", EffectFamily::Reveal, drawNothing, "peQuartersWipeInToCenter"},
    // 56: (0, 0, hW+1, hH+1) → (0, 0, hX+1, hY+1); (0, hH+1, hW+1, H) → (0, H−hY, hX+1, H); (hW+1, hH+1, W, H) → (W−hX, H−hY, W, H); (hW+1, 0, W, hH+1) → (W−hX, 0, W, hY+1)
    {"Quarters Expand to middle", EffectFamily::Expand, drawNothing, "peQuartersExpandToCenter"},
    // 57: (0, 0, hW+1, hH+1) → (half(X−W), 0, hX+1, hH+1); (hW−1, 0, W, hH+1) → (hW−1, half(Y−H), W, hY+1); (hW+1, hH−1, W, H) → (W−hX, hH−1, W + half(W−X), H); (0, hH+1, hW+1, H) → (0, H−hY, hW+1, H + half(H−Y))
    {"Quarters Slide in to middle", EffectFamily::Slide, drawNothing, "peQuartersSlideInToCenter"},
    // 58: RR(−2W, −5, 2X, H+5; 2W, 2W)
    {"Curved Reveal from left", EffectFamily::Region, drawNothing, "peCurvedWipeFromLeft"},
    // 59: RR(W−2X, −5, 3W, H+5; 2W, 2W)
    {"Curved Reveal from right", EffectFamily::Region, drawNothing, "peCurvedWipeFromRight"},
    // 60: Bars(2X, 0; rows 1, cols 0; S)
    {"Bars in from right", EffectFamily::Region, drawNothing, "peBarsInFromRight"},
    // 61: Bars(2X, 0; rows 2, cols 0; S)
    {"Bars in from left", EffectFamily::Region, drawNothing, "peBarsInFromLeft"},
    // 62: Bars(2X, 0; rows 4, cols 0; S)
    {"Bars left then right", EffectFamily::Region, drawNothing, "peBarsLeftThenRight"},
    // 63: Bars(2X, 0; rows 5, cols 0; S)
    {"Bars right then left", EffectFamily::Region, drawNothing, "peBarsRightThenLeft"},
    // 64: Bars(X, 0; rows 3, cols 0; 0)
    {"Bars from both sides", EffectFamily::Region, drawNothing, "peBarsFrombothSides"},
    // 65: Shreds(rows 1, cols 0)
    {"Uneven shred from right", EffectFamily::Region, drawNothing, "peShreddedFromRight"},
    // 66: Shreds(rows 2, cols 0)
    {"Uneven shred from left", EffectFamily::Region, drawNothing, "peShreddedFromLeft"},
    // 67: Shreds(rows 3, cols 0)
    {"Uneven shred out from middle (horiz)", EffectFamily::Region, drawNothing, "peShreddedOutFromVerticalCenter"},
    // 68: Shreds(rows 4, cols 0)
    {"Uneven shred in to middle (horiz)", EffectFamily::Region, drawNothing, "peShreddedInToVerticalCenter"},
    // 69: RR(−5, −2H, W+5, 2Y; 2H, 2H)
    {"Curved Reveal from top", EffectFamily::Region, drawNothing, "peCurvedWipeFromTop"},
    // 70: RR(−5, H−2Y, W+5, 3H; 2H, 2H)
    {"Curved Reveal from bottom", EffectFamily::Region, drawNothing, "peCurvedWipeFromBottom"},
    // 71: Bars(0, 2Y; rows 0, cols 1; S)
    {"Bars from bottom", EffectFamily::Region, drawNothing, "peBarsFromBottom"},
    // 72: Bars(0, 2Y; rows 0, cols 2; S)
    {"Bars from top", EffectFamily::Region, drawNothing, "peBarsFromTop"},
    // 73: Bars(0, 2Y; rows 0, cols 4; S)
    {"Bars top then bottom", EffectFamily::Region, drawNothing, "peBarsTopThenBottom"},
    // 74: Bars(0, 2Y; rows 0, cols 5; S)
    {"Bars bottom then top", EffectFamily::Region, drawNothing, "peBarsBottomThenTop"},
    // 75: Bars(0, Y; rows 0, cols 3; 0)
    {"Bars from top and bottom", EffectFamily::Region, drawNothing, "peBarsFromTopAndBottom"},
    // 76: Shreds(rows 0, cols 1)
    {"Unven shred from bottom", EffectFamily::Region, drawNothing, "peShreddedFromBottom"},
    // 77: Shreds(rows 0, cols 2)
    {"Uneven shred from top", EffectFamily::Region, drawNothing, "peShreddedFromTop"},
    // 78: Shreds(rows 0, cols 3)
    {"Uneven shred from horizon", EffectFamily::Region, drawNothing, "peShreddedOutFromHorizon"},
    // 79: Shreds(rows 0, cols 4)
    {"Uneven shred in to horizon", EffectFamily::Region, drawNothing, "peShreddedInToHorizon"},
    // 80: RR(−2W, −2H, 2X, 2Y; 2W, 2H)
    {"Curved reveal from top left", EffectFamily::Region, drawNothing, "peCurvedWipeFromTopLeft"},
    // 81: RR(W−2X, −2H, 3W, 2Y; 2W, 2H)
    {"Curved reveal from top right", EffectFamily::Region, drawNothing, "peCurvedWipeFromTopRight"},
    // 82: RR(−2W, H−2Y, 2X, 3H; 2W, 2H)
    {"Curved reveal from bottom left", EffectFamily::Region, drawNothing, "peCurvedWipeFromBottomLeft"},
    // 83: RR(W−2X, H−2Y, 3W, 3H; 2H, 2H)
    {"Curved reveal from bottom right", EffectFamily::Region, drawNothing, "peCurvedWipeFromBottomRight"},
    // 84: RR(hW−X, hH−Y, hW+X, hH+Y; 9X div 5, 9Y div 5)
    {"Circular reveal from centre", EffectFamily::Region, drawNothing, "peCircularWipeFromCenter"},
    // 85: F exclusive-or RR(X−hW, Y−hH, 3W div 2 − X, 3H div 2 − Y; 9(W−X) div 5, 9(H−Y) div 5), i.e. F outside a shrinking rounded rectangle
    {"Circular reveal to centre", EffectFamily::Region, drawNothing, "peCircularWipeToCenter"},
    // 86: Bars(2X, 2Y; rows 1, cols 1; S)
    {"Criss Cross reveal from bottom right", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromBottomRight"},
    // 87: Bars(2X, 2Y; rows 1, cols 2; S)
    {"Criss Cross reveal from top right", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromTopRight"},
    // 88: Bars(2X, 2Y; rows 2, cols 1; S)
    {"Criss Cross reveal from bottom left", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromBottomLeft"},
    // 89: Bars(2X, 2Y; rows 2, cols 2; S)
    {"Criss Cross reveal from top left", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromTopLeft"},
    // 90: Bars(2X, 2Y; rows 4, cols 4; S)
    {"Criss Cross reveal bounce from top left", EffectFamily::Region, drawNothing, "peCrisscrossWipeBounceFromTopLeft"},
    // 91: Bars(2X, 2Y; rows 4, cols 5; S)
    {"Criss Cross reveal bounce from bottom left", EffectFamily::Region, drawNothing, "peCrisscrossWipeBounceFromBottomLeft"},
    // 92: Bars(2X, 2Y; rows 5, cols 4; S)
    {"Criss Cross reveal bounce from top right", EffectFamily::Region, drawNothing, "peCrisscrossWipeBounceFromTopRight"},
    // 93: Bars(2X, 2Y; rows 5, cols 5; S)
    {"Criss Cross reveal bounce from bottom right", EffectFamily::Region, drawNothing, "peCrisscrossWipeBounceFromBottomRight"},
    // 94: Bars(X, Y; rows 1, cols 3; S)
    {"Criss Cross reveal from right top and bottom", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromRightTopAndBottom"},
    // 95: Bars(X, Y; rows 2, cols 3; S)
    {"Criss Cross reveal from left top and bottom", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromLeftTopAndBottom"},
    // 96: Bars(X, Y; rows 3, cols 1; S)
    {"Criss Cross reveal from left right and bottom", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromLeftRightAndBottom"},
    // 97: Bars(X, Y; rows 3, cols 2; S)
    {"Criss Cross reveal from left right and top", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromLeftRightAndTop"},
    // 98: Bars(X, Y; rows 3, cols 3; 0)
    {"Criss Cross reveal from top left right and bottom", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromTopLeftRightAndBottom"},
    // 99: Bars(2X, 2Y; rows 1, cols 1; S) intersected with Bars(2X, 2Y; rows 2, cols 2; S)
    {"Criss Cross reveal from bottom left top right", EffectFamily::Region, drawNothing, "peCrisscrossWipeFromBottomLeftTopRight"},
    // 100: Shreds(rows 1, cols 1)
    {"Uneven shred from bottom and right", EffectFamily::Region, drawNothing, "peShreddedFromBottomAndRight"},
    // 101: Shreds(rows 1, cols 2)
    {"Uneven shred from top and right", EffectFamily::Region, drawNothing, "peShreddedFromTopAndRight"},
    // 102: Shreds(rows 2, cols 1)
    {"Uneven shred from bottom and left", EffectFamily::Region, drawNothing, "peShreddedFromBottomAndLeft"},
    // 103: Shreds(rows 2, cols 2)
    {"Uneven shred from top and left", EffectFamily::Region, drawNothing, "peShreddedFromTopAndLeft"},
    // 104: Shreds(rows 1, cols 3)
    {"Uneven shred from horiz and right", EffectFamily::Region, drawNothing, "peShreddedFromHorizonAndRight"},
    // 105: Shreds(rows 2, cols 3)
    {"Uneven shred from horiz and left", EffectFamily::Region, drawNothing, "peShreddedFromHorizonAndLeft"},
    // 106: Shreds(rows 3, cols 1)
    {"Uneven shred from bottom and vert middle", EffectFamily::Region, drawNothing, "peShreddedFromBottomAndVerticalCenter"},
    // 107: Shreds(rows 3, cols 2)
    {"Uneven shred from top and vert middle", EffectFamily::Region, drawNothing, "peShreddedFromTopAndVerticalCenter"},
    // 108: Shreds(rows 3, cols 3)
    {"Uneven shred from centre", EffectFamily::Region, drawNothing, "peShreddedFromCenter"},
    // 109: Shreds(rows 4, cols 4)
    {"Uneven shred to centre", EffectFamily::Region, drawNothing, "peShreddedToCenter"},
    // 110: T((0, 0), (2X, 0), (0, 2Y))
    {"Reveal diagonal from top left", EffectFamily::Region, drawNothing, "peWipeDiagonalFromTopLeft"},
    // 111: T((W, 0), (W−2X, 0), (W, 2Y))
    {"Reveal diagonal from top right", EffectFamily::Region, drawNothing, ""},
    // 112: T((0, H), (2X, H), (0, H−2Y))
    {"Reveal diagonal from bottom left", EffectFamily::Region, drawNothing, "peWipeDiagonalFromBottomLeft"},
    // 113: T((W, H), (W−2X, H), (W, H−2Y))
    {"Reveal diagonal from bottom right", EffectFamily::Region, drawNothing, "peWipeDiagonalFromBottomRight"},
    // 114: T((0, H), (0, 0), (X, H)) and T((W, H), (W, 0), (W−X, 0))
    {"Diagonal sweep from top left bottom right anticlockwise", EffectFamily::Region, drawNothing, "peDiagonalSweepCounterClockwise"},
    // 115: T((W, 0), (0, 0), (W, Y)) and T((W, H), (0, H), (0, H−Y))
    {"Diagonal sweep from top left bottom right clockwise", EffectFamily::Region, drawNothing, "peDiagonalSweepClockwise"},
    // 116: T((hW, hH), (0, H), (0, H−Y)), T((0, 0), (X, 0), (hW, hH)), T((W−X, H), (hW, hH), (W, H)) and T((hW, hH), (W, 0), (W, Y))
    {"Starburst clockwise from center", EffectFamily::Region, drawNothing, "peStarburstClockwiseFromCenter"},
    // 117: triangular shred
    {"Triangular shred to top left", EffectFamily::Region, drawNothing, "peTriangularShredToTopLeft"},
    // 118: fade
    {"Fade", EffectFamily::Pixels, drawNothing, "peCrossDissolve"},
    // 119: pivot about (−1, −1)
    {"Pivot from top left", EffectFamily::Pixels, drawNothing, ""},
    // 120: pivot about (−1, H)
    {"Pivot from bottom left", EffectFamily::Pixels, drawNothing, ""},
    // 121: pivot about (W, −1)
    {"Pivot from top right", EffectFamily::Pixels, drawNothing, ""},
    // 122: pivot about (W, H)
    {"Pivot from bottom right", EffectFamily::Pixels, drawNothing, ""},
    // 123: Speckle(rows 1, cols 0)
    {"Speckle appear from right", EffectFamily::Region, drawNothing, "peSpeckledWipeFromRight"},
    // 124: Speckle(rows 2, cols 0)
    {"Speckle appear from left", EffectFamily::Region, drawNothing, "peSpeckledWipeFromLeft"},
    // 125: Speckle(rows 0, cols 1)
    {"Speckle appear from bottom", EffectFamily::Region, drawNothing, "peSpeckledWipeFromBottom"},
    // 126: Speckle(rows 0, cols 2)
    {"Speckle appear from top", EffectFamily::Region, drawNothing, "peSpeckledWipeFromTop"},
    // 127: random squares
    {"Random squares appear", EffectFamily::Region, drawNothing, "peRandomBoxes"},
    // 128: `Screen`(0, 0, W−X, H) → `Screen`(X, 0, W, H); then (W−X, 0, W, H) → (0, 0, X, H)
    {"Push right", EffectFamily::Push, drawNothing, "pePushRightAndSlideOut"},
    // 129: `Screen`(X, 0, W, H) → `Screen`(0, 0, W−X, H); then (0, 0, X, H) → (W−X, 0, W, H)
    {"Push left", EffectFamily::Push, drawNothing, "pePushLeftAndSlideOut"},
    // 130: `Screen`(F) → `Screen`(X, 0, W, H); then (W−X, 0, W, H) → (0, 0, X, H)
    {"Push and squeeze right", EffectFamily::Push, drawNothing, "pePushAndSqueezeRight"},
    // 131: `Screen`(F) → `Screen`(0, 0, W−X, H); then (0, 0, X, H) → (W−X, 0, W, H)
    {"Push and squeeze left", EffectFamily::Push, drawNothing, "pePushAndSqueezeLeft"},
    // 132: `Screen`(0, 0, W, H−Y) → `Screen`(0, Y, W, H); then (0, H−Y, W, H) → (0, 0, W, Y)
    {"Push down", EffectFamily::Push, drawNothing, "pePushDownAndSlideOut"},
    // 133: `Screen`(0, Y, W, H) → `Screen`(0, 0, W, H−Y); then (0, 0, W, Y) → (0, H−Y, W, H)
    {"Push up", EffectFamily::Push, drawNothing, "pePushUpAndSlideOut"},
    // 134: `Screen`(F) → `Screen`(0, Y, W, H); then (0, H−Y, W, H) → (0, 0, W, Y)
    {"Push and sqeeze down", EffectFamily::Push, drawNothing, "pePushAndSqueezeDown"},
    // 135: `Screen`(F) → `Screen`(0, 0, W, H−Y); then (0, 0, W, Y) → (0, H−Y, W, H)
    {"Push and sqeeze up", EffectFamily::Push, drawNothing, "pePushAndSqueezeUp"},
    // 136: blinds, b = W div S: (k·b, 0, k·b + P·b div 100, H) for k = 0, 1, ... while k·b < W
    {"Blind vertically", EffectFamily::Region, drawNothing, "peVerticalBlinds"},
    // 137: blinds, b = H div S: (0, k·b, W, k·b + P·b div 100) while k·b < H
    {"Blind horizontally", EffectFamily::Region, drawNothing, "peHorizontalBlinds"},
    // 138: (k·X, 0, k·X + P·X div 100, H) for k = 0, 1, ... while k·X < W
    {"Uneven blind from left", EffectFamily::Region, drawNothing, "peUnevenBlindsFromLeft"},
    // 139: (W − P·X div 100 − k·X, 0, W − k·X, H) while W − k·X ≥ 0
    {"Uneven blind from right", EffectFamily::Region, drawNothing, "peUnevenBlindsFromRight"},
    // 140: (0, k·Y, W, k·Y + P·Y div 100) while k·Y < H
    {"Uneven blind from top", EffectFamily::Region, drawNothing, "peUnevenBlindsFromTop"},
    // 141: (0, H − P·Y div 100 − k·Y, W, H − k·Y) while H − k·Y ≥ 0
    {"Uneven blind from bottom", EffectFamily::Region, drawNothing, "peUnevenBlindsFromBottom"},
    // 142: rectangular shred
    {"Rectangular shred", EffectFamily::Region, drawNothing, "peRectangularShred"},
    // 143: sweep, clockwise
    {"Sweep clockwise", EffectFamily::Region, drawNothing, "peSweepClockwise"},
    // 144: sweep, anticlockwise
    {"Sweep anticlockwise", EffectFamily::Region, drawNothing, "peSweepCounterClockwise"},
    // 145: b = H div S; bands (0, c − P·b div 200, W, c + P·b div 200) with c = half(b) + k·b, k = 0, 1, ... while the band top < H; and the rectangles of style 138
    {"Rectangles apear from left and disapear to right", EffectFamily::Region, drawNothing, "peRectanglesFromTheLeft"},
    // 146: the bands of style 145 and the rectangles of style 139
    {"Rectangles apear from right and disapear to left", EffectFamily::Region, drawNothing, "peRectanglesFromTheRight"},
    // 147: b = W div S; bands (c − P·b div 200, 0, c + P·b div 200, H) with c = half(b) + k·b while the band left < W; and the rectangles of style 140
    {"Rectangles apear from up and disapear to bottom", EffectFamily::Region, drawNothing, "peRectanglesFromTheTop"},
    // 148: the bands of style 147 and the rectangles of style 141
    {"Rectangles apear from bottom and disapear to up", EffectFamily::Region, drawNothing, "peRectanglesFromTheBottom"},
    // 149: rotated rectangle
    {"Rotational rectangle", EffectFamily::Region, drawNothing, "peRotationalRectangle"},
    // 150: rotated star
    {"Rotational star", EffectFamily::Region, drawNothing, "peRotationalStar"},
    // 151: nothing drawn
    {"n1", EffectFamily::None, drawNothing, ""},
    // 152: nothing drawn
    {"n2", EffectFamily::None, drawNothing, ""},
    // 153: nothing drawn
    {"n3", EffectFamily::None, drawNothing, ""},
    // 154: as style 51
    {"Ken Burn", EffectFamily::ZoomIn, drawNothing, ""},
}};

constexpr Effect kNoEffect{"", EffectFamily::None, drawNothing, ""};

} // namespace

const Effect& effect(int style)
{
    if (style < 1 || style > kStyleCount)
        return kNoEffect;
    return kEffects[static_cast<std::size_t>(style - 1)];
}

std::string_view styleName(int style)
{
    return effect(style).name;
}

EffectFamily styleFamily(int style)
{
    return effect(style).family;
}

int styleByName(std::string_view name)
{
    const auto sameLetters = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (int style = 1; style <= kStyleCount; ++style) {
        const std::string_view candidate = effect(style).name;
        if (candidate.size() == name.size()
            && std::equal(candidate.begin(), candidate.end(), name.begin(), sameLetters))
            return style;
    }
    return 0;
}

namespace {

constexpr std::array<std::string_view, kStyleCount + 1> makePreviewEffectTable()
{
    std::array<std::string_view, kStyleCount + 1> table{};
    for (std::size_t style = 1; style <= kStyleCount; ++style)
        table[style] = kEffects[style - 1].previewEffect;
    return table;
}

} // namespace

const std::array<std::string_view, kStyleCount + 1> PreviewEffectTable = makePreviewEffectTable();

} // namespace lumetta::transitions
