#pragma once
// veltractl's commands: argument checking (before anything is sent) and their
// execution against a tester through the command set.

#include <cstdint>
#include <iosfwd>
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
};

// Checks and converts the arguments; throws UsageError.
PreparedCommand prepareCommand(const Invocation& invocation);

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoTester = 1;
inline constexpr int kExitUsage = 2;

// Runs a command. Commands other than "list" first connect to the tester; when
// none is found they explain why on err and return kExitNoTester.
int executeCommand(const PreparedCommand& command, CUSBChannel& channel, HidTransport& transport,
                   std::ostream& out, std::ostream& err);

std::string hexBytes(const std::uint8_t* data, std::size_t count);

}  // namespace veltra::cli
