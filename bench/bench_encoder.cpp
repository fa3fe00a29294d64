// Throughput of the encoder layer alone: frames handed over by a callback, encoded to an NTSC
// DVD program stream with silent audio. A held picture and changing frames are measured apart,
// since a slide show is mostly the one and partly the other.

#include <vector>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "convert/output_types.h"
#include "convert/run_encoder_job.h"

namespace {

using namespace lumetta;

std::vector<QImage> makeFrames(int count, int width, int height)
{
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 11) % 360, 180, 200));
        QPainter painter(&image);
        for (int k = 0; k < 12; ++k) {
            painter.fillRect((i * 6 + k * 57) % width, (k * 41) % height, 60, 40,
                             QColor::fromHsv((k * 29) % 360, 255, 255));
        }
        frames.push_back(image);
    }
    return frames;
}

// Hands over `changing` frames at the source rate, then one frame held for holdSeconds.
void runShow(benchmark::State& state, int changing, double holdSeconds)
{
    const OutputType& type = *findOutputType(1);
    const std::vector<QImage> frames = makeFrames(32, type.width, type.height);
    ConversionOptions options;
    options.outputType = static_cast<OutputTypeNumber>(type.number);
    options.outputFileName = QDir::temp().filePath(QStringLiteral("lumetta_bench_encoder.mpg"));
    std::int64_t outputFrames = 0;
    for (auto _ : state) {
        int handedOver = 0;
        EncoderJobControl control;
        EncoderJobCallbacks callbacks;
        callbacks.videoSource = [&](encoder::VideoSource& source) {
            if (handedOver > changing) {
                source.finished();
                return;
            }
            source.setFrame(frames[static_cast<std::size_t>(handedOver) % frames.size()]);
            if (handedOver == changing)
                source.setFrameRate(1.0 / holdSeconds);
            ++handedOver;
        };
        const Result<EncoderJobOutcome> outcome = runEncoderJob(options, {}, callbacks, control);
        if (!outcome) {
            state.SkipWithError(outcome.errorMessage().toStdString().c_str());
            return;
        }
        outputFrames += outcome->statistics.outputFrames;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(outputFrames), benchmark::Counter::kIsRate);
    QFile::remove(options.outputFileName);
}

void BM_EncodeHeldPicture(benchmark::State& state)
{
    runShow(state, 0, 20.0);
}

void BM_EncodeChangingFrames(benchmark::State& state)
{
    runShow(state, 300, 1.0 / 29);
}

} // namespace

BENCHMARK(BM_EncodeHeldPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EncodeChangingFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
