// How long TesterSession::stop() takes while an 8 x 8 multi-board tester stays
// on USB but answers nothing, and every read waits out its whole 200 ms
// time-out deaf to the stop. Each iteration greets a fresh tester, runs one
// answered cycle with the real pauses, silences the tester, lets the loop wait
// out 2 to 9 reads plus a varying share of one more, then times stop().
//
// Counters: median_ms and max_ms of the stop times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/tester_session.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"
#include "tests/support/silent_reads.h"

namespace veltra {
namespace {

using Clock = std::chrono::steady_clock;

// The greeting's many memory pauses shortened a hundredfold; the acquisition
// paced for real once it starts.
class GreetQuickly final : public Pacer {
public:
    void pause(Millis duration) override {
        stopAwareSleep(real.load() ? duration : duration / 100);
    }
    std::atomic<bool> real{false};
};

class Observer final : public SessionObserver {
public:
    explicit Observer(GreetQuickly& pacer) : pacer_(pacer) {}
    bool confirmSafeRunningMode(std::stop_token) override { return true; }
    void deviceParametersRead(const DeviceParameters&) override {}
    void loadFinished(const DeviceParameters&) override { pacer_.real.store(true); }
    void cycleDone(const OutputBytes&) override {
        std::lock_guard lock(mutex_);
        ++cycles_;
        changed_.notify_all();
    }
    void waitForCycles(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cycles_ >= n; });
    }

private:
    GreetQuickly& pacer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int cycles_ = 0;
};

void StopOverASilentTester(benchmark::State& state) {
    std::vector<double> stops;
    int iteration = 0;
    for (auto _ : state) {
        sim::SimulatedBus bus;
        bus.setReadTimeouts(sim::ReadTimeouts::Real);
        bus.addTester(std::make_shared<sim::SimulatedTester>(sim::TesterImage::multiBoard(8, 8)));
        testing::SilentReads silent(bus);
        GreetQuickly pacer;
        CUSBChannel channel(silent, pacer);
        channel.Reconnect();
        ChannelState grid;
        Observer observer(pacer);
        std::atomic<std::int64_t> delayCount{0};
        TesterSession session(channel, grid, observer, delayCount);
        session.start();
        observer.waitForCycles(1);
        silent.setSilent(true);
        while (silent.silentReads() < 2 + iteration % 8) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(iteration * 37 % 200));

        const auto start = Clock::now();
        session.stop();
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        stops.push_back(elapsed.count() * 1000.0);
        ++iteration;
    }
    std::sort(stops.begin(), stops.end());
    if (!stops.empty()) {
        state.counters["median_ms"] = stops[stops.size() / 2];
        state.counters["max_ms"] = stops.back();
    }
}
BENCHMARK(StopOverASilentTester)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltra

BENCHMARK_MAIN();
