#include "cli/command_line.h"

#include <cctype>
#include <charconv>

namespace veltra::cli {

namespace {

struct CommandShape {
    const char* name;
    std::size_t minArgs;
    std::size_t maxArgs;  // SIZE_MAX: the rest of the line (hex bytes)
};

constexpr std::size_t kRest = static_cast<std::size_t>(-1);

constexpr CommandShape kCommands[] = {
    {"list", 0, 0},
    {"info", 0, 0},
    {"read-register", 1, 1},
    {"write-register", 2, kRest},
    {"write-bits", 4, 4},
    {"read-memory", 2, 2},
    {"write-memory", 2, kRest},
    {"io", 0, 0},
    {"set-io", 2, 2},
    {"select", 2, 2},
    {"raw", 0, 0},
    {"firmware", 0, 0},
    {"power-up", 0, 0},
    {"restart", 0, 0},
    {"head", 0, 2},
    {"monitor", 0, 2},
    {"one-key", 0, 0},
};

}  // namespace

std::string usageText() {
    return "usage: veltractl [--simulate single|multi[:RxC]] [--sim-image FILE] [--trace] COMMAND "
           "[ARGS]\n"
           "  list                       HID devices that match the tester's vendor/product\n"
           "  info                       device type, distributor, firmware, settings, delay "
           "counter\n"
           "  read-register N            register N (249..255), 64 bytes hex\n"
           "  write-register N HEX       write register N; bytes not given keep their value\n"
           "  write-bits N OFFSET VALUE MASK\n"
           "  read-memory ADDR LEN       LEN 1..64\n"
           "  write-memory ADDR HEX      1..64 bytes\n"
           "  io                         the I/O block\n"
           "  set-io BYTE VALUE          read-modify-write one I/O block byte\n"
           "  select ADDRESS MASK        switch an expansion board's channel group\n"
           "  raw                        32 raw channel values\n"
           "  firmware                   firmware information\n"
           "  power-up                   the power-up sequence\n"
           "  restart                    restart the tester\n"
           "  head [ROW COL]             one head's settings (default 0 0): reference, limits,\n"
           "                             mask, order, view range, method, Pearson test\n"
           "  monitor [--cycles N]       test continuously: one line per cycle with every\n"
           "                             head's verdict and the buzzer/fail/pass outputs\n"
           "  one-key                    one-key setting: every head's current raw values\n"
           "                             become its reference, limits by the set method\n"
           "Numbers are decimal or 0x-hex.\n";
}

std::uint32_t parseNumber(const std::string& text, std::uint32_t min, std::uint32_t max,
                          const std::string& what) {
    std::string_view digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw UsageError(what + ": '" + text + "' is not a number");
    }
    if (value < min || value > max) {
        throw UsageError(what + " must be " + std::to_string(min) + ".." + std::to_string(max) +
                         ", not " + text);
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::uint8_t> parseHexBytes(const std::vector<std::string>& parts, std::size_t minBytes,
                                        std::size_t maxBytes, const std::string& what) {
    std::string digits;
    for (const std::string& part : parts) {
        std::string_view p = part;
        if (p.size() >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p.remove_prefix(2);
        for (char ch : p) {
            if (ch == ' ' || ch == ':' || ch == '-') continue;
            if (!std::isxdigit(static_cast<unsigned char>(ch))) {
                throw UsageError(what + ": '" + std::string(1, ch) + "' is not a hex digit");
            }
            digits.push_back(ch);
        }
    }
    if (digits.size() % 2 != 0) throw UsageError(what + ": odd number of hex digits");
    const std::size_t count = digits.size() / 2;
    if (count < minBytes || count > maxBytes) {
        throw UsageError(what + ": " + std::to_string(count) + " bytes given, " +
                         std::to_string(minBytes) + ".." + std::to_string(maxBytes) + " allowed");
    }
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

SimulationChoice parseSimulation(const std::string& text) {
    if (text == "single") return {};
    if (text == "multi") return {true, 2, 4};
    const std::string prefix = "multi:";
    if (text.rfind(prefix, 0) == 0) {
        const std::string size = text.substr(prefix.size());
        const auto x = size.find_first_of("xX");
        if (x != std::string::npos) {
            const int rows = static_cast<int>(parseNumber(size.substr(0, x), 1, 8, "rows"));
            const int cols = static_cast<int>(parseNumber(size.substr(x + 1), 1, 8, "columns"));
            return {true, rows, cols};
        }
    }
    throw UsageError("--simulate takes single, multi or multi:RxC (R and C 1..8), not '" + text +
                     "'");
}

Invocation parseCommandLine(const std::vector<std::string>& argv) {
    Invocation inv;
    std::size_t i = 0;
    for (; i < argv.size() && argv[i].rfind("--", 0) == 0; ++i) {
        const std::string& opt = argv[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= argv.size()) throw UsageError(opt + " needs a value");
            return argv[++i];
        };
        if (opt == "--simulate") {
            inv.simulate = parseSimulation(value());
        } else if (opt.rfind("--simulate=", 0) == 0) {
            inv.simulate = parseSimulation(opt.substr(11));
        } else if (opt == "--sim-image") {
            inv.simImage = value();
        } else if (opt == "--trace") {
            inv.trace = true;
        } else if (opt == "--help") {
            inv.command = "help";
            return inv;
        } else {
            throw UsageError("unknown option " + opt);
        }
    }
    if (i == argv.size()) throw UsageError("no command given");
    inv.command = argv[i++];
    inv.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    if (!inv.simImage.empty() && !inv.simulate) {
        throw UsageError("--sim-image needs --simulate");
    }
    if (inv.command == "help") return inv;
    for (const CommandShape& shape : kCommands) {
        if (inv.command != shape.name) continue;
        if (inv.args.size() < shape.minArgs ||
            (shape.maxArgs != kRest && inv.args.size() > shape.maxArgs)) {
            throw UsageError("wrong number of arguments for " + inv.command);
        }
        return inv;
    }
    throw UsageError("unknown command '" + inv.command + "'");
}

}  // namespace veltra::cli
