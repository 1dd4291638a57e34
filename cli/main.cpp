// veltractl: the tester's command set from the shell, on a real tester (hidapi)
// or on the built-in simulated one.

#include <csignal>
#include <iostream>
#include <memory>

#include "cli/check_update.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/monitor.h"
#include "cli/trace_printer.h"
#include "device/pacer.h"
#include "records/records_path.h"
#include "sim/device_link.h"

using namespace veltra;

namespace {

// Holds the number of the signal that asked to stop, zero until one arrives; check-update,
// monitor, recover and load-project poll it, and executeCommand gets its address.
std::atomic<int> gStopSignal{0};
// A signal handler may only touch lock-free atomics, and requestStop stores into this one from the
// handler.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Installed for SIGINT and SIGTERM only by the commands that poll gStopSignal; every other command
// keeps the default action, so a signal ends it at once. It stores the signal number, e.g. 2 for
// SIGINT, which runMonitor and reportLoad turn into an exit status of 128 + 2 = 130.
extern "C" void requestStop(int signal) { gStopSignal.store(signal); }

}  // namespace

int main(int argc, char** argv) {
    cli::Invocation invocation;
    cli::PreparedCommand command;
    try {
        // argv[0] is skipped; parseCommandLine and prepareCommand throw UsageError on bad input,
        // which the catch below turns into the usage text and kExitUsage.
        invocation = cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        // Help and version return before prepareCommand, so they need no valid command.
        if (invocation.help) {
            std::cout << cli::helpText();
            return cli::kExitOk;
        }
        if (invocation.version) {
            std::cout << "veltractl " << VELTRA_VERSION << "\n";
            return cli::kExitOk;
        }
        command = cli::prepareCommand(invocation);
    } catch (const cli::UsageError& e) {
        std::cerr << "veltractl: " << e.what() << "\n" << cli::usageText();
        return cli::kExitUsage;
    }

    // check-update opens no tester, so it runs before any link is opened.
    if (command.name == "check-update") {
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        cli::CheckUpdateOptions options;
        options.url = invocation.url;
        options.language = invocation.chinese ? Language::Chinese : Language::English;
        return cli::runCheckUpdate(options, gStopSignal, std::cout, std::cerr);
    }

    // The test records need no tester.
    if (command.name == "records") {
        return cli::runRecords(command.records, DefaultRecordsPath(), std::cout, std::cerr);
    }
    if (command.name == "yield") {
        return cli::runYield(command.records, DefaultRecordsPath(), std::cout, std::cerr);
    }

    // A monitor --record run with no folder for the records fails here, before any tester is
    // opened or driven.
    if (command.record && DefaultRecordsPath().empty()) {
        std::cerr << "veltractl: monitor --record: no folder for the test records; set "
                     "XDG_DATA_HOME or HOME\n";
        return cli::kExitUsage;
    }

    // On failure open returns null and fills failure and message; an Image failure exits
    // kExitImage, any other kExitNoTester.
    sim::DeviceLink::Failure failure;
    std::string message;
    const std::unique_ptr<sim::DeviceLink> link =
        sim::DeviceLink::open(invocation.link, failure, message);
    if (!link) {
        std::cerr << "veltractl: " << message << "\n";
        return failure == sim::DeviceLink::Failure::Image ? cli::kExitImage : cli::kExitNoTester;
    }
    SleepPacer pacer;
    // The channel uses the link's transport and the pacer, all of which live until main returns.
    CUSBChannel channel(link->transport(), pacer);
    cli::TracePrinter trace(std::cerr);
    // With --trace the channel's traffic is printed on standard error, leaving standard output to
    // the command's results.
    if (invocation.trace) channel.setObserver(&trace);
    int status;
    if (command.name == "monitor") {
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        DeviceEventSource& events = link->events();
        if (!link->notice().empty()) std::cerr << "veltractl: " << link->notice() << "\n";
        const cli::MonitorOptions options{command.cycles, command.timeout,
                                          command.record ? DefaultRecordsPath() : std::string()};
        status = cli::runMonitor(channel, events, options, gStopSignal, std::cout, std::cerr);
    } else {
        // recover and load-project take seconds of writes: a signal ends
        // them between entries or boards, each whole, and they say how far
        // they got.
        if (command.name == "recover" || command.name == "load-project") {
            std::signal(SIGINT, requestStop);
            std::signal(SIGTERM, requestStop);
        }
        // Other commands get the stop flag's address too, but only recover and load-project
        // installed the handlers that set it.
        status = cli::executeCommand(command, channel, link->transport(), std::cout, std::cerr,
                                     &gStopSignal);
    }
    // Nothing written may be lost: the image is rewritten after every change;
    // a write that failed is tried once more and reported here.
    if (const std::string error = link->finishImage(); !error.empty()) {
        std::cerr << "veltractl: " << error << "\n";
        if (status == cli::kExitOk) status = cli::kExitImage;
    }
    return status;
}
