// The project file's order on the wire, which the tester's firmware and the
// pauses it needs depend on: the device type first, register 249 by
// read-modify-write, the single-board registers, and per board the mapping
// entry, the block read, the four arrays and the block write, each memory
// transfer after its 20 ms pause.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/project_file.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"
#include "tests/support/wire_log.h"

namespace veltra::files {
namespace {

using testing::RecordingPacer;
using testing::WireLog;

// The log as commands: "read-register 254", "write-memory 256 64", "pause 20".
std::vector<std::string> commands(const WireLog& log) {
    // Records what a project save and a project load send to a simulated tester, then compares it
    // with a fixed command list. Rig connects the tester and reads its config and mapping table
    // first. record() then clears the WireLog and installs an observer, so each phase logs only
    // its own traffic, and the RecordingPacer writes its pauses into the same log. commands()
    // turns the log into one readable string per pause or command, and joined() builds the
    // expected list from shared pieces such as kConfigEdit.
    std::vector<std::string> out;
    const std::vector<Report> sent = log.sentReports();
    // next walks through sent in step with the "> " lines, so each such line must match one sent
    // report.
    std::size_t next = 0;
    for (const std::string& line : log.lines()) {
        if (line.rfind("pause ", 0) == 0) {
            out.push_back(line);
            continue;
        }
        if (line.rfind("> ", 0) != 0) continue;
        const Report& r = sent[next++];
        // A command is a header report carrying these two bytes, followed by its parameter report.
        // p peeks at that next report without consuming it, so the following "> " line takes it
        // and is skipped here as not a header.
        if (r[1] != 0xAA || r[2] != 0x55) continue;  // parameters or data of a header
        const Report& p = sent[next];
        // The memory address is two bytes, high byte first: p[1] = 1 and p[2] = 224 give 480. p[3]
        // is the length.
        const auto address = [&] { return std::to_string(p[1] * 256 + p[2]); };
        switch (r[3]) {
            case CMD_READ_REGISTER: out.push_back("read-register " + std::to_string(p[1])); break;
            case CMD_WRITE_REGISTER: out.push_back("write-register " + std::to_string(p[1])); break;
            case CMD_READ_MEMORY:
                out.push_back("read-memory " + address() + " " + std::to_string(p[3]));
                break;
            case CMD_WRITE_MEMORY:
                out.push_back("write-memory " + address() + " " + std::to_string(p[3]));
                break;
            // Codes without a name show as their number, as command 253 does at the end of the
            // single-board load.
            default: out.push_back("command " + std::to_string(r[3]));
        }
    }
    return out;
}

struct Rig {
    explicit Rig(sim::TesterImage image) : tester(std::make_shared<sim::SimulatedTester>(image)) {
        // Immediate read timeouts stop a missing reply from slowing the test. Connecting and the
        // two reads happen before record(), so they stay out of every log.
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Manual);
        bus.addTester(tester);
        EXPECT_FALSE(channel.Reconnect());
        EXPECT_TRUE(channel.LoadConfig());
        EXPECT_TRUE(channel.ReadMappingTable());
        path = std::filesystem::temp_directory_path() /
               ("project_wire_order_" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(path);
    }
    ~Rig() {
        channel.setObserver(nullptr);
        std::filesystem::remove(path);
    }
    void record() {
        log.clear();
        channel.setObserver(&observer);
    }

    // Members initialise in this order: the log before the observer and pacer that write to it,
    // and the bus and pacer before the channel built on them.
    WireLog log;
    testing::SentObserver observer{log};
    RecordingPacer pacer{log};
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    CUSBChannel channel{bus, pacer};
    std::filesystem::path path;
    NoWorkProgress progress;
};

// This is one edit of register 249. Both loads shown here start with two of them.
const std::vector<std::string> kConfigEdit = {"read-register 249", "read-register 249",
                                              "write-register 249"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(ProjectWireOrder, SingleBoard) {
    Rig rig(sim::TesterImage::singleBoard());
    rig.record();
    // The single-board save reads registers only, with no memory transfers and no pauses.
    ASSERT_TRUE(SaveProjectFile(rig.channel, 1, 1, rig.path, rig.progress).done());
    EXPECT_EQ(commands(rig.log), (std::vector<std::string>{"read-register 254", "read-register 250",
                                                           "read-register 251", "read-register 252",
                                                           "read-register 253"}));

    rig.record();
    ChannelState state;
    ASSERT_TRUE(LoadProjectFile(rig.channel, state, rig.path, rig.progress).done());
    FinishProjectLoad(rig.channel);
    EXPECT_EQ(commands(rig.log),
              joined({{"read-register 254"},
                      kConfigEdit,
                      kConfigEdit,
                      {"write-register 250", "write-register 251", "write-register 252",
                       // The mask register's bytes past the channels are the tester's.
                       "read-register 253", "write-register 253"},
                      kConfigEdit,
                      {"command 253"}}));
}

TEST(ProjectWireOrder, MultiBoardOneBoard) {
    Rig rig(sim::TesterImage::multiBoard(1, 1));
    rig.record();
    ASSERT_TRUE(SaveProjectFile(rig.channel, 1, 1, rig.path, rig.progress).done());
    // In the save, each memory read has its own 20 ms pause before it, and the block at 480 is
    // read before the four arrays.
    EXPECT_EQ(commands(rig.log),
              (std::vector<std::string>{"read-register 254", "pause 20", "read-memory 480 64",
                                        "pause 20", "read-memory 256 64", "pause 20",
                                        "read-memory 320 64", "pause 20", "read-memory 384 64",
                                        "pause 20", "read-memory 448 32"}));

    rig.record();
    ChannelState state;
    ASSERT_TRUE(LoadProjectFile(rig.channel, state, rig.path, rig.progress).done());
    // In the load, the four table reads share one 20 ms pause, while each memory write gets a 20
    // ms pause before it and a 10 ms pause after. The block is read as 64 bytes but written back
    // as 23.
    EXPECT_EQ(commands(rig.log),
              joined({{"read-register 254"},
                      kConfigEdit,
                      kConfigEdit,
                      // SetMappingEntry 0: the whole table read, then written.
                      {"pause 20", "read-memory 0 64", "read-memory 64 64", "read-memory 128 64",
                       "read-memory 192 64", "pause 20", "write-memory 0 64", "pause 10",
                       "write-memory 64 64", "pause 10", "write-memory 128 64", "pause 10",
                       "write-memory 192 64", "pause 10"},
                      {"pause 20", "read-memory 480 64"},
                      {"pause 20", "write-memory 256 64", "pause 10", "pause 20",
                       "write-memory 320 64", "pause 10", "pause 20", "write-memory 384 64",
                       "pause 10", "pause 20", "write-memory 448 32", "pause 10"},
                      {"pause 20", "write-memory 480 23", "pause 10"}}));
}

}  // namespace
}  // namespace veltra::files
