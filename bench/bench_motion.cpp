// Time per frame of a moving picture as a conversion draws it during a hold: the view sampled
// from the copy straight into the frame. Arguments: output
// width, height and the motion (0: zoom from the whole picture to 70 % of it, the views shrinking
// the copy by up to 1.4 so two copies are blended; 1: a pan along a 3:1 panorama; 2: the gentle
// random motion). The picture is a 12-megapixel photograph's copy, as the decoder would hand it.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "convert/moving_picture.h"

namespace {

using lumetta::MovingPicture;
using lumetta::PictureMotion;
using lumetta::transitions::Bitmap;

Bitmap patternPicture(int width, int height)
{
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             0xff000000u | ((static_cast<std::uint32_t>(x * 7 + y * 13) * 2654435761u) &
                                            0x00ffffffu));
    }
    return picture;
}

void movingFrame(benchmark::State& state)
{
    const QSize output(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double pixelAspect = output.width() == 720 ? 16.0 / 15.0 * 0.9 : 1.0;
    const int kind = static_cast<int>(state.range(2));
    const QSize picture = kind == 1 ? QSize(6000, 2000) : QSize(4000, 3000);
    const double frameShape = output.width() * pixelAspect / output.height();
    const lumetta::MotionPreset preset = kind == 0   ? lumetta::MotionPreset::ZoomIn
                                         : kind == 1 ? lumetta::MotionPreset::PanLeftToRight
                                                     : lumetta::MotionPreset::GentleRandom;
    const PictureMotion motion = *lumetta::presetMotion(preset, picture, frameShape);
    const QSize copy = lumetta::movingPictureCopySize(picture, motion, output, pixelAspect);
    const MovingPicture moving(patternPicture(copy.width(), copy.height()), picture, motion, output,
                               pixelAspect);

    Bitmap frameBitmap(output.width(), output.height());
    constexpr int frames = 150;
    int frame = 0;
    for (auto _ : state) {
        moving.render(double(frame) / (frames - 1), frameBitmap);
        benchmark::DoNotOptimize(frameBitmap.row(0));
        frame = (frame + 1) % frames;
    }
    state.counters["copy_megapixels"] = double(copy.width()) * copy.height() / 1e6;
}

BENCHMARK(movingFrame)
    ->ArgNames({"width", "height", "motion"})
    ->ArgsProduct({{720}, {576}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
