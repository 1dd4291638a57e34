/*
 * Checks veltractl's command-line handling in two stages. parseCommandLine turns argv into an
 * Invocation of options, command and arguments. prepareCommand then checks the arguments against
 * each command's ranges and yields a PreparedCommand. Both stages report bad input by throwing
 * UsageError, and the tests search its message for the words a user would see. parseNumber,
 * parseHexBytes and helpText are also checked on their own.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "cli/commands.h"

namespace veltra::cli {
namespace {

// Runs both stages and returns the UsageError message, or "(accepted)" when neither throws, so one
// helper tests both acceptance and wording. Other exception types are not caught.
std::string usageError(const std::vector<std::string>& argv) {
    try {
        prepareCommand(parseCommandLine(argv));
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(CommandLine, ParsesOptionsAndCommand) {
    // Options come before the command in any order. "multi:2x4" gives 2 rows and 4 columns, and
    // the command's own arguments keep their order.
    const Invocation inv =
        parseCommandLine({"--simulate", "multi:2x4", "--trace", "--sim-image", "/tmp/x",
                          "--sim-drop", "25", "read-memory", "0", "8"});
    ASSERT_TRUE(inv.link.simulate);
    EXPECT_TRUE(inv.link.simulate->multiBoard);
    EXPECT_EQ(inv.link.simulate->rows, 2);
    EXPECT_EQ(inv.link.simulate->cols, 4);
    EXPECT_EQ(inv.link.simDropPercent, 25);
    EXPECT_TRUE(inv.trace);
    EXPECT_EQ(inv.link.simImage, "/tmp/x");
    EXPECT_EQ(inv.command, "read-memory");
    EXPECT_EQ(inv.args, (std::vector<std::string>{"0", "8"}));
}

TEST(CommandLine, OptionsMayFollowTheCommand) {
    const Invocation info = parseCommandLine({"info", "--trace", "--simulate=single"});
    EXPECT_EQ(info.command, "info");
    EXPECT_TRUE(info.trace);
    ASSERT_TRUE(info.link.simulate);
    EXPECT_FALSE(info.link.simulate->multiBoard);

    // monitor's options may follow it in either the "--name value" or the "--name=value" form.
    // With no --timeout, the prepared timeout is 30 seconds.
    const PreparedCommand monitor = prepareCommand(
        parseCommandLine({"monitor", "--simulate", "multi", "--timeout=5", "--cycles", "3"}));
    EXPECT_EQ(monitor.cycles, 3u);
    EXPECT_EQ(monitor.timeout, std::chrono::seconds(5));
    EXPECT_EQ(prepareCommand(parseCommandLine({"monitor"})).timeout, std::chrono::seconds(30));

    // "--" ends the options; a negative number is an argument, not an option.
    EXPECT_EQ(parseCommandLine({"--", "read-register", "249"}).args,
              std::vector<std::string>{"249"});
    // "-1" stays an argument, so it reaches the range check instead of failing as an unknown
    // option.
    EXPECT_EQ(parseCommandLine({"read-register", "-1"}).args, std::vector<std::string>{"-1"});
}

TEST(CommandLine, HelpAndVersion) {
    // Each form sets help, including --help after a command and help given as the command itself.
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"info", "--help"}, {"help"}}) {
        EXPECT_TRUE(parseCommandLine(argv).help) << ::testing::PrintToString(argv);
    }
    EXPECT_TRUE(parseCommandLine({"--version"}).version);

    const std::string help = helpText();
    // Each fragment must appear somewhere in helpText, covering options, argument forms, the
    // exit-status table and the examples.
    for (const char* part :
         {"--simulate", "--sim-image", "--sim-drop", "--trace", "--version", "--cycles",
          "--timeout", "write-register N BYTES", "plain 'multi' is 2 x 4",
          "Exit status:", "  3    the tester did not answer", "  4    the simulated tester's image",
          "Examples:", "veltractl info --trace"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
}

TEST(CommandLine, NumbersAreDecimalOrHexAndOutOfRangeIsSaid) {
    // Decimal and 0x-prefixed hex are both accepted within the inclusive bounds; 0xF9 gives 249.
    EXPECT_EQ(parseNumber("249", 0, 255, "n"), 249u);
    EXPECT_EQ(parseNumber("0xF9", 0, 255, "n"), 249u);
    EXPECT_EQ(parseNumber("0x6fc0", 0, 0xFFFF, "n"), 0x6FC0u);

    // Each message only has to occur within the error text. A 20-digit number too large for 64
    // bits is still reported as out of range rather than as not a number.
    const struct {
        std::vector<std::string> argv;
        const char* message;
    } cases[] = {
        {{"read-register", "248"}, "register 248 is out of range (249..255)"},
        {{"read-register", "99999999999999999999"}, "is out of range (249..255)"},
        {{"read-memory", "-1", "1"}, "address -1 is out of range"},
        {{"read-memory", "0x10000", "1"}, "address 0x10000 is out of range"},
        {{"read-register", "12abc"}, "register: '12abc' is not a number"},
        {{"read-register", "0x"}, "is not a number"},
        {{"monitor", "--cycles", "0"}, "--cycles 0 is out of range"},
        {{"--simulate", "multi:9x1", "info"}, "--simulate rows 9 is out of range (1..8)"},
        {{"--simulate", "single", "--sim-drop", "101", "info"}, "--sim-drop 101 is out of range"},
    };
    // usageError is called a second time only to show the full message when a check fails.
    for (const auto& c : cases) {
        EXPECT_NE(usageError(c.argv).find(c.message), std::string::npos)
            << ::testing::PrintToString(c.argv) << ": " << usageError(c.argv);
    }
}

TEST(CommandLine, HexBytesHaveOneForm) {
    const std::vector<std::uint8_t> expected{0x0A, 0x1B, 0xFF};
    // Bytes may be separate arguments, one space-separated argument, or a mix with extra spaces;
    // each gives the same three bytes.
    EXPECT_EQ(parseHexBytes({"0a", "1B", "ff"}, 1, 64, "b"), expected);
    EXPECT_EQ(parseHexBytes({"0a 1B ff"}, 1, 64, "b"), expected);
    EXPECT_EQ(parseHexBytes({" 0a  1B", "ff "}, 1, 64, "b"), expected);
    // Run-together digits, prefixes, other separators and single digits are
    // refused: "0x4501" could as well mean the 16-bit number written low byte
    // first.
    for (const char* bad : {"0a1b", "0x45", "45:01", "45-01", "4", "abc", "g0", "45,"}) {
        EXPECT_THROW(parseHexBytes({bad}, 1, 64, "b"), UsageError) << bad;
    }
    // The same rule seen through the command line: "4501" as one argument is refused, with advice
    // to give two digits per byte.
    EXPECT_NE(usageError({"write-register", "249", "4501"})
                  .find("'4501' is not a byte; give every byte as two hex digits"),
              std::string::npos);
}

TEST(CommandLine, BadInputIsAUsageError) {
    // Each of these fails in parsing already: missing values, unknown options or commands, wrong
    // argument counts, and options given to a command that does not take them.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--simulate"},
        {"--simulate", "multi:0x2", "info"},
        {"--simulate", "double", "info"},
        {"--sim-image", "f", "info"},  // needs --simulate
        {"--sim-drop", "5", "info"},   // needs --simulate
        {"--bogus", "info"},
        {"-x", "info"},
        {"frobnicate"},
        {"read-register"},
        {"info", "extra"},
        {"write-bits", "249", "0", "1"},
        {"info", "--cycles", "3"},  // an option of monitor
        {"raw", "--timeout", "3"},
        {"monitor", "--cycles"},
        {"monitor", "extra"},
        {"info", "--url", "http://h/"},  // options of check-update
        {"monitor", "--chinese"},
        {"check-update", "--url"},
        {"check-update", "http://h/"},
    };
    for (const auto& argv : bad) {
        EXPECT_THROW(parseCommandLine(argv), UsageError) << ::testing::PrintToString(argv);
    }
}

TEST(CommandLine, CheckUpdateTakesAUrlAndTheLanguage) {
    // Without options, url is empty and chinese is false. --chinese may come before the command
    // and --url after it.
    const Invocation plain = parseCommandLine({"check-update"});
    EXPECT_EQ(plain.command, "check-update");
    EXPECT_FALSE(plain.url);
    EXPECT_FALSE(plain.chinese);
    const Invocation both = parseCommandLine({"--chinese", "check-update", "--url=http://h/"});
    EXPECT_EQ(both.url, "http://h/");
    EXPECT_TRUE(both.chinese);
    EXPECT_EQ(parseCommandLine({"check-update", "--url", "http://h:8080/u/"}).url,
              "http://h:8080/u/");
}

TEST(CommandLine, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    // These parse but are refused by prepareCommand, before anything is sent. For example,
    // read-memory lengths 0 and 65 are refused, while 64 is accepted below.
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
        {"monitor", "--timeout", "86401"},
    };
    for (const auto& argv : bad) {
        EXPECT_THROW(prepareCommand(parseCommandLine(argv)), UsageError)
            << ::testing::PrintToString(argv);
    }
}

// Parameter memory ends at 0xffff; the tester's address counter would wrap a
// longer transfer onto the mapping table at address 0.
TEST(CommandLine, MemoryTransfersStayInsideParameterMemory) {
    // One byte at 0xffff ends exactly at the last address, and 64 bytes from 0xffc0 cover 0xffc0
    // to 0xffff. Two bytes at 0xffff would reach 0x10000.
    EXPECT_EQ(usageError({"write-memory", "0xffff", "01"}), "(accepted)");
    EXPECT_EQ(usageError({"read-memory", "0xffc0", "64"}), "(accepted)");
    EXPECT_NE(usageError({"write-memory", "0xffff", "01", "02"}).find("passes the end"),
              std::string::npos);
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += "01 ";
    // Seventeen bytes from 0xffef end at 0xffef + 16 = 0xffff. From 0xfff0 the last byte would
    // land on 0x10000, and so would 64 bytes read from 0xffc1.
    EXPECT_EQ(usageError({"write-memory", "0xffef", seventeen}), "(accepted)");
    EXPECT_NE(usageError({"write-memory", "0xfff0", seventeen}).find("passes the end"),
              std::string::npos);
    EXPECT_NE(usageError({"read-memory", "0xffc1", "64"}).find("passes the end"),
              std::string::npos);
}

}  // namespace
}  // namespace veltra::cli
