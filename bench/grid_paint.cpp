// What one repaint of the bar grid costs at 1920 x 1040 with every text drawn:
// the judgement of the paint plus the fast renderer (GridPaint) or plus the
// straightforward QPainter rendering (GridPaintReference). ratio2: the same
// grid on a screen at device pixel ratio 2 (3840 x 2080 device pixels).
//
// full: every raw value of every head changes between paints; steady: one head
// per paint. Values wander by +-20 counts around a plausible baseline, cycling
// through 64 prepared readings, each painted once before the timing starts, so
// the text sprites are warm as they are in operation after the first seconds. Writing the readings
// into the state (setRawData, microseconds) is inside the timing.
//
// Run the Release build: grid_paint --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "display/grid_reference_renderer.h"
#include "display/grid_renderer.h"
#include "display/grid_scene.h"

namespace {

using namespace veltra;

constexpr int kWidth = 1920;
constexpr int kHeight = 1040;
constexpr int kReadings = 64;

struct Bench {
    ChannelState state;
    int rows;
    int cols;
    // readings[k][head]
    std::vector<std::vector<ChannelValues>> readings;

    Bench(int r, int c) : rows(r), cols(c) {
        state.GUIROW = rows;
        state.GUICOL = cols;
        std::mt19937 random(1);
        std::vector<ChannelValues> base;
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                ChannelValues ref{};
                for (std::size_t ch = 0; ch < ref.size(); ++ch) {
                    ref[ch] = static_cast<std::uint16_t>(2500 + 31 * ch + 97 * (row * 8 + col));
                }
                state.update(row, col, [&](BoardRecord& h) {
                    h.REFERENCE = ref;
                    h.rawData = ref;
                    for (std::size_t ch = 0; ch < ref.size(); ++ch) {
                        h.THRESHOLD_HIGH[ch] = static_cast<std::uint16_t>(ref[ch] * 6 / 5);
                        h.THRESHOLD_LOW[ch] = static_cast<std::uint16_t>(ref[ch] * 4 / 5);
                    }
                });
                base.push_back(ref);
            }
        }
        for (int k = 0; k < kReadings; ++k) {
            std::vector<ChannelValues> reading = base;
            for (ChannelValues& head : reading) {
                for (auto& v : head)
                    v = static_cast<std::uint16_t>(v + static_cast<int>(random() % 41) - 20);
            }
            readings.push_back(std::move(reading));
        }
    }

    void write(int k, int head) {
        state.setRawData(head / cols, head % cols,
                         readings[static_cast<std::size_t>(k)][static_cast<std::size_t>(head)]);
    }
    void writeAll(int k) {
        for (int head = 0; head < rows * cols; ++head) write(k, head);
    }
};

// One paint of every prepared reading, untimed: the sprites of every value
// shown are then made, as they are after the first seconds of operation.
void warmUp(Bench& bench, GridRenderer& renderer, GridScene& scene, double ratio) {
    for (int k = 0; k < kReadings; ++k) {
        bench.writeAll(k);
        CaptureGridScene(bench.state, true, kWidth, kHeight, scene);
        renderer.render(scene, ratio);
    }
}

void fullPaint(benchmark::State& s, int rows, int cols, double ratio) {
    Bench bench(rows, cols);
    GridRenderer renderer;
    GridScene scene;
    warmUp(bench, renderer, scene, ratio);
    int k = 0;
    for (auto _ : s) {
        bench.writeAll(k);
        k = (k + 1) % kReadings;
        CaptureGridScene(bench.state, true, kWidth, kHeight, scene);
        benchmark::DoNotOptimize(renderer.render(scene, ratio).size());
    }
}

void steadyPaint(benchmark::State& s) {
    Bench bench(8, 8);
    GridRenderer renderer;
    GridScene scene;
    warmUp(bench, renderer, scene, 1.0);
    int k = 0;
    int head = 0;
    for (auto _ : s) {
        bench.write(k, head);
        head = (head + 1) % 64;
        if (head == 0) k = (k + 1) % kReadings;
        CaptureGridScene(bench.state, true, kWidth, kHeight, scene);
        benchmark::DoNotOptimize(renderer.render(scene).size());
    }
}

void referencePaint(benchmark::State& s) {
    Bench bench(8, 8);
    GridScene scene;
    QImage image;
    int k = 0;
    for (auto _ : s) {
        bench.writeAll(k);
        k = (k + 1) % kReadings;
        CaptureGridScene(bench.state, true, kWidth, kHeight, scene);
        RenderGridReference(scene, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (auto [rows, cols] : std::array<std::pair<int, int>, 3>{{{1, 1}, {2, 4}, {8, 8}}}) {
        const std::string name =
            "GridPaint/full/" + std::to_string(rows) + "x" + std::to_string(cols);
        benchmark::RegisterBenchmark(name.c_str(), fullPaint, rows, cols, 1.0)
            ->Unit(benchmark::kMicrosecond);
    }
    // A screen at scale factor 2: the same logical size, 3840 x 2080 device pixels.
    benchmark::RegisterBenchmark("GridPaint/full/8x8/ratio2", fullPaint, 8, 8, 2.0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("GridPaint/steady/8x8", steadyPaint)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("GridPaintReference/8x8", referencePaint)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
