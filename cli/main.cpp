// veltractl: the tester's command set from the shell, on a real tester (hidapi)
// or on the built-in simulated one.

#include <csignal>
#include <iostream>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/monitor.h"
#include "cli/trace_printer.h"
#include "device/hidapi_transport.h"
#include "device/pacer.h"
#include "device/udev_monitor.h"
#include "sim/simulated_bus.h"

using namespace veltra;

namespace {

std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop(int) { gStopRequested.store(true); }

// The transport the command talks through, with whatever keeps it alive.
struct Wire {
    std::unique_ptr<HidapiTransport> hidapi;
    std::unique_ptr<sim::SimulatedBus> bus;
    HidTransport& transport() { return bus ? static_cast<HidTransport&>(*bus) : *hidapi; }
};

// Returns an exit status, kExitOk when the wire is ready.
int openWire(const cli::Invocation& inv, Wire& wire, std::ostream& err) {
    if (!inv.simulate) {
        wire.hidapi = std::make_unique<HidapiTransport>();
        if (!wire.hidapi->ok()) {
            err << "veltractl: the HID library could not start\n";
            return cli::kExitNoTester;
        }
        return cli::kExitOk;
    }
    const cli::SimulationChoice& choice = *inv.simulate;
    auto tester = std::make_shared<sim::SimulatedTester>(
        choice.multiBoard ? sim::TesterImage::multiBoard(choice.rows, choice.cols)
                          : sim::TesterImage::singleBoard());
    if (!inv.simImage.empty()) {
        std::string error;
        if (!tester->attachImage(inv.simImage, error)) {
            err << "veltractl: " << error << "\n";
            return cli::kExitUsage;  // nothing was sent
        }
    }
    wire.bus = std::make_unique<sim::SimulatedBus>();
    wire.bus->addTester(tester);
    return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Invocation invocation;
    cli::PreparedCommand command;
    try {
        invocation = cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (invocation.command == "help") {
            std::cout << cli::usageText();
            return cli::kExitOk;
        }
        command = cli::prepareCommand(invocation);
    } catch (const cli::UsageError& e) {
        std::cerr << "veltractl: " << e.what() << "\n"
                  << "Try 'veltractl --help'.\n";
        return cli::kExitUsage;
    }

    Wire wire;
    if (const int status = openWire(invocation, wire, std::cerr); status != cli::kExitOk) {
        return status;
    }
    SleepPacer pacer;
    CUSBChannel channel(wire.transport(), pacer);
    cli::TracePrinter trace(std::cerr);
    if (invocation.trace) channel.setObserver(&trace);
    int status;
    if (command.name == "monitor") {
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        cli::MonitorOptions options;
        if (!command.numbers.empty()) options.cycles = command.numbers[0];
        std::unique_ptr<UdevMonitor> udev;
        DeviceEventSource* events = wire.bus.get();
        if (!events) events = (udev = std::make_unique<UdevMonitor>()).get();
        status = cli::runMonitor(channel, *events, options, gStopRequested, std::cout, std::cerr);
    } else {
        status = cli::executeCommand(command, channel, wire.transport(), std::cout, std::cerr);
    }
    if (wire.bus) {
        // Nothing written may be lost: the image is rewritten after every change,
        // a failed write is reported here.
        const std::string error = wire.bus->tester(0)->lastImageError();
        if (!error.empty()) {
            std::cerr << "veltractl: " << error << "\n";
            return cli::kExitNoTester;
        }
    }
    return status;
}
