// Time per frame of every transition style at 720 x 576, rendered through the engine the way
// the conversion does: one setProgress per frame, the progress cycling through 1 to 99.
// Arguments: style, step. Step 4 is the engine's default; step 1 gives the finest grids (S 8:
// up to 25920 random squares per frame).

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "transitions/effects.h"
#include "transitions/transition_engine.h"

namespace {

using lumetta::transitions::Bitmap;
using lumetta::transitions::TransitionEngine;

constexpr int kWidth = 720;
constexpr int kHeight = 576;

Bitmap patternPicture(std::uint32_t seed)
{
    Bitmap picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            picture.setPixel(x, y,
                             (static_cast<std::uint32_t>(x * 7 + y * 13) * seed) & 0x00ffffffu);
    }
    return picture;
}

void renderStyle(benchmark::State& state)
{
    const int style = static_cast<int>(state.range(0));
    const int step = static_cast<int>(state.range(1));
    TransitionEngine engine;
    engine.setPicture(patternPicture(2654435761u));
    engine.execute();
    engine.setProgress(100);
    engine.stop();
    engine.setPicture(patternPicture(40503u));
    engine.setStyle(style);
    engine.setStep(step);
    engine.execute();
    int progress = 0;
    for (auto _ : state) {
        progress = progress % 99 + 1;
        engine.setProgress(progress);
        benchmark::DoNotOptimize(engine.screen().row(0));
    }
    state.SetLabel(std::string(lumetta::transitions::styleName(style)));
}

BENCHMARK(renderStyle)
    ->ArgNames({"style", "step"})
    ->ArgsProduct({benchmark::CreateDenseRange(1, lumetta::transitions::kStyleCount, 1),
                   {TransitionEngine::kDefaultStep, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
