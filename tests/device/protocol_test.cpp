// The command table and the framing read from it: how a stream of output reports
// splits into commands, and what the sender's report builders put on the wire.
// (What the device class sends byte for byte is pinned in usb_channel_test, with
// the bytes written out rather than taken from the table.)

#include "device/protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/wire_log.h"

namespace veltra {
namespace {

using testing::report;

TEST(CommandTable, EveryCodeAndNameOnce) {
    std::set<int> codes;
    std::set<std::string_view> names;
    for (const CommandSpec& c : kCommands) {
        EXPECT_TRUE(codes.insert(c.code).second) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(findCommand(c.code), &c) << c.name;
    }
    for (const int unknown : {0x00, 0x1D, 0x26, 0x99, 0xAA, 0xFE}) {
        EXPECT_EQ(findCommand(static_cast<std::uint8_t>(unknown)), nullptr) << unknown;
    }
}

// Part and completion per report, "-" where no command is framed, "*" after a
// command's last report: "ReadRegister header", "ReadRegister parameters*".
std::vector<std::string> follow(const std::vector<Report>& reports) {
    CommandStream stream;
    std::vector<std::string> out;
    for (const Report& r : reports) {
        const CommandStream::Step step = stream.feed(payloadOf(r));
        if (!step.command) {
            out.push_back("-");
            continue;
        }
        out.push_back(std::string(step.command->name) + " " + std::string(partName(step.part)) +
                      (step.complete ? "*" : ""));
    }
    return out;
}

struct StreamCase {
    const char* name;
    std::vector<Report> reports;
    std::vector<std::string> parts;
};

class CommandStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CommandStreamTest, SplitsReportsIntoCommands) {
    EXPECT_EQ(follow(GetParam().reports), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandStreamTest,
    ::testing::Values(
        StreamCase{"header only",
                   {report({0xAA, 0x55, 0x30, 0x20}), report({0xAA, 0x55, 0xFD})},
                   {"ReadRawData header*", "RestartDevice header*"}},
        StreamCase{"parameters",
                   {report({0xAA, 0x55, 0x21}), report({249, 0x40})},
                   {"ReadRegister header", "ReadRegister parameters*"}},
        StreamCase{"parameters and data",
                   {report({0xAA, 0x55, 0x22}), report({0x01, 0x40, 32}), report({1, 2})},
                   {"WriteMemory header", "WriteMemory parameters", "WriteMemory data*"}},
        StreamCase{"data without parameters",
                   {report({0xAA, 0x55, 0x25}), report({0, 1})},
                   {"WriteIoBlock header", "WriteIoBlock data*"}},
        // Parameters and data are taken whole whatever they hold: address 0xAA55
        // and a register image that starts like a header stay inside their command.
        StreamCase{
            "lookalikes inside a command",
            {report({0xAA, 0x55, 0x23}), report({0xAA, 0x55, 0x24}), report({0xAA, 0x55, 0x20}),
             report({249}), report({0xAA, 0x55, 0x24}), report({0xAA, 0x55, 0x24})},
            {"ReadMemory header", "ReadMemory parameters*", "WriteRegister header",
             "WriteRegister parameters", "WriteRegister data*", "ReadIoBlock header*"}},
        StreamCase{
            "reports that start nothing",
            {report({0x01, 0x02}), report({0x55, 0xAA, 0x21}), report({0xAA, 0x55, 0x99}),
             report({0xAA, 0x54, 0x24}), report({0xAA, 0x55, 0x00}), report({0xAA, 0x55, 0xFF})},
            {"-", "-", "-", "-", "-", "ReadFirmwareInfo header*"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(CommandStream, ResetDropsAHalfReceivedCommand) {
    CommandStream stream;
    stream.feed(payloadOf(report({0xAA, 0x55, 0x20})));
    EXPECT_FALSE(stream.idle());
    stream.reset();
    EXPECT_TRUE(stream.idle());
    // Without the reset this would be WriteRegister's parameter report.
    const CommandStream::Step step = stream.feed(payloadOf(report({0xAA, 0x55, 0x24})));
    ASSERT_NE(step.command, nullptr);
    EXPECT_EQ(step.command->code, CMD_READ_IO_BLOCK);
    EXPECT_TRUE(step.complete);
}

// The builders send only what the command's entry uses, so a caller's longer
// buffer cannot leak bytes the tester would read as something else.
TEST(CommandReports, CarryOnlyTheBytesTheEntryUses) {
    const std::vector<std::uint8_t> many(70, 0x7E);
    EXPECT_EQ(headerReport(commandSpec(CMD_SELECT_BOARD), many),
              report({0xAA, 0x55, 0x50, 0x7E, 0x7E}));
    EXPECT_EQ(headerReport(commandSpec(CMD_READ_IO_BLOCK), many), report({0xAA, 0x55, 0x24}));
    EXPECT_EQ(parameterReport(commandSpec(CMD_READ_MEMORY), many), report({0x7E, 0x7E, 0x7E}));
    const std::uint8_t one[] = {9};
    EXPECT_EQ(parameterReport(commandSpec(CMD_READ_REGISTER), one), report({9, 0}));
    Report whole{};
    std::fill(whole.begin() + 1, whole.end(), 0x7E);
    EXPECT_EQ(dataReport(many), whole);
}

}  // namespace
}  // namespace veltra
