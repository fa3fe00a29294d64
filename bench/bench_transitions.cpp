// Time per frame of every transition style, rendered through the engine the way the conversion
// does: one setProgress per frame, the progress cycling through 1 to 99.
// Arguments: style, step, width, height. Step 4 is the engine's default; step 1 gives the finest
// grids (S 8 at 720 x 576: up to 25920 random squares per frame). The sizes are the NTSC and PAL
// DVD frames and the full HD frame.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "transitions/effects.h"
#include "transitions/transition_engine.h"

namespace {

using lumetta::transitions::Bitmap;
using lumetta::transitions::TransitionEngine;

struct FrameSize
{
    int width = 0;
    int height = 0;
};

constexpr FrameSize kFrameSizes[] = {{720, 480}, {720, 576}, {1920, 1080}};

Bitmap patternPicture(int width, int height, std::uint32_t seed)
{
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             (static_cast<std::uint32_t>(x * 7 + y * 13) * seed) & 0x00ffffffu);
    }
    return picture;
}

void renderStyle(benchmark::State& state)
{
    const int style = static_cast<int>(state.range(0));
    const int step = static_cast<int>(state.range(1));
    const int width = static_cast<int>(state.range(2));
    const int height = static_cast<int>(state.range(3));
    TransitionEngine engine;
    engine.setPicture(patternPicture(width, height, 2654435761u));
    engine.execute();
    engine.setProgress(100);
    engine.stop();
    engine.setPicture(patternPicture(width, height, 40503u));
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

void everyStyleStepAndSize(benchmark::internal::Benchmark* benchmark)
{
    for (int style = 1; style <= lumetta::transitions::kStyleCount; ++style) {
        for (const int step : {TransitionEngine::kDefaultStep, 1}) {
            for (const FrameSize& size : kFrameSizes)
                benchmark->Args({style, step, size.width, size.height});
        }
    }
}

BENCHMARK(renderStyle)
    ->ArgNames({"style", "step", "width", "height"})
    ->Apply(everyStyleStepAndSize)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
