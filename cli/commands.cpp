#include "cli/commands.h"

#include <cstdio>
#include <map>
#include <ostream>

#include "cli/head_command.h"
#include "cli/one_key.h"
#include "engine/channel_state.h"

namespace veltra::cli {

std::string hexBytes(const std::uint8_t* data, std::size_t count) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", data[i]);
        out += byte;
    }
    return out;
}

PreparedCommand prepareCommand(const Invocation& inv) {
    PreparedCommand cmd{inv.command, {}, {}};
    const auto& a = inv.args;
    auto num = [&](std::size_t i, std::uint32_t min, std::uint32_t max, const char* what) {
        cmd.numbers.push_back(parseNumber(a[i], min, max, what));
    };
    if (cmd.name == "read-register") {
        num(0, kRegConfig, kRegService, "register");
    } else if (cmd.name == "write-register") {
        num(0, kRegConfig, kRegService, "register");
        cmd.bytes = parseHexBytes({a.begin() + 1, a.end()}, 1, 64, "register bytes");
    } else if (cmd.name == "write-bits") {
        num(0, kRegConfig, kRegService, "register");
        num(1, 0, 63, "offset");
        num(2, 0, 255, "value");
        num(3, 0, 255, "mask");
    } else if (cmd.name == "read-memory") {
        num(0, 0, 0xFFFF, "address");
        num(1, 1, 64, "length");
    } else if (cmd.name == "write-memory") {
        num(0, 0, 0xFFFF, "address");
        cmd.bytes = parseHexBytes({a.begin() + 1, a.end()}, 1, 64, "memory bytes");
    } else if (cmd.name == "set-io") {
        num(0, 0, 63, "byte");
        num(1, 0, 255, "value");
    } else if (cmd.name == "select") {
        num(0, 0, 255, "address");
        num(1, 0, 255, "mask");
    } else if (cmd.name == "head" && !a.empty()) {
        if (a.size() != 2) throw UsageError("head takes no argument or ROW COL");
        num(0, 0, kMaxHeadRows - 1, "row");
        num(1, 0, kMaxHeadCols - 1, "column");
    } else if (cmd.name == "monitor" && !a.empty()) {
        if (a[0] != "--cycles" || a.size() != 2) throw UsageError("monitor takes --cycles N");
        num(1, 1, 0xFFFFFFFFu, "cycles");
    }
    return cmd;
}

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const char* permissionHint =
    "install the udev rule 70-veltra-tester.rules (cmake --install puts it in lib/udev/rules.d), "
    "then run: sudo udevadm control --reload-rules && sudo udevadm trigger";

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

std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

const char* familyName(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::SingleBoard: return "single-board";
        case DeviceFamily::MultiBoard: return "multi-board";
        case DeviceFamily::Unknown: break;
    }
    return "unknown";
}

void printFirmware(const FirmwareInfo& f, std::ostream& out) {
    char date[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", f.year(), f.month(), f.day());
    out << "hardware type:     " << f.hardwareTypeText() << "\n"
        << "firmware version:  " << FirmwareInfo::versionText(f.firmwareVersion()) << "\n"
        << "manufactured:      " << date << "\n"
        << "boot loader:       " << FirmwareInfo::versionText(f.bootLoaderVersion()) << "\n";
}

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
    for (std::size_t i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, " 0x%02x", c.expandBoardAddress(i));
        out << hex;
    }
    out << "\n"
        << "EXPANDBOARDCOL:    " << int(c.expandBoardCol()) << "\n"
        << "EXPANDBOARDROW:    " << int(c.expandBoardRow()) << "\n"
        << "PEARSONTHRES:      " << c.pearsonThres() << "\n";
}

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

int listDevices(HidTransport& transport, std::ostream& out) {
    int count = 0;
    for (const HidDeviceInfo& d : transport.enumerate()) {
        if (d.vendorId != kTesterVendorId || d.productId != kTesterProductId) continue;
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", d.vendorId, d.productId);
        out << d.path << "  " << ids << "  \"" << utf8(d.manufacturer) << "\"  \""
            << utf8(d.product) << "\"\n";
        ++count;
    }
    if (count == 0) out << "no HID device with vendor 04b4 and product e006\n";
    return kExitOk;
}

}  // namespace

int executeCommand(const PreparedCommand& cmd, CUSBChannel& channel, HidTransport& transport,
                   std::ostream& out, std::ostream& err) {
    if (cmd.name == "list") return listDevices(transport, out);
    if (channel.Reconnect()) return noTester(channel, err);

    const auto& n = cmd.numbers;
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(n[i]); };

    if (cmd.name == "info") {
        const IdentityRecord identity{channel.ReadRegister(kRegIdentity)};
        const std::string type = identity.deviceType();
        channel.ReadFirmwareInfo();
        channel.LoadConfig();
        const ServiceRecord service{channel.ReadRegister(kRegService)};
        out << "device:            " << channel.devicePath() << "\n"
            << "device type:       " << type << " (" << familyName(familyOf(type)) << ")\n"
            << "distributor code:  " << identity.distributorCode() << "\n";
        printFirmware(channel.firmwareInfo(), out);
        printConfig(channel.config(), out);
        out << "delay counter:     " << (service.delayCounterOn() ? "on" : "off") << ", count "
            << int(service.delayCount()) << "\n";
    } else if (cmd.name == "read-register") {
        const RegisterBytes reg = channel.ReadRegister(u8(0));
        out << hexBytes(reg.data(), reg.size()) << "\n";
    } else if (cmd.name == "write-register") {
        Lock command(channel.commandLock);  // read-modify-write as one operation
        RegisterBytes reg = channel.ReadRegister(u8(0));
        std::copy(cmd.bytes.begin(), cmd.bytes.end(), reg.begin());
        channel.WriteRegister(u8(0), reg);
    } else if (cmd.name == "write-bits") {
        channel.WriteRegisterBits(u8(0), u8(1), u8(2), u8(3));
    } else if (cmd.name == "read-memory") {
        const Payload mem = channel.ReadMemory(static_cast<std::uint16_t>(n[0]), u8(1));
        out << hexBytes(mem.data(), n[1]) << "\n";
    } else if (cmd.name == "write-memory") {
        channel.WriteMemory(static_cast<std::uint16_t>(n[0]), cmd.bytes,
                            static_cast<std::uint8_t>(cmd.bytes.size()));
    } else if (cmd.name == "io") {
        printIoBlock(channel.ReadIoBlock(), out);
    } else if (cmd.name == "set-io") {
        channel.SetIoByte(n[0], u8(1));
    } else if (cmd.name == "select") {
        channel.SelectBoard(u8(0), u8(1));
    } else if (cmd.name == "raw") {
        const RawValues raw = channel.ReadRawData();
        for (std::size_t c = 0; c < raw.size(); ++c) out << (c ? " " : "") << raw[c];
        out << "\n";
    } else if (cmd.name == "firmware") {
        channel.ReadFirmwareInfo();
        printFirmware(channel.firmwareInfo(), out);
    } else if (cmd.name == "power-up") {
        channel.PowerUpSequence();
    } else if (cmd.name == "restart") {
        channel.RestartDevice();
    } else if (cmd.name == "head") {
        return printHeadSettings(channel, n.empty() ? 0 : int(n[0]), n.empty() ? 0 : int(n[1]), out,
                                 err);
    } else if (cmd.name == "one-key") {
        return runOneKey(channel, out, err);
    }
    return kExitOk;
}

}  // namespace veltra::cli
