/*
 * Parses the three tester-link options the programs share into LinkOptions. The caller's own
 * argument loop offers each argument to takeLinkOption, which accepts the name in either "--opt
 * VALUE" or "--opt=VALUE" form. It hands --simulate values to parseSimulation and --sim-drop
 * values to parseNumber, and moves the caller's index past a value taken from the next argument.
 * checkLinkOptions runs once all arguments are in and rejects image or drop options given without
 * --simulate. Every rejection is an OptionError whose message names the option.
 */
#include "sim/link_options.h"

#include <cctype>

namespace veltra::sim {

// Only the multi-board family uses rows and cols; a single-board choice ignores them.
TesterImage SimulationChoice::factoryImage() const {
    return multiBoard ? TesterImage::multiBoard(rows, cols) : TesterImage::singleBoard();
}

// The sign is stripped before parsing, so "-0" is accepted as 0 while "-3" is reported out of
// range rather than as not a number.
std::uint32_t parseNumber(const std::string& text, std::uint32_t min, std::uint32_t max,
                          const std::string& what) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative || (!digits.empty() && digits[0] == '+')) digits.remove_prefix(1);
    unsigned base = 10;
    // The size check keeps a bare "0x" from counting as a prefix: it stays base 10 and then fails
    // on the 'x' as not a number. "0x1F" becomes base 16 with digits 1 and 15, giving 31.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    bool wellFormed = !digits.empty();
    // Saturates instead of overflowing: a long number is still a number, only
    // too big.
    std::uint64_t value = 0;
    for (char ch : digits) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            // tolower lets uppercase hex digits through; 'F' gives 5 + 10 = 15.
            digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        } else {
            wellFormed = false;
            break;
        }
        // Below the threshold, value * 16 + 15 cannot overflow 64 bits. Once past it the value
        // pins at UINT64_MAX, which is above any uint32 max, so a very long number is reported as
        // out of range.
        value = value > (UINT64_MAX >> 8) ? UINT64_MAX : value * base + digit;
    }
    if (!wellFormed) throw OptionError(what + ": '" + text + "' is not a number");
    // A nonzero negative number is out of range even when its magnitude would fit, for example
    // "-3" with range 0..100.
    if ((negative && value != 0) || value < min || value > max) {
        throw OptionError(what + " " + text + " is out of range (" + std::to_string(min) + ".." +
                          std::to_string(max) + ")");
    }
    return static_cast<std::uint32_t>(value);
}

// Names must match exactly. "multi:3x5" gives 3 rows and 5 columns, "multi:3x9" throws for the
// columns, and "multi:3" (no x or X) falls through to the general message.
SimulationChoice parseSimulation(const std::string& text) {
    // An empty brace list keeps the member defaults: single board, 1 x 1.
    if (text == "single") return {};
    if (text == "multi") {
        return {true, SimulationChoice::kDefaultRows, SimulationChoice::kDefaultCols};
    }
    const std::string prefix = "multi:";
    if (text.rfind(prefix, 0) == 0) {
        const std::string size = text.substr(prefix.size());
        const auto x = size.find_first_of("xX");
        if (x != std::string::npos) {
            const int rows =
                static_cast<int>(parseNumber(size.substr(0, x), 1, 8, "--simulate rows"));
            const int cols =
                static_cast<int>(parseNumber(size.substr(x + 1), 1, 8, "--simulate columns"));
            return {true, rows, cols};
        }
    }
    throw OptionError("--simulate takes single, multi or multi:RxC (R and C 1..8), not '" + text +
                      "'");
}

bool takeLinkOption(const std::vector<std::string>& args, std::size_t& i, LinkOptions& options) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only arguments starting with "--" are split at the first '=', so "--sim-drop=5" gives name
    // "--sim-drop" and value "5". "--sim-image=" still counts as an inline value, just an empty
    // one.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
    }
    if (name != "--simulate" && name != "--sim-image" && name != "--sim-drop") return false;
    std::string value;
    if (inlineValue) {
        value = *inlineValue;
    } else if (i + 1 < args.size()) {
        // The index moves onto the value so the caller's loop skips it. The value is taken as it
        // is, even if it starts with "--".
        value = args[++i];
    } else {
        throw OptionError(name + " needs a value");
    }
    if (name == "--simulate") {
        options.simulate = parseSimulation(value);
    } else if (name == "--sim-image") {
        if (value.empty()) throw OptionError("--sim-image needs a file name");
        options.simImage = value;
    } else {
        options.simDropPercent = static_cast<int>(parseNumber(value, 0, 100, "--sim-drop"));
        // Presence is tracked separately because 0 is both a valid value and the default, so
        // checkLinkOptions could not otherwise tell "--sim-drop 0" from no option.
        options.simDropGiven = true;
    }
    return true;
}

// Options may come in any order, so this check only makes sense after every argument has been
// taken.
void checkLinkOptions(const LinkOptions& options) {
    if (options.simulate) return;
    if (!options.simImage.empty()) throw OptionError("--sim-image needs --simulate");
    if (options.simDropGiven) throw OptionError("--sim-drop needs --simulate");
}

std::string linkOptionsHelp() {
    return "  --simulate single|multi|multi:RxC\n"
           "                 use the built-in simulated tester instead of USB: the single-board\n"
           "                 family, or the multi-board family with R x C heads (1..8 each;\n"
           "                 plain 'multi' is 2 x 4)\n"
           "  --sim-image FILE\n"
           "                 keep the simulated tester's registers and memory in FILE (created\n"
           "                 when missing), so later runs see what earlier runs wrote\n"
           "  --sim-drop PERCENT\n"
           "                 the simulated tester loses PERCENT (0..100, default 0) of its\n"
           "                 replies, like a flaky or silent tester\n";
}

}  // namespace veltra::sim
