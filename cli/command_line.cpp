/*
 * Turns veltractl's argument list into an Invocation and supplies the usage text, the help text
 * and the hex byte parser used by commands. parseCommandLine walks argv once, sorting each word
 * into an option or a positional. Link and records options are handed to their own helpers. It
 * then checks which options fit the command and, through the kCommands table, how many arguments
 * the command gets. Every error is thrown as UsageError rather than returned.
 */
#include "cli/command_line.h"

#include <cctype>

namespace veltra::cli {

namespace {

// One command's name and the inclusive range of positional arguments it accepts after its name.
struct CommandShape {
    const char* name;
    std::size_t minArgs;
    std::size_t maxArgs;  // kRest: the rest of the line (hex bytes)
};

// Marks "no upper limit". parseCommandLine skips the upper check for it, so "write-register 249 45
// 01" (3 arguments, minimum 2) passes.
constexpr std::size_t kRest = static_cast<std::size_t>(-1);

// A command missing from this table is rejected as unknown, so a new command needs an entry here
// as well as in the help text.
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
    {"monitor", 0, 0},
    {"one-key", 0, 0},
    {"delay-counter", 0, 2},
    {"layout", 0, 2},
    {"recover", 1, 1},
    {"save-project", 1, 1},
    {"load-project", 1, 1},
    {"save-legacy", 1, 1},
    {"records", 0, 0},
    {"yield", 0, 0},
    {"check-update", 0, 0},
    {"help", 0, 0},
};

// "-5" is a (negative) number for a command, not an option.
bool looksLikeOption(const std::string& arg) {
    // "-5" goes to positionals because its second character is a digit. A lone "-" is positional
    // because it is one character long. "--" and "-x" count as options.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

}  // namespace

// The short one-line form; the full text comes from helpText().
std::string usageText() {
    return "usage: veltractl [OPTIONS] COMMAND [ARGUMENTS]   (veltractl --help explains)\n";
}

// The link-option and records sections are spliced in from sim::linkOptionsHelp() and
// recordsHelp() between the fixed parts, so their wording is changed in those helpers.
std::string helpText() {
    return "usage: veltractl [OPTIONS] COMMAND [ARGUMENTS]\n"
           "\n"
           "Talks to a Veltra USB channel tester (USB 04b4:e006) through its command set, or\n"
           "to the built-in simulated tester. Options may stand before or after the command.\n"
           "\n"
           "Commands:\n"
           "  list                        HID devices with the tester's vendor and product\n"
           "  info                        device type, distributor, firmware, settings and\n"
           "                              delay counter\n"
           "  read-register N             register N (249..255), 64 bytes in hex\n"
           "  write-register N BYTES      register N: BYTES from byte 0 on, the other bytes\n"
           "                              as read from the tester just before\n"
           "  write-bits N OFFSET VALUE MASK\n"
           "                              the MASK bits of byte OFFSET (0..63) of register N\n"
           "  read-memory ADDR LEN        LEN (1..64) bytes of parameter memory from ADDR\n"
           "  write-memory ADDR BYTES     1..64 bytes of parameter memory from ADDR\n"
           "  io                          the I/O block\n"
           "  set-io BYTE VALUE           byte BYTE (0..63) of the I/O block, the other bytes\n"
           "                              as read from the tester just before\n"
           "  select ADDRESS MASK         switch an expansion board's channel group onto the\n"
           "                              measurement (MASK 0 releases it)\n"
           "  raw                         the 32 raw values of the selected channel group\n"
           "  firmware                    firmware information\n"
           "  power-up                    the power-up sequence\n"
           "  restart                     restart the tester\n"
           "  head [ROW COL]              one head's settings (default 0 0): reference,\n"
           "                              limits, mask, order, view range, method, Pearson\n"
           "  one-key                     one-key setting: every head's current raw values\n"
           "                              become its reference, limits by the set method\n"
           "  delay-counter [on COUNT | off]\n"
           "                              the delay counter: on or off and its count; on\n"
           "                              COUNT (0..255) or off (the count kept) sets it\n"
           "  layout [ROWS COLS]          expansion layout: rows, columns, board count, the\n"
           "                              eight board addresses and each head's mapping;\n"
           "                              ROWS COLS (0..8) stores that layout and its default\n"
           "                              mapping\n"
           "  recover N                   quick recovery: N = 1 one-to-one (single board),\n"
           "                              2..8 one-to-N (N heads in one row); the family's\n"
           "                              default settings, then the device type read back\n"
           "  save-project FILE           the tester's whole set-up into the project file FILE\n"
           "                              (INI; keys it does not write stay in the file)\n"
           "  load-project FILE           the project file FILE into the tester, then restart\n"
           "                              it; refused (2) when its DEVICETYPE is not the\n"
           "                              tester's\n"
           "  save-legacy FILE            every board's settings in the old text format\n"
           "  monitor                     test without a window, following plugging: one line\n"
           "                              per cycle with every head's verdict and the buzzer,\n"
           "                              fail lamp and pass lamp bytes as written; Ctrl+C\n"
           "                              switches the outputs off and ends\n"
           "  records                     the test records (no tester needed), CSV or JSON\n"
           "  yield                       pass / fail / load counts and pass rate per head\n"
           "                              since the counters' reset (no tester needed)\n"
           "  check-update                asks the update server for a newer release of the\n"
           "                              program and downloads it into the download folder\n"
           "                              ($XDG_DOWNLOAD_DIR, else ~/Downloads); needs no tester\n"
           "\n"
           "Options:\n" +
           sim::linkOptionsHelp() +
           "  --trace         every report on standard error: '>' sent, '<' received, its\n"
           "                  65 bytes in hex, then '  # ' and the report's name\n"
           "  -h, --help      this text\n"
           "  --version       the version\n"
           "  --              the arguments after it are no options\n"
           "\n"
           "Options of monitor:\n"
           "  --cycles N      end after N cycles (default: until Ctrl+C)\n"
           "  --timeout SECONDS\n"
           "                  give up when no cycle comes for SECONDS after the start, the\n"
           "                  previous cycle or the last head the connection loaded\n"
           "                  (default 30, 0 never); while no tester is plugged in, only\n"
           "                  with --cycles\n"
           "\n" +
           recordsHelp() +
           "\n"
           "Options of check-update:\n"
           "  --url URL       the update server (default: $VELTRA_UPDATE_URL, else the\n"
           "                  build's server)\n"
           "  --chinese       the messages in Chinese\n"
           "\n"
           "Numbers are decimal, or hex with 0x (249 or 0xf9). BYTES are hex and take one\n"
           "form only, the one read-register prints: two digits per byte, bytes separated by\n"
           "spaces, as separate arguments or in one (45 01 or \"45 01\"). Parameter memory\n"
           "ends at 0xffff: ADDR plus the length may not pass it.\n"
           "\n"
           "Exit status:\n"
           "  0    done\n"
           "  1    no tester: none found, no access to it, or none that can be tested\n"
           "       (unknown device type, refused expansion layout)\n"
           "  2    bad command line, or a project file that cannot be read or is for another\n"
           "       device type; nothing was written to the tester\n"
           "  3    the tester did not answer, or a write did not reach it (unplugged);\n"
           "       standard error names the operation and what was and was not written;\n"
           "       nothing was written after an unanswered read\n"
           "  4    the simulated tester's image file could not be read or saved\n"
           "  5    the project or legacy file could not be written (the file is as it was)\n"
           "  6    the test records could not be read\n"
           "  7    the tester reads back another device type than recover wrote\n"
           "  8    check-update failed: a download failed or the server's version was\n"
           "       unreadable (the message says which)\n"
           "  130  monitor ended by Ctrl+C (143: by SIGTERM), outputs switched off;\n"
           "       check-update ended by Ctrl+C, its partial download removed; recover\n"
           "       or load-project ended by Ctrl+C or SIGTERM before the next mapping\n"
           "       entry or board\n"
           "\n"
           "Examples:\n"
           "  veltractl list\n"
           "  veltractl info --trace\n"
           "  veltractl write-register 249 45 01\n"
           "  veltractl --simulate multi monitor --cycles 3\n"
           "  veltractl --simulate single --sim-image /tmp/t.img write-memory 0x6fc0 01 02 03\n"
           "  veltractl --simulate single --sim-drop 100 write-register 254 41   (exit 3)\n";
}

// Collects bytes from every part in order, and a part may hold several. For example, {"45 01",
// "ff"} gives 45 01 ff. Only the space character separates bytes, so a tab makes the word invalid.
// Empty parts add nothing.
std::vector<std::uint8_t> parseHexBytes(const std::vector<std::string>& parts, std::size_t minBytes,
                                        std::size_t maxBytes, const std::string& what) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& part : parts) {
        std::size_t i = 0;
        while (i < part.size()) {
            if (part[i] == ' ') {
                ++i;
                continue;
            }
            // find gives npos when no space follows. npos is the largest size_t, so min clamps end
            // to the part's length.
            const std::size_t end = std::min(part.find(' ', i), part.size());
            const std::string word = part.substr(i, end - i);
            // Exactly two hex digits in either case. "5", "0x45" and "456" are all rejected.
            const bool twoDigits = word.size() == 2 &&
                                   std::isxdigit(static_cast<unsigned char>(word[0])) &&
                                   std::isxdigit(static_cast<unsigned char>(word[1]));
            if (!twoDigits) {
                throw UsageError(what + ": '" + word +
                                 "' is not a byte; give every byte as two hex digits, bytes "
                                 "separated by spaces (45 01)");
            }
            // Cannot throw, because the word was checked to be two hex digits. The value is at
            // most 0xff.
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
            i = end;
        }
    }
    // The count is checked only after every word parsed, so a malformed word is reported before a
    // wrong count.
    if (bytes.size() < minBytes || bytes.size() > maxBytes) {
        throw UsageError(what + ": " + std::to_string(bytes.size()) + " bytes given, " +
                         std::to_string(minBytes) + ".." + std::to_string(maxBytes) + " allowed");
    }
    return bytes;
}

Invocation parseCommandLine(const std::vector<std::string>& argv) {
    Invocation inv;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    // Options may stand anywhere, before, between or after the command and its arguments, because
    // every non-option word is simply collected in order.
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // After "--" every word is positional, even "-h" or "--trace".
        if (optionsEnded || !looksLikeOption(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (sim::takeLinkOption(argv, i, inv.link)) {
        } else if (takeRecordsOption(argv, i, inv.records)) {
        } else if (arg == "--trace") {
            inv.trace = true;
        } else if (arg == "-h" || arg == "--help") {
            inv.help = true;
        } else if (arg == "--version") {
            inv.version = true;
        } else if (arg == "--chinese") {
            inv.chinese = true;
        } else {
            // Accepts both "--cycles=3" and "--cycles 3". In the second form i advances, so the
            // value is not seen again as a positional. The next word is taken even when it looks
            // like an option: "--url --trace" takes "--trace" as the URL.
            const auto eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            // The name is cut at '=', so "--foo=1" reports "unknown option --foo" without its
            // value.
            if (name != "--cycles" && name != "--timeout" && name != "--url") {
                throw UsageError("unknown option " + name);
            }
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < argv.size()) {
                value = argv[++i];
            } else {
                throw UsageError(name + " needs a value");
            }
            (name == "--cycles" ? inv.cycles : name == "--timeout" ? inv.timeout : inv.url) = value;
        }
    }
    // Help and version return before the link check and the command check, so "veltractl --help
    // bogus" is accepted.
    if (inv.help || inv.version) return inv;
    // Link options are checked before a command is required, so a bad link option is reported even
    // when no command was given.
    sim::checkLinkOptions(inv.link);
    if (positional.empty()) throw UsageError("no command given");
    // The first positional word is the command wherever it stands. "veltractl 5 list" makes "5"
    // the command, which then fails as unknown.
    inv.command = positional.front();
    inv.args.assign(positional.begin() + 1, positional.end());
    // The arguments after "help" are not counted, so "help list" is accepted.
    if (inv.command == "help") {
        inv.help = true;
        return inv;
    }
    // When both options were given to another command, the message names --cycles.
    if (inv.command != "monitor" && (inv.cycles || inv.timeout)) {
        throw UsageError(std::string(inv.cycles ? "--cycles" : "--timeout") +
                         " is an option of monitor only");
    }
    // The order of these checks decides which error appears when several options are misplaced:
    // monitor's options, then records', then check-update's.
    checkRecordsOptions(inv.command, inv.records);
    if (inv.command != "check-update" && (inv.url || inv.chinese)) {
        throw UsageError(std::string(inv.url ? "--url" : "--chinese") +
                         " is an option of check-update only");
    }
    // The first table entry with the same name decides. "head 1" (1 argument, 0..2) passes, while
    // "read-memory 0x10" (1 argument, minimum 2) throws.
    for (const CommandShape& shape : kCommands) {
        if (inv.command != shape.name) continue;
        if (inv.args.size() < shape.minArgs ||
            (shape.maxArgs != kRest && inv.args.size() > shape.maxArgs)) {
            throw UsageError("wrong number of arguments for " + inv.command);
        }
        return inv;
    }
    // Reached only when no table entry matched the command name.
    throw UsageError("unknown command '" + inv.command + "'");
}

}  // namespace veltra::cli
