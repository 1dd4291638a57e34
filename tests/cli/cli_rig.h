#pragma once
// One simulated tester on the bus and a veltractl command run against it as
// the program runs it: parsed, prepared and executed, with what it prints
// kept. Replies come at once and a restart waits for finishRestart(), so a
// test sees every report in order and decides when the tester comes back.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "sim/simulated_bus.h"
#include "tests/support/wire_log.h"

namespace veltra::testing {

struct CliRig {
    explicit CliRig(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.setRestartMode(sim::RestartMode::Manual);
        bus.addTester(tester);
    }
    int run(std::vector<std::string> argv) {
        out.str("");
        err.str("");
        return cli::executeCommand(cli::prepareCommand(cli::parseCommandLine(argv)), channel, bus,
                                   out, err);
    }
    std::string said() const { return out.str(); }

    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    WireLog log;
    RecordingPacer pacer{log};
    CUSBChannel channel{bus, pacer};
    std::ostringstream out;
    std::ostringstream err;
};

}  // namespace veltra::testing
