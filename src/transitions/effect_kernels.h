#pragma once

// The drawing kernels shared by the styles of the effect table. Private to the effect library.

#include <initializer_list>

#include "transitions/bitmap.h"
#include "transitions/effects.h"
#include "transitions/region.h"

namespace lumetta::transitions {

// One call of an effect: the two pictures and the quantities of the notation the table uses.
// half(a) is a / 2 truncated toward zero, like every division here.
struct EffectFrame
{
    Bitmap& screen;
    const Bitmap& image;
    int W = 0;
    int H = 0;
    int X = 0;
    int Y = 0;
    int S = 1;
    int P = 0;
    int hW = 0;
    int hH = 0;
    int hX = 0;
    int hY = 0;

    Rect F() const { return Rect{0, 0, W, H}; }
    // image[from] -> screen[to], stretched when the sizes differ.
    void copy(const Rect& from, const Rect& to) const { copyRect(screen, to, image, from); }
    void reveal(const Rect& area) const { copy(area, area); }
    void expand(const Rect& to) const { copy(F(), to); }
    // screen[from] -> screen[to], reading screen[from] as it was before.
    void shift(const Rect& from, const Rect& to) const { copyWithin(screen, to, from); }
    RegionBuilder region() const { return RegionBuilder(W, H); }
    void show(const Region& region) const { drawThrough(screen, image, region); }
};

inline int half(int value)
{
    return value / 2;
}

// Unroll: the revealed part plus a roll at its edge showing the still rolled-up strip mirrored.
enum class UnrollFrom
{
    Left,
    Right,
    Top,
    Bottom
};
void unroll(const EffectFrame& f, UnrollFrom from);

// Alternating bars 5 pixels thick on a period of 10; row mode and column mode as described in
// effect_kernels.cpp; 0 leaves that part out.
void addBars(const EffectFrame& f, RegionBuilder& region, int ex, int ey, int rowMode,
             int columnMode, int band);
void bars(const EffectFrame& f, int ex, int ey, int rowMode, int columnMode, int band);

void shreds(const EffectFrame& f, int rowMode, int columnMode);
void speckle(const EffectFrame& f, int rowMode, int columnMode);

void regularBlinds(const EffectFrame& f, bool vertical);
enum class BlindsFrom
{
    Left,
    Right,
    Top,
    Bottom
};
void addUnevenBlinds(const EffectFrame& f, RegionBuilder& region, BlindsFrom from);
void unevenBlinds(const EffectFrame& f, BlindsFrom from);
// Styles 145 to 148: centred bands across the picture plus the uneven blinds.
void rectangles(const EffectFrame& f, BlindsFrom from);

void rectangularShred(const EffectFrame& f);
void triangularShred(const EffectFrame& f);
void randomSquares(const EffectFrame& f);
void sweep(const EffectFrame& f, bool clockwise);
void rotatedRectangle(const EffectFrame& f);
void rotatedStar(const EffectFrame& f);
void roundRect(const EffectFrame& f, const Rect& rect, int ellipseWidth, int ellipseHeight);
void circleToCentre(const EffectFrame& f);
void triangles(const EffectFrame& f, std::initializer_list<Point> corners);
void crissCrossIntersection(const EffectFrame& f);

void fade(const EffectFrame& f);
void pivot(const EffectFrame& f, int pivotX, int pivotY);

} // namespace lumetta::transitions
