#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "cli/commands.h"

namespace veltra::cli {
namespace {

TEST(CommandLine, ParsesOptionsAndCommand) {
    const Invocation inv = parseCommandLine(
        {"--simulate", "multi:2x4", "--trace", "--sim-image", "/tmp/x", "read-memory", "0", "8"});
    ASSERT_TRUE(inv.simulate);
    EXPECT_TRUE(inv.simulate->multiBoard);
    EXPECT_EQ(inv.simulate->rows, 2);
    EXPECT_EQ(inv.simulate->cols, 4);
    EXPECT_TRUE(inv.trace);
    EXPECT_EQ(inv.simImage, "/tmp/x");
    EXPECT_EQ(inv.command, "read-memory");
    EXPECT_EQ(inv.args, (std::vector<std::string>{"0", "8"}));
}

TEST(CommandLine, NumbersAreDecimalOrHex) {
    EXPECT_EQ(parseNumber("249", 0, 255, "n"), 249u);
    EXPECT_EQ(parseNumber("0xF9", 0, 255, "n"), 249u);
    EXPECT_EQ(parseNumber("0x6fc0", 0, 0xFFFF, "n"), 0x6FC0u);
}

TEST(CommandLine, HexBytesAcceptSeparators) {
    EXPECT_EQ(parseHexBytes({"0a1B", "ff:00"}, 1, 64, "b"),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0xFF, 0x00}));
    EXPECT_EQ(parseHexBytes({"0x01 02"}, 1, 64, "b"), (std::vector<std::uint8_t>{1, 2}));
}

TEST(CommandLine, BadInputIsAUsageError) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--simulate"},
        {"--simulate", "multi:9x1", "info"},
        {"--simulate", "multi:0x2", "info"},
        {"--simulate", "double", "info"},
        {"--sim-image", "f", "info"},  // needs --simulate
        {"--bogus", "info"},
        {"frobnicate"},
        {"read-register"},
        {"info", "extra"},
        {"write-bits", "249", "0", "1"},
    };
    for (const auto& argv : bad) {
        EXPECT_THROW(parseCommandLine(argv), UsageError) << ::testing::PrintToString(argv);
    }
}

TEST(CommandLine, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    const std::vector<std::vector<std::string>> bad = {
        {"read-register", "248"},
        {"read-register", "0x100"},
        {"read-register", "12abc"},
        {"read-memory", "0", "0"},
        {"read-memory", "0", "65"},
        {"read-memory", "65536", "1"},
        {"read-memory", "-1", "1"},
        {"write-memory", "0", "zz"},
        {"write-memory", "0", "abc"},
        {"write-register", "249", std::string(130, 'a')},
        {"write-bits", "249", "64", "1", "1"},
        {"set-io", "64", "1"},
        {"set-io", "8", "256"},
        {"select", "1", "0x1ff"},
    };
    for (const auto& argv : bad) {
        EXPECT_THROW(prepareCommand(parseCommandLine(argv)), UsageError)
            << ::testing::PrintToString(argv);
    }
}

}  // namespace
}  // namespace veltra::cli
