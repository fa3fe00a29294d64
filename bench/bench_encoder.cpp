// Throughput of the encoder layer alone: frames handed over by a callback, encoded to an NTSC
// DVD program stream with silent audio. A held picture and changing frames are measured apart,
// since a slide show is mostly the one and partly the other.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "base/ffmpeg.h"
#include "convert/encoder/yuv_conversion.h"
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

// A photo-like frame: a gradient with grain and a few shapes, which costs an encoder what a
// photograph costs (flat colours would make every frame nearly free).
QImage makePhotoFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t noise = 12345u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 27) - 16;
            line[x] = qRgb(std::clamp(60 + x * 150 / width + grain, 0, 255),
                           std::clamp(90 + y * 120 / height + grain, 0, 255),
                           std::clamp(200 - (x + y) * 120 / (width + height) + grain, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 6; ++k) {
        painter.setBrush(QColor::fromHsv((k * 53) % 360, 160, 220, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse((k * 131) % width, (k * 71) % height, width / 5, height / 4);
    }
    return image;
}

// Hands over `changing` frames at the source rate, then one frame held for holdSeconds.
void runShow(benchmark::State& state, int changing, double holdSeconds)
{
    const OutputType& type = *findOutputType(1);
    const std::vector<QImage> frames = makeFrames(32, type.width, type.height);
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = QDir::temp().filePath(QStringLiteral("lumetta_bench_encoder.mpg"));
    std::int64_t outputFrames = 0;
    for (auto _ : state) {
        int handedOver = 0;
        encoder::JobControl control;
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

// What each further frame of a held picture costs: one photo-like picture held for range(0)
// seconds, encoded through the public job API. The time per held frame falls towards the
// marginal cost of a held frame as the hold grows and the fixed costs (setting up, the first
// pictures) spread over more frames.
void BM_HoldCostPerFrame(benchmark::State& state)
{
    const OutputType& type = *findOutputType(1);
    const QImage picture = makePhotoFrame(type.width, type.height);
    const double holdSeconds = static_cast<double>(state.range(0));
    ConversionOptions options;
    options.outputType = type.number;
    options.outputFileName = QDir::temp().filePath(QStringLiteral("lumetta_bench_hold.mpg"));
    std::int64_t outputFrames = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bool handedOver = false;
        encoder::JobControl control;
        EncoderJobCallbacks callbacks;
        callbacks.videoSource = [&](encoder::VideoSource& source) {
            if (handedOver) {
                source.finished();
                return;
            }
            source.setFrameRate(1.0 / holdSeconds);
            source.setFrame(picture);
            handedOver = true;
        };
        const Result<EncoderJobOutcome> outcome = runEncoderJob(options, {}, callbacks, control);
        if (!outcome) {
            state.SkipWithError(outcome.errorMessage().toStdString().c_str());
            return;
        }
        outputFrames += outcome->statistics.outputFrames;
        bytes = QFileInfo(options.outputFileName).size();
    }
    state.counters["held_frames"] =
        static_cast<double>(outputFrames) /
        static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["s_per_held_frame"] =
        benchmark::Counter(static_cast<double>(outputFrames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["file_kB"] = static_cast<double>(bytes) / 1024.0;
    QFile::remove(options.outputFileName);
}

// The colour conversion of every frame handed over, alone, at the DVD frame size.
void BM_ConvertFrameToYuv(benchmark::State& state)
{
    const OutputType& type = *findOutputType(1);
    const QImage picture = makePhotoFrame(type.width, type.height);
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = type.width;
    frame->height = type.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        encoder::convertBgrxToYuv420(picture, *frame);
        benchmark::DoNotOptimize(frame->data[0][0]);
    }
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

BENCHMARK(BM_HoldCostPerFrame)
    ->Arg(2)
    ->Arg(10)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ConvertFrameToYuv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeHeldPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EncodeChangingFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
