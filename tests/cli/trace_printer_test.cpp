// --trace: the hex of every report as before, and a comment column naming it.

#include "cli/trace_printer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/sim_rig.h"
#include "tests/support/wire_log.h"

namespace veltra::cli {
namespace {

// getline drops each newline, and a final line without one is still kept.
std::vector<std::string> linesOf(const std::ostringstream& text) {
    std::vector<std::string> out;
    std::istringstream in(text.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What a script reading the trace sees before the comment.
std::string hexPart(const std::string& line) { return line.substr(0, line.find("  #")); }
// Returns the text after "  # ", skipping those four characters, or an empty string for a line
// with no comment column.
std::string comment(const std::string& line) {
    const auto at = line.find("  # ");
    return at == std::string::npos ? "" : line.substr(at + 4);
}

TEST(TracePrinter, NamesEveryReportAfterItsHex) {
    sim::testing::SimRig rig;
    ASSERT_TRUE(rig.connected);
    std::ostringstream text;
    TracePrinter printer(text);
    // Attached as the channel's observer, the printer sees every report sent and received, in
    // order.
    rig.channel.setObserver(&printer);
    rig.channel.ReadRegister(kRegConfig);
    rig.channel.WriteMemory(0x0140, std::vector<std::uint8_t>{1, 2}, 2);
    rig.channel.SetIoByte(IoBlock::kFailLamp, 1);
    rig.channel.RestartDevice();

    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> names;
    // Every line's hex part is a direction mark followed by all 65 bytes of the report, whatever
    // the command.
    const std::regex hex("[<>]( [0-9a-f]{2}){65}");
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(hexPart(line), hex)) << line;
        names.push_back(comment(line));
    }
    // SetIoByte shows up as a read of the I/O block followed by a write; RestartDevice prints only
    // its header, since no reply is read.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "ReadRegister header", "ReadRegister parameters", "ReadRegister reply",
                         "WriteMemory header", "WriteMemory parameters", "WriteMemory data",
                         "ReadIoBlock header", "ReadIoBlock reply", "WriteIoBlock header",
                         "WriteIoBlock data", "WriteIoBlock reply", "RestartDevice header"}));
    ASSERT_FALSE(lines.empty());
    // The hex keeps the bytes exactly as sent, so a script reading the trace sees the same columns
    // whether or not comments are there.
    EXPECT_EQ(hexPart(lines[0]).substr(0, 14), "> 00 aa 55 21 ");
    EXPECT_EQ(hexPart(lines[1]).substr(0, 14), "> 00 f9 40 00 ");
}

// A report that starts no command is still printed, and said to be none; a
// reply with no command waiting for it is only a reply.
TEST(TracePrinter, ReportsOutsideACommand) {
    // onReport is driven by hand, with no channel, to feed reports no command would produce.
    std::ostringstream text;
    TracePrinter printer(text);
    // A header marker with an unknown code is still printed, named "not a command"; the reply that
    // follows has no command to belong to.
    printer.onReport(ReportObserver::Direction::Sent, testing::report({0xAA, 0x55, 0x99}));
    printer.onReport(ReportObserver::Direction::Received, testing::report({1, 2}));
    printer.onReport(ReportObserver::Direction::Sent, testing::report({0xAA, 0x55, 0x24}));
    // The first reply after 0x24 belongs to ReadIoBlock; a second one finds no command waiting and
    // is only "reply".
    printer.onReport(ReportObserver::Direction::Received, testing::report({3}));
    printer.onReport(ReportObserver::Direction::Received, testing::report({4}));
    std::vector<std::string> names;
    for (const std::string& line : linesOf(text)) names.push_back(comment(line));
    EXPECT_EQ(names, (std::vector<std::string>{"not a command", "reply", "ReadIoBlock header",
                                               "ReadIoBlock reply", "reply"}));
}

}  // namespace
}  // namespace veltra::cli
