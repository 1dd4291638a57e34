/*
 * Turns a parsed Invocation into a PreparedCommand and runs it against a tester. prepareCommand
 * only checks and converts the arguments and throws UsageError, so a bad range or an address past
 * parameter memory is caught before any connection is made. executeCommand then dispatches on the
 * command name. list enumerates HID devices without connecting. Every other command first
 * reconnects the channel, then either reads and prints, writes, or hands off to the head, one-key,
 * expansion or project runner, which returns its own exit status. An unanswered read ends the
 * command through noAnswer with kExitNoAnswer and prints no data on out.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/expansion_commands.h"
#include "cli/head_command.h"
#include "cli/one_key.h"
#include "cli/project_commands.h"
#include "cli/terminal_text.h"
#include "engine/channel_state.h"

namespace veltra::cli {

namespace {
// One past the last parameter-memory address. withinMemory compares address plus length with it,
// so 0xFFF0 with 16 bytes (sum 0x10000) passes, while 0xFFF1 with 16 bytes (0x10001) fails.
constexpr std::uint32_t kMemoryEnd = 0x10000;
}  // namespace

// Each byte becomes two lowercase hex digits, with a space before every byte but the first: {0x0a,
// 0xff} gives "0a ff", and a count of zero gives an empty string. The 4-char buffer fits the
// longest piece: a space, two digits and the terminator.
std::string hexBytes(const std::uint8_t* data, std::size_t count) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", data[i]);
        out += byte;
    }
    return out;
}

// Numbers are appended to cmd.numbers in argument order, and executeCommand reads them back by the
// same index. Commands that are not listed here, such as info, io or raw, pass through with only
// their name. a[i] is indexed without a size check, so each branch expects at least as many
// arguments as it reads.
PreparedCommand prepareCommand(const Invocation& inv) {
    PreparedCommand cmd;
    cmd.name = inv.command;
    const auto& a = inv.args;
    auto num = [&](std::size_t i, std::uint32_t min, std::uint32_t max, const char* what) {
        // The number goes into the command only after parseNumber has accepted it with these
        // bounds.
        cmd.numbers.push_back(parseNumber(a[i], min, max, what));
    };
    // Parameter memory is 64 KiB: an address past its end would wrap onto the
    // mapping table at address 0.
    auto withinMemory = [&](std::size_t length) {
        // Reads cmd.numbers[0], so it may run only after the address has been parsed. The largest
        // sum, 0xFFFF + 64, is far from overflowing.
        if (cmd.numbers[0] + length > kMemoryEnd) {
            throw UsageError("address " + a[0] + " plus " + std::to_string(length) +
                             " bytes passes the end of parameter memory (0xffff)");
        }
    };
    if (cmd.name == "read-register") {
        // The register must lie between kRegConfig and kRegService, inclusive.
        num(0, kRegConfig, kRegService, "register");
    } else if (cmd.name == "write-register") {
        num(0, kRegConfig, kRegService, "register");
        // Every argument after the register holds hex bytes, 1 to 64 in total.
        cmd.bytes = parseHexBytes({a.begin() + 1, a.end()}, 1, 64, "register bytes");
    } else if (cmd.name == "write-bits") {
        num(0, kRegConfig, kRegService, "register");
        num(1, 0, 63, "offset");
        num(2, 0, 255, "value");
        num(3, 0, 255, "mask");
    } else if (cmd.name == "read-memory") {
        num(0, 0, 0xFFFF, "address");
        num(1, 1, 64, "length");
        // The length is checked against the end of memory only after both numbers are parsed,
        // because withinMemory reads numbers[0].
        withinMemory(cmd.numbers[1]);
    } else if (cmd.name == "write-memory") {
        num(0, 0, 0xFFFF, "address");
        cmd.bytes = parseHexBytes({a.begin() + 1, a.end()}, 1, 64, "memory bytes");
        // Here the length is the number of bytes given, so five bytes at 0xFFFC fail (0xFFFC + 5 =
        // 0x10001).
        withinMemory(cmd.bytes.size());
    } else if (cmd.name == "set-io") {
        num(0, 0, 63, "byte");
        num(1, 0, 255, "value");
    } else if (cmd.name == "select") {
        num(0, 0, 255, "address");
        num(1, 0, 255, "mask");
    } else if (cmd.name == "head" && !a.empty()) {
        // With no arguments, head skips this branch and has no numbers, and executeCommand then
        // shows row 0, column 0.
        if (a.size() != 2) throw UsageError("head takes no argument or ROW COL");
        // Row and column are indices, so the largest is one less than kMaxHeadRows or
        // kMaxHeadCols. layout below takes counts, which may reach the maxima themselves.
        num(0, 0, kMaxHeadRows - 1, "row");
        num(1, 0, kMaxHeadCols - 1, "column");
    } else if (cmd.name == "delay-counter" && !a.empty()) {
        // on needs exactly a count and off needs nothing more. With no argument at all switchOn
        // stays empty, and runDelayCounter then only reads.
        if (a[0] == "on" && a.size() == 2) {
            num(1, 0, 255, "count");
            cmd.switchOn = true;
        } else if (a[0] == "off" && a.size() == 1) {
            cmd.switchOn = false;
        } else {
            throw UsageError("delay-counter takes no argument, on COUNT, or off");
        }
    } else if (cmd.name == "layout" && !a.empty()) {
        if (a.size() != 2) throw UsageError("layout takes no argument or ROWS COLS");
        num(0, 0, kMaxHeadRows, "rows");
        num(1, 0, kMaxHeadCols, "columns");
    } else if (cmd.name == "recover") {
        // 1 selects the one-to-one switch and 2 to 8 the one-to-N switch in runRecover.
        num(0, 1, 8, "head count");
    } else if (cmd.name == "save-project" || cmd.name == "load-project" ||
               cmd.name == "save-legacy") {
        // The file name is taken as given; whether it can be used is found only when the command
        // runs.
        cmd.file = a[0];
    } else if (cmd.name == "records" || cmd.name == "yield") {
        cmd.records = prepareRecords(cmd.name, inv.records);
    } else if (cmd.name == "monitor") {
        // monitor copies --record and converts --cycles (at least 1) and --timeout (0 to 86400
        // seconds). An option that is absent leaves cycles empty and timeout at its default of 30
        // seconds.
        cmd.record = inv.records.record;
        if (inv.cycles) cmd.cycles = parseNumber(*inv.cycles, 1, 0xFFFFFFFFu, "--cycles");
        if (inv.timeout) {
            cmd.timeout = std::chrono::seconds(parseNumber(*inv.timeout, 0, 86400, "--timeout"));
        }
    }
    return cmd;
}

namespace {

// Printed after each tester node that the search could not open for lack of permission.
const char* permissionHint =
    "install the udev rule 70-veltra-tester.rules (cmake --install puts it in lib/udev/rules.d), "
    "then run: sudo udevadm control --reload-rules && sudo udevadm trigger";

// Explains an empty search from the channel's last search. Each node refused for permission gets
// its own line with the install hint, and the plain not-found line is printed only when no node
// was refused. Both paths return kExitNoTester.
int noTester(CUSBChannel& channel, std::ostream& err) {
    const SearchDiagnostics diagnostics = channel.lastSearch();
    if (!diagnostics.permissionDenied.empty()) {
        for (const std::string& node : diagnostics.permissionDenied) {
            err << "veltractl: " << node
                << " is a tester but cannot be opened (permission denied); " << permissionHint
                << "\n";
        }
    } else {
        err << "veltractl: no tester found (USB 04b4:e006, \"" << kTesterProduct
            << "\"); is it plugged in?\n";
    }
    return kExitNoTester;
}

// The tester did not answer: nothing is printed as data, and nothing was
// written after the read that went unanswered.
int noAnswer(std::ostream& err, const std::string& operation, const std::string& consequence = "") {
    // consequence is appended directly after "did not answer", so callers begin it with a space or
    // a semicolon, as in " the read; nothing was written".
    err << "veltractl: " << operation << ": the tester did not answer" << consequence << "\n";
    return kExitNoAnswer;
}

const char* familyName(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::SingleBoard: return "single-board";
        case DeviceFamily::MultiBoard: return "multi-board";
        // Unknown, and any value the switch does not list, fall through to "unknown".
        case DeviceFamily::Unknown: break;
    }
    return "unknown";
}

void printFirmware(const FirmwareInfo& f, std::ostream& out) {
    char date[32];
    // Year, month and day from the firmware record, zero-padded to 4, 2 and 2 digits.
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", f.year(), f.month(), f.day());
    out << "hardware type:     " << printable(f.hardwareTypeText()) << "\n"
        << "firmware version:  " << FirmwareInfo::versionText(f.firmwareVersion()) << "\n"
        << "manufactured:      " << date << "\n"
        << "boot loader:       " << FirmwareInfo::versionText(f.bootLoaderVersion()) << "\n";
}

// Prints the raw flags byte in hex, then the name of each set bit in the order of the table, then
// each field on its own labelled line.
void printConfig(const ConfigRecord& c, std::ostream& out) {
    struct Flag {
        ConfigFlag bit;
        const char* name;
    };
    const Flag flags[] = {{BUZZERENABLE, "BUZZERENABLE"},
                          {BUZZERINVERT, "BUZZERINVERT"},
                          {LEDENABLE, "LEDENABLE"},
                          {LEDINVERT, "LEDINVERT"},
                          {CONFIG_PEARSONEN, "PEARSONEN"},
                          {CONFIG_LANGUAGE_ENGLISH, "ENGLISH"},
                          {CONFIG_NO_CERTIFICATE, "NOCERTIFICATE"}};
    // Eight chars leave room both for "0x" with two digits and for " 0x" with two digits in the
    // address loop.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", c.flags());
    out << "flags:             " << hex;
    for (const Flag& f : flags) {
        if (c.flag(f.bit)) out << " " << f.name;
    }
    out << "\n"
        << "VIEWDATARANGE_MAX: " << c.viewDataRangeMax() << "\n"
        << "VIEWDATARANGE_MIN: " << c.viewDataRangeMin() << "\n"
        << "TYPE:              " << int(c.type())
        << (c.typeIsPercentage() ? " (percentage)" : " (gaps)") << "\n"
        << "PERCENTAGE:        " << c.percentage() << "\n"
        << "ALLOWEDTHRES_HIGH: " << c.allowedThresHigh() << "\n"
        << "ALLOWEDTHRES_LOW:  " << c.allowedThresLow() << "\n"
        << "GUIOVERD:          " << int(c.guiOverd()) << "\n"
        << "EXPANDBOARDNUM:    " << int(c.expandBoardNum()) << "\n"
        << "EXPANDBOARDADDRESS:";
    // All eight address slots are printed, whatever EXPANDBOARDNUM holds.
    for (std::size_t i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, " 0x%02x", c.expandBoardAddress(i));
        out << hex;
    }
    out << "\n"
        << "EXPANDBOARDCOL:    " << int(c.expandBoardCol()) << "\n"
        << "EXPANDBOARDROW:    " << int(c.expandBoardRow()) << "\n"
        << "PEARSONTHRES:      " << c.pearsonThres() << "\n";
}

// The whole block is printed as hex first, then the bytes chosen by the IoBlock index constants,
// each labelled with a number in parentheses.
void printIoBlock(const IoBlock& io, std::ostream& out) {
    out << hexBytes(io.bytes.data(), io.bytes.size()) << "\n";
    out << "supply (1):        " << int(io.bytes[IoBlock::kSupplyA]) << "\n"
        << "trigger (2):       " << int(io.bytes[IoBlock::kTrigger])
        << (io.triggerActive() ? " (active)" : "") << "\n"
        << "auxiliary (5):     " << int(io.bytes[IoBlock::kAuxOutput]) << "\n"
        << "fail lamp (6):     " << int(io.bytes[IoBlock::kFailLamp]) << "\n"
        << "pass lamp (7):     " << int(io.bytes[IoBlock::kPassLamp]) << "\n"
        << "buzzer (8):        " << int(io.bytes[IoBlock::kBuzzer]) << "\n"
        << "supply (9):        " << int(io.bytes[IoBlock::kSupplyB]) << "\n";
}

// Only devices whose vendor and product ids match the tester's are listed. None is opened, and the
// result is always kExitOk, even when nothing matches.
int listDevices(HidTransport& transport, std::ostream& out) {
    int count = 0;
    for (const HidDeviceInfo& d : transport.enumerate()) {
        if (d.vendorId != kTesterVendorId || d.productId != kTesterProductId) continue;
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", d.vendorId, d.productId);
        out << printable(d.path) << "  " << ids << "  \"" << printable(d.manufacturer) << "\"  \""
            << printable(d.product) << "\"\n";
        ++count;
    }
    if (count == 0) out << "no HID device with vendor 04b4 and product e006\n";
    return kExitOk;
}

}  // namespace

int executeCommand(const PreparedCommand& cmd, CUSBChannel& channel, HidTransport& transport,
                   std::ostream& out, std::ostream& err, const std::atomic<int>* stopSignal) {
    // list is handled before Reconnect, so it works with no tester attached. A true result from
    // Reconnect means no tester was reached.
    if (cmd.name == "list") return listDevices(transport, out);
    if (channel.Reconnect()) return noTester(channel, err);

    const auto& n = cmd.numbers;
    // Narrows a prepared number to a byte. The ranges checked in prepareCommand keep every value
    // read through this lambda within 0 to 255.
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(n[i]); };
    // Builds the operation name for error lines from the command name and its numbers in decimal,
    // for example "read-memory 4096 16".
    auto named = [&](std::initializer_list<std::uint32_t> values) {
        std::string text = cmd.name;
        for (std::uint32_t v : values) text += " " + std::to_string(v);
        return text;
    };
    const std::string notWritten = "; nothing was written";

    if (cmd.name == "info") {
        // Everything is read before anything is printed: a lost reply leaves
        // no half description that looks whole.
        IdentityRecord identity;
        if (!channel.ReadIdentity(identity)) return noAnswer(err, "info (device type)");
        const std::optional<FirmwareInfo> firmware = channel.TryReadFirmwareInfo();
        if (!firmware) return noAnswer(err, "info (firmware information)");
        // config() is read only after LoadConfig has reported an answer.
        if (!channel.LoadConfig()) return noAnswer(err, "info (settings, register 249)");
        const ConfigRecord config = channel.config();
        const std::optional<RegisterBytes> service = channel.TryReadRegister(kRegService);
        if (!service) return noAnswer(err, "info (delay counter, register 255)");
        const std::string type = identity.deviceType();
        out << "device:            " << printable(channel.devicePath()) << "\n"
            << "device type:       " << printable(type) << " (" << familyName(familyOf(type))
            << ")\n"
            << "distributor code:  " << printable(identity.distributorCode()) << "\n";
        printFirmware(*firmware, out);
        printConfig(config, out);
        // The register 255 bytes are interpreted as a ServiceRecord to print the delay counter
        // line.
        const ServiceRecord delay{*service};
        out << "delay counter:     " << (delay.delayCounterOn() ? "on" : "off") << ", count "
            << int(delay.delayCount()) << "\n";
    } else if (cmd.name == "read-register") {
        const std::optional<RegisterBytes> reg = channel.TryReadRegister(u8(0));
        if (!reg) return noAnswer(err, named({n[0]}));
        out << hexBytes(reg->data(), reg->size()) << "\n";
    } else if (cmd.name == "write-register") {
        // EditRegister hands the register's bytes to the lambda. Only the first cmd.bytes.size()
        // bytes (at most 64) are overwritten, and the rest keep the values the lambda received. A
        // false result means the read before the write went unanswered, so nothing was written.
        const bool written = channel.EditRegister(u8(0), [&](RegisterBytes& reg) {
            std::copy(cmd.bytes.begin(), cmd.bytes.end(), reg.begin());
        });
        if (!written) return noAnswer(err, named({n[0]}), " the read" + notWritten);
    } else if (cmd.name == "write-bits") {
        // write-bits, write-memory, select and restart check for no answer here and end with
        // kExitOk.
        channel.WriteRegisterBits(u8(0), u8(1), u8(2), u8(3));
    } else if (cmd.name == "read-memory") {
        const std::optional<Payload> mem =
            channel.TryReadMemory(static_cast<std::uint16_t>(n[0]), u8(1));
        if (!mem) return noAnswer(err, named({n[0], n[1]}));
        // Prints n[1] bytes from the payload: the length that was asked for.
        out << hexBytes(mem->data(), n[1]) << "\n";
    } else if (cmd.name == "write-memory") {
        // The byte count is at most 64, so the narrowing cast keeps it.
        channel.WriteMemory(static_cast<std::uint16_t>(n[0]), cmd.bytes,
                            static_cast<std::uint8_t>(cmd.bytes.size()));
    } else if (cmd.name == "io") {
        const std::optional<IoBlock> io = channel.TryReadIoBlock();
        if (!io) return noAnswer(err, "io");
        printIoBlock(*io, out);
    } else if (cmd.name == "set-io") {
        if (!channel.SetIoByte(n[0], u8(1))) {
            return noAnswer(err, named({n[0], n[1]}), " the read" + notWritten);
        }
    } else if (cmd.name == "select") {
        channel.SelectBoard(u8(0), u8(1));
    } else if (cmd.name == "raw") {
        const std::optional<RawValues> raw = channel.TryReadRawData();
        if (!raw) return noAnswer(err, "raw");
        // The raw values are separated by single spaces, with no trailing space.
        for (std::size_t c = 0; c < raw->size(); ++c) out << (c ? " " : "") << (*raw)[c];
        out << "\n";
    } else if (cmd.name == "firmware") {
        const std::optional<FirmwareInfo> firmware = channel.TryReadFirmwareInfo();
        if (!firmware) return noAnswer(err, "firmware");
        printFirmware(*firmware, out);
    } else if (cmd.name == "power-up") {
        if (!channel.PowerUpSequence()) {
            // A false result means an I/O block read went unanswered partway, so some outputs may
            // already have been written.
            return noAnswer(err, "power-up", " an I/O block read; not every output was written");
        }
    } else if (cmd.name == "restart") {
        channel.RestartDevice();
    } else if (cmd.name == "head") {
        // head without ROW COL shows row 0, column 0.
        return printHeadSettings(channel, n.empty() ? 0 : int(n[0]), n.empty() ? 0 : int(n[1]), out,
                                 err);
    } else if (cmd.name == "one-key") {
        return runOneKey(channel, out, err);
    } else if (cmd.name == "delay-counter") {
        // n is empty both for off and for no argument; switchOn tells the two apart.
        return runDelayCounter(channel, cmd.switchOn, n.empty() ? 0 : u8(0), out, err);
    } else if (cmd.name == "layout") {
        if (n.empty()) return printLayout(channel, out, err);
        return storeLayout(channel, int(n[0]), int(n[1]), out, err);
    } else if (cmd.name == "recover") {
        return runRecover(channel, int(n[0]), out, err, stopSignal);
    } else if (cmd.name == "save-project" || cmd.name == "load-project" ||
               cmd.name == "save-legacy") {
        return runFileCommand(cmd.name, channel, cmd.file, out, err, stopSignal);
    }
    // Reached by the print and write commands above and by any name not matched. The runners
    // return their own status before this point.
    return kExitOk;
}

}  // namespace veltra::cli
