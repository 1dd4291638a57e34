#pragma once
// The tester's command set as one table: each command's code and name, the
// bytes its reports carry, and whether the tester answers. CUSBChannel frames
// its commands from it, the simulated tester reassembles them with it, and
// --trace and the test logs name each report by it. The fuzzer's wire checks
// spell the protocol out on their own, so that a wrong entry here is still
// caught there.
//
// A command is a header report (0xAA 0x55, code, header arguments from report
// byte 4 on), then its parameter report and its data report when it has them
// (bytes from report byte 1 on, no 0xAA 0x55 prefix). All reports are 65 bytes
// with report ID 0; bytes a report does not use are 0. Multi-byte memory
// addresses in a parameter report are big-endian.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/hid_transport.h"

namespace veltra {

// Channels of one test head: one raw value each per reading.
inline constexpr int kChannels = 32;

// Command codes (header byte 3).
enum CommandCode : std::uint8_t {
    CMD_POLL_STATUS = 0x1C,
    CMD_WRITE_REGISTER = 0x20,
    CMD_READ_REGISTER = 0x21,
    CMD_WRITE_MEMORY = 0x22,
    CMD_READ_MEMORY = 0x23,
    CMD_READ_IO_BLOCK = 0x24,
    CMD_WRITE_IO_BLOCK = 0x25,
    CMD_READ_RAW_DATA = 0x30,
    CMD_WRITE_REGISTER_BITS = 0x40,
    CMD_SELECT_BOARD = 0x50,
    CMD_RESTART_DEVICE = 0xFD,
    CMD_READ_FIRMWARE_INFO = 0xFF,
};

inline constexpr std::uint8_t kHeaderMark0 = 0xAA;
inline constexpr std::uint8_t kHeaderMark1 = 0x55;

struct CommandSpec {
    CommandCode code;
    std::string_view name;
    std::uint8_t headerArguments;  // bytes used from header report byte 4 on
    std::uint8_t parameterBytes;   // bytes used in the parameter report; 0: no such report
    bool dataReport;               // 64 data bytes follow in a report of their own
    bool reply;                    // the tester answers with one input report
};

// What the counts hold:
//   PollStatus         params: 1; the reply is not interpreted
//   WriteRegister      params: register; data: its 64 bytes
//   ReadRegister       params: register, 0x40 (length); reply: its 64 bytes
//   WriteMemory        params: address bits 15..8, 7..0, length 1..64;
//                      data: length bytes, the rest 0
//   ReadMemory         params: as WriteMemory; reply: length bytes from the address
//   ReadIoBlock        reply: the I/O block
//   WriteIoBlock       data: the I/O block; the reply is read and discarded
//   ReadRawData        header: 0x20 (channels); reply: 32 x 16-bit big-endian
//   WriteRegisterBits  header: register, byte offset, value, mask, 10-byte signature
//   SelectBoard        header: expansion board address, channel-group mask
//   RestartDevice      the tester leaves the bus and comes back
//   ReadFirmwareInfo   reply: the firmware information
// clang-format off
inline constexpr std::array kCommands = std::to_array<CommandSpec>({
    // code                   name                header params data   reply
    {CMD_POLL_STATUS,         "PollStatus",         0,     1,    false, true },
    {CMD_WRITE_REGISTER,      "WriteRegister",      0,     1,    true,  false},
    {CMD_READ_REGISTER,       "ReadRegister",       0,     2,    false, true },
    {CMD_WRITE_MEMORY,        "WriteMemory",        0,     3,    true,  false},
    {CMD_READ_MEMORY,         "ReadMemory",         0,     3,    false, true },
    {CMD_READ_IO_BLOCK,       "ReadIoBlock",        0,     0,    false, true },
    {CMD_WRITE_IO_BLOCK,      "WriteIoBlock",       0,     0,    true,  true },
    {CMD_READ_RAW_DATA,       "ReadRawData",        1,     0,    false, true },
    {CMD_WRITE_REGISTER_BITS, "WriteRegisterBits", 14,     0,    false, false},
    {CMD_SELECT_BOARD,        "SelectBoard",        2,     0,    false, false},
    {CMD_RESTART_DEVICE,      "RestartDevice",      0,     0,    false, false},
    {CMD_READ_FIRMWARE_INFO,  "ReadFirmwareInfo",   0,     0,    false, true },
});
// clang-format on

// The entry of a code; nullptr for a code the tester does not know.
const CommandSpec* findCommand(std::uint8_t code);
// The entry of a code from CommandCode (every one has an entry).
const CommandSpec& commandSpec(CommandCode code);

// Signature the tester firmware requires in WriteRegisterBits (two capital
// letters, eight digits). Assembled when the report is built, never stored whole.
std::array<std::uint8_t, 10> writeSignature();

// What one command carries; its entry in kCommands decides which reports are
// sent and how many of these bytes each holds.
struct CommandFrame {
    std::span<const std::uint8_t> arguments{};   // header arguments
    std::span<const std::uint8_t> parameters{};  // parameter report
    std::span<const std::uint8_t> data{};        // data report
};

// The reports of one command as the program sends them. Arguments beyond what
// the command's entry uses are not sent; missing ones are 0.
Report headerReport(const CommandSpec& command, std::span<const std::uint8_t> arguments);
Report parameterReport(const CommandSpec& command, std::span<const std::uint8_t> parameters);
Report dataReport(std::span<const std::uint8_t> data);

// Whether an output report's payload (report bytes 1..64) starts a command the
// tester knows.
bool isCommandHeader(std::span<const std::uint8_t> payload);

enum class ReportPart { Header, Parameters, Data, Unframed };
std::string_view partName(ReportPart part);  // "header", "parameters", "data", ""

// Follows a stream of output reports as the tester receives them: a header
// starts a command, whose parameter and data reports are then taken as such
// whatever they contain (a memory address 0xAA55 is a parameter, not a header).
// Reports that start nothing, unknown codes included, are Unframed.
class CommandStream {
public:
    struct Step {
        ReportPart part = ReportPart::Unframed;
        const CommandSpec* command = nullptr;  // the command the report belongs to
        bool complete = false;                 // the command's last report
    };

    // Takes the payload (report bytes 1..64) of the next output report.
    Step feed(std::span<const std::uint8_t> payload);
    // Forgets a half-received command.
    void reset() { pending_ = nullptr; }
    bool idle() const { return pending_ == nullptr; }

private:
    Step advance(ReportPart part);

    const CommandSpec* pending_ = nullptr;
    ReportPart next_ = ReportPart::Header;
};

// The payload of a report (bytes 1..64).
inline std::span<const std::uint8_t> payloadOf(const Report& report) {
    return std::span<const std::uint8_t>(report).subspan(1);
}

}  // namespace veltra
