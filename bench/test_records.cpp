// Test records at the highest rate the episode rule allows: 64 heads whose
// verdicts change every 3 cycles, so every head is recorded every third cycle.
//
// - RecordsPerCycle: the acquisition thread's share (the rule, the records and
//   the queue) per record, while the writer thread stores into a real
//   database. Goal: under 5 us per record.
// - QueuePush: the hand-off alone, per record.
// - WriterThroughput: records stored per second, pushed as fast as possible
//   and flushed. Goal: at least 10,000 records/s.
//
// The databases go to $VELTRA_BENCH_DIR (default: the system's temporary
// folder); put it on the disk the records will live on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "records/recorder.h"

namespace veltra {
namespace {

class Folder {
public:
    Folder() {
        const char* base = std::getenv("VELTRA_BENCH_DIR");
        std::string pattern = ((base && *base) ? std::filesystem::path(base)
                                               : std::filesystem::temp_directory_path()) /
                              "veltra-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file() const { return (path_ / "records.sqlite3").string(); }

private:
    std::filesystem::path path_;
};

// Six cycles of an 8 x 8 grid: heads PASS for three cycles, FAIL for three.
std::vector<JudgedCycle> episodeCycles() {
    std::vector<JudgedCycle> cycles(6);
    for (int i = 0; i < 6; ++i) {
        JudgedCycle& c = cycles[static_cast<std::size_t>(i)];
        c.serialNumber = "VTSIM-2023-000001";
        c.deviceType = "VELTRACONDUCTPLU";
        c.delayKnown = true;
        c.outputsDriven = true;
        for (int r = 0; r < 8; ++r) {
            for (int col = 0; col < 8; ++col) {
                JudgedHead h;
                h.row = r;
                h.col = col;
                h.verdict = i < 3 ? HeadVerdict::Pass : HeadVerdict::Fail;
                for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
                    h.record.rawData[ch] = static_cast<std::uint16_t>(3000 + 40 * ch);
                    h.record.REFERENCE[ch] = h.record.rawData[ch];
                    h.record.THRESHOLD_HIGH[ch] = static_cast<std::uint16_t>(i < 3 ? 9000 : 100);
                    h.record.THRESHOLD_LOW[ch] = 50;
                }
                c.heads.push_back(h);
            }
        }
    }
    return cycles;
}

void RecordsPerCycle(benchmark::State& state) {
    Folder folder;
    RecordWriter writer(folder.file(), {});
    Recorder recorder(writer);
    const std::vector<JudgedCycle> cycles = episodeCycles();
    std::size_t i = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        recorder.cycleJudged(cycles[i % cycles.size()]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++i;
    }
    const double records = static_cast<double>(recorder.taken());
    state.counters["records"] = records;
    state.counters["us_per_record"] = seconds * 1e6 / records;
    state.counters["dropped"] = static_cast<double>(writer.dropped());
}
BENCHMARK(RecordsPerCycle)
    ->Iterations(1500)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void QueuePush(benchmark::State& state) {
    Folder folder;
    RecordWriter writer(folder.file(), {});
    const JudgedCycle cycle = episodeCycles().front();
    auto tester = std::make_shared<const TesterIdentity>(TesterIdentity{"S", "T"});
    const TestRecord record = MakeTestRecord(cycle.heads.front(), 0, tester);
    for (auto _ : state) benchmark::DoNotOptimize(writer.push(record));
    state.counters["dropped"] = static_cast<double>(writer.dropped());
}
BENCHMARK(QueuePush)->Iterations(20000)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void WriterThroughput(benchmark::State& state) {
    Folder folder;
    RecordWriter writer(folder.file(), {});
    const std::vector<JudgedCycle> cycles = episodeCycles();
    auto tester = std::make_shared<const TesterIdentity>(TesterIdentity{"S", "T"});
    constexpr int kBatch = 20000;
    std::int64_t t = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBatch; ++n) {
            const JudgedHead& head = cycles[static_cast<std::size_t>(n % 6)].heads[n % 64];
            writer.push(MakeTestRecord(head, ++t, tester));
        }
        writer.flush();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["dropped"] = static_cast<double>(writer.dropped());
}
BENCHMARK(WriterThroughput)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltra

BENCHMARK_MAIN();
