#pragma once
// Parsing of veltractl's command line. Pure: nothing here touches a tester, so a
// bad argument is always reported before anything is sent.
//
// Options may stand before or after the command; "--" ends them. The options
// that reach a tester (--simulate, --sim-image, --sim-drop) are the window's
// too and are parsed by the same code (sim/link_options.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/records_command.h"
#include "sim/link_options.h"

namespace veltra::cli {

using UsageError = sim::OptionError;
using sim::parseNumber;
using sim::parseSimulation;
using sim::SimulationChoice;

struct Invocation {
    sim::LinkOptions link;
    bool trace = false;
    bool help = false;     // -h, --help or the command "help"
    bool version = false;  // --version
    std::string command;
    std::vector<std::string> args;
    // monitor's own options, as given (checked by prepareCommand)
    std::optional<std::string> cycles;
    std::optional<std::string> timeout;
    // records, yield and monitor --record (cli/records_command.h)
    RecordsOptions records;
};

// Throws UsageError with a one-line message.
Invocation parseCommandLine(const std::vector<std::string>& argv);

// Hex bytes in the one form read-register prints them: every byte two hex
// digits, bytes separated by spaces (as separate arguments or within one).
// Between minBytes and maxBytes bytes.
std::vector<std::uint8_t> parseHexBytes(const std::vector<std::string>& parts, std::size_t minBytes,
                                        std::size_t maxBytes, const std::string& what);

std::string usageText();
std::string helpText();

}  // namespace veltra::cli
