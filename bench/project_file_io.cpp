// The file part of a 64-board project file: the engine's key-by-key edits, its
// one write through a temporary file, and the key-by-key read of a load. The
// keys and values are those of a real save of a simulated 8 x 8 tester (about
// 700 keys). Goal: a save's and a load's file work each well under 10 ms; the
// command's wall time belongs to the tester's pauses.
//
// For scale, SaveProjectFileOnSimulator runs the whole save against the
// simulated tester with the pauses left out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "device/pacer.h"
#include "files/ini_file.h"
#include "files/project_file.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"

namespace veltra {
namespace {

class NoPause final : public Pacer {
public:
    void pause(Millis) override {}
};

struct Rig {
    Rig() : tester(std::make_shared<sim::SimulatedTester>(sim::TesterImage::multiBoard(8, 8))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.addTester(tester);
        channel.Reconnect();
        channel.LoadConfig();
        channel.ReadMappingTable();
    }
    NoPause pacer;
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    CUSBChannel channel{bus, pacer};
};

std::filesystem::path benchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("veltra_bench_" + std::to_string(::getpid()) + "_" + name + ".ini");
}

struct Entry {
    std::string section, key, value;
};

// The sections, keys and values of a saved 8 x 8 project file, in file order.
const std::vector<Entry>& savedEntries() {
    static const std::vector<Entry> entries = [] {
        Rig rig;
        const auto path = benchFile("source");
        NoWorkProgress progress;
        files::SaveProjectFile(rig.channel, 8, 8, path, progress);
        const std::string text = files::IniFile::load(path).file.text();
        std::filesystem::remove(path);
        std::vector<Entry> out;
        std::istringstream in(text);
        std::string line, section;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            if (line.front() == '[') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const auto eq = line.find('=');
            out.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
        }
        return out;
    }();
    return entries;
}

// A save over an existing file: every key is found and updated in place.
void SaveOverExistingFile(benchmark::State& state) {
    const auto& entries = savedEntries();
    const auto path = benchFile("save");
    files::IniFile first;
    for (const Entry& e : entries) first.set(e.section, e.key, e.value);
    first.save(path);
    for (auto _ : state) {
        files::IniFile::Load loaded = files::IniFile::load(path);
        for (const Entry& e : entries) loaded.file.set(e.section, e.key, e.value);
        if (!loaded.file.save(path).empty()) state.SkipWithError("save failed");
    }
    state.counters["keys"] = static_cast<double>(entries.size());
    std::filesystem::remove(path);
}
BENCHMARK(SaveOverExistingFile)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A save into a new file: every section and key is added.
void SaveNewFile(benchmark::State& state) {
    const auto& entries = savedEntries();
    const auto path = benchFile("new");
    for (auto _ : state) {
        std::filesystem::remove(path);
        files::IniFile::Load loaded = files::IniFile::load(path);
        for (const Entry& e : entries) loaded.file.set(e.section, e.key, e.value);
        if (!loaded.file.save(path).empty()) state.SkipWithError("save failed");
    }
    std::filesystem::remove(path);
}
BENCHMARK(SaveNewFile)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A load's file work: the file read, then every key looked up.
void LoadFile(benchmark::State& state) {
    const auto& entries = savedEntries();
    const auto path = benchFile("load");
    files::IniFile first;
    for (const Entry& e : entries) first.set(e.section, e.key, e.value);
    first.save(path);
    for (auto _ : state) {
        const files::IniFile::Load loaded = files::IniFile::load(path);
        std::size_t total = 0;
        for (const Entry& e : entries) total += loaded.file.get(e.section, e.key).size();
        benchmark::DoNotOptimize(total);
    }
    std::filesystem::remove(path);
}
BENCHMARK(LoadFile)->Unit(benchmark::kMillisecond)->Repetitions(5);

void SaveProjectFileOnSimulator(benchmark::State& state) {
    Rig rig;
    const auto path = benchFile("sim");
    NoWorkProgress progress;
    for (auto _ : state) {
        if (!files::SaveProjectFile(rig.channel, 8, 8, path, progress).done()) {
            state.SkipWithError("save failed");
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(SaveProjectFileOnSimulator)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace veltra

BENCHMARK_MAIN();
