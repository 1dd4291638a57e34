#pragma once
// The options both programs share for reaching a tester: --simulate, --sim-image
// and --sim-drop, one parser for the window and for veltractl. Pure: nothing
// here opens a device or a file.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/tester_image.h"

namespace veltra::sim {

// A bad option or value; what() is one line for the user.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which simulated tester --simulate asks for.
struct SimulationChoice {
    static constexpr int kDefaultRows = 2;  // plain "multi"
    static constexpr int kDefaultCols = 4;

    bool multiBoard = false;
    int rows = 1;
    int cols = 1;

    TesterImage factoryImage() const;
    bool operator==(const SimulationChoice&) const = default;
};

struct LinkOptions {
    std::optional<SimulationChoice> simulate;  // none: the tester on USB
    std::string simImage;                      // empty: no image file
    int simDropPercent = 0;                    // share of the tester's replies lost
    bool simDropGiven = false;
};

// When args[i] is --simulate, --sim-image or --sim-drop ("--opt VALUE" or
// "--opt=VALUE"), takes it and its value into options, leaves i on the last
// argument used and returns true; false for any other argument. Throws
// OptionError for a missing or bad value.
bool takeLinkOption(const std::vector<std::string>& args, std::size_t& i, LinkOptions& options);

// Once every argument is in: --sim-image and --sim-drop need --simulate.
void checkLinkOptions(const LinkOptions& options);

// "single", "multi" (2 x 4) or "multi:RxC" (R and C 1..8, x or X).
SimulationChoice parseSimulation(const std::string& text);

// Decimal, or hex with a 0x prefix, within [min, max]. A number outside the
// range is reported as out of range, anything else as not a number; what names
// the value in the message.
std::uint32_t parseNumber(const std::string& text, std::uint32_t min, std::uint32_t max,
                          const std::string& what);

// The options' lines for --help, indented by two spaces.
std::string linkOptionsHelp();

}  // namespace veltra::sim
