#pragma once
// Parsing of veltractl's command line. Pure: nothing here touches a tester, so a
// bad argument is always reported before anything is sent.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::cli {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SimulationChoice {
    bool multiBoard = false;
    int rows = 1;
    int cols = 1;
};

struct Invocation {
    std::optional<SimulationChoice> simulate;
    std::string simImage;
    bool trace = false;
    std::string command;
    std::vector<std::string> args;
};

// Throws UsageError with a one-line message.
Invocation parseCommandLine(const std::vector<std::string>& argv);

// "single", "multi", "multi:RxC" with R and C in 1..8.
SimulationChoice parseSimulation(const std::string& text);

// Decimal or 0x-hex, within [min, max]; what names the value in the message.
std::uint32_t parseNumber(const std::string& text, std::uint32_t min, std::uint32_t max,
                          const std::string& what);

// Hex bytes: digits in pairs, optionally separated by spaces, ':' or '-'; an
// optional 0x prefix. Between minBytes and maxBytes bytes.
std::vector<std::uint8_t> parseHexBytes(const std::vector<std::string>& parts, std::size_t minBytes,
                                        std::size_t maxBytes, const std::string& what);

std::string usageText();

}  // namespace veltra::cli
