// Acquisition overhead: the time one cycle takes on the simulated tester, with
// the real pacing and read time-outs, against the sum of the pauses the
// protocol prescribes for that cycle. 1.0 means the cycle costs nothing but its
// pauses.
//
//   single-board: 10 ms before the I/O block read + 3 output writes of 20 ms = 70 ms
//   multi-board 2 x 4: 1500 + 100 + 4 supply writes of 20 ms + 10 + 60 = 1750 ms
//
// Counters: overhead (cycle time / prescribed pauses), paused_ms (what the cycle
// asked its pacer for, to tell extra pauses from slow commands).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "engine/acquisition_loop.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"

namespace veltra {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps like production and adds up what it was asked for.
class TallyingPacer final : public Pacer {
public:
    void pause(Millis duration) override {
        asked_ += duration;
        sleeper_.pause(duration);
    }
    Millis asked() const { return asked_; }

private:
    SleepPacer sleeper_;
    Millis asked_{0};
};

struct Setup {
    explicit Setup(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Real);
        bus.addTester(tester);
        channel.Reconnect();
        channel.LoadConfig();
        if (tester->family() == DeviceFamily::MultiBoard) channel.ReadMappingTable();
        const ConfigRecord config = channel.config();
        state.GUIROW = tester->family() == DeviceFamily::MultiBoard ? config.expandBoardRow() : 1;
        state.GUICOL = tester->family() == DeviceFamily::MultiBoard ? config.expandBoardCol() : 1;
    }

    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    TallyingPacer pacer;
    CUSBChannel channel{bus, pacer};
    ChannelState state;
    std::atomic<std::int64_t> delayCount{0};
    std::atomic<int> running{1};
    AcquisitionLoop loop{channel, state, delayCount};
};

void cycles(benchmark::State& state, sim::TesterImage image, bool multi, Millis prescribed) {
    Setup setup(std::move(image));
    std::chrono::duration<double> total{0};
    const Millis askedBefore = setup.pacer.asked();
    for (auto _ : state) {
        const auto start = Clock::now();
        if (multi) {
            setup.loop.multiBoardCycle(setup.running);
        } else {
            setup.loop.singleBoardCycle(setup.running);
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed;
    }
    if (setup.running.load() != 1) state.SkipWithError("the simulated tester stalled");
    const auto n = static_cast<double>(state.iterations());
    const std::chrono::duration<double> pauses = prescribed;
    state.counters["overhead"] = total.count() / (n * pauses.count());
    state.counters["paused_ms"] =
        static_cast<double>((setup.pacer.asked() - askedBefore).count()) / n;
}

void single(benchmark::State& state) {
    cycles(state, sim::TesterImage::singleBoard(), false, Millis{70});
}

void multi2x4(benchmark::State& state) {
    cycles(state, sim::TesterImage::multiBoard(2, 4), true, Millis{1500 + 100 + 80 + 10 + 60});
}

BENCHMARK(single)
    ->Name("AcquisitionCycle/single")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(multi2x4)
    ->Name("AcquisitionCycle/multi_2x4")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace veltra

BENCHMARK_MAIN();
