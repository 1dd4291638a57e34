#pragma once
// veltractl's commands: argument checking (before anything is sent) and their
// execution against a tester through the command set.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "device/hid_transport.h"
#include "device/usb_channel.h"

namespace veltra::cli {

struct PreparedCommand {
    std::string name;
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint8_t> bytes;
    // delay-counter on / off
    std::optional<bool> switchOn;
    // save-project, load-project, save-legacy
    std::string file;
    // monitor
    std::optional<std::uint64_t> cycles;
    std::chrono::seconds timeout{30};
    bool record = false;
    // records, yield
    RecordsRequest records;
};

// Checks and converts the arguments; throws UsageError.
PreparedCommand prepareCommand(const Invocation& invocation);

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoTester = 1;  // none found, no access, or none that can be tested
inline constexpr int kExitUsage = 2;     // bad command line: nothing was sent
inline constexpr int kExitNoAnswer = 3;  // the tester did not answer: nothing written after it
inline constexpr int kExitImage = 4;     // the simulated tester's image file failed
inline constexpr int kExitFileNotWritten = 5;  // a project or legacy file could not be written
inline constexpr int kExitNotTaken = 7;        // recover: the tester reads back another device type
inline constexpr int kExitUpdateFailed = 8;    // check-update: a download or the version failed
// A signal ended the run: 128 + its number (Ctrl+C: 130).
inline constexpr int kExitSignalBase = 128;

// Said when switching the outputs off at the end went unanswered.
inline constexpr const char* kOutputsMayBeOn =
    "the tester did not answer while its outputs were switched off: the buzzer or a lamp may "
    "still be on";

// Runs a command. Commands other than "list" first connect to the tester; when
// none is found they explain why on err and return kExitNoTester. A read that
// got no answer prints nothing as data: one line on err names the operation
// and the status is kExitNoAnswer.
// stopSignal (when given) holds the number of a signal that asks a long
// command (recover) to stop at its next step.
int executeCommand(const PreparedCommand& command, CUSBChannel& channel, HidTransport& transport,
                   std::ostream& out, std::ostream& err,
                   const std::atomic<int>* stopSignal = nullptr);

std::string hexBytes(const std::uint8_t* data, std::size_t count);

}  // namespace veltra::cli
