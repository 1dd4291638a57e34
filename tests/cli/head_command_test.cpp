// veltractl head against the simulated tester: the same reads as the setting
// dialog's load, printed by field name.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "sim/simulated_bus.h"
#include "tests/cli/cli_rig.h"
#include "tests/support/lossy_transport.h"

namespace veltra::cli {
namespace {

// A field of head's output by its name.
struct Rig : testing::CliRig {
    using CliRig::CliRig;
    // Returns what follows "name:" and its padding on the first line starting with that prefix;
    // for example, "PERCENTAGE:        50" gives "50". Because the colon is part of the match,
    // "order" does not match the "order marker" line.
    std::string field(const std::string& name) const {
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(name + ":", 0) == 0) {
                return line.substr(line.find_first_not_of(' ', name.size() + 1));
            }
        }
        return "(missing)";
    }
};

// Produces decimal values separated by single spaces, with none at either end, which is the form
// head prints arrays in.
std::string joined(const std::array<std::uint16_t, 32>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? " " : "") + std::to_string(values[i]);
    return text;
}

// With no arguments head reads row 0, column 0. Each field is compared with the tester's own
// registers 250, 252 and the first ConfigRecord::kSize bytes of 249.
TEST(HeadCommand, SingleBoardDefaultsToHeadZero) {
    Rig rig(sim::TesterImage::singleBoard());
    ASSERT_EQ(rig.run({"head"}), kExitOk) << rig.err.str();
    EXPECT_EQ(rig.field("head"), "row 0, column 0 (single board)");
    EXPECT_EQ(rig.field("REFERENCE"), joined(decodeLe16Array(rig.tester->registerBytes(250))));
    EXPECT_EQ(rig.field("THRESHOLD_LOW"), joined(decodeLe16Array(rig.tester->registerBytes(252))));
    ConfigRecord config;
    const RegisterBytes reg = rig.tester->registerBytes(249);
    std::copy_n(reg.begin(), ConfigRecord::kSize, config.bytes.begin());
    EXPECT_EQ(rig.field("VIEWDATARANGE_MAX"), std::to_string(config.viewDataRangeMax()));
    EXPECT_EQ(rig.field("PERCENTAGE"), std::to_string(config.percentage()));
    EXPECT_EQ(rig.field("PEARSONEN"), config.flag(CONFIG_PEARSONEN) ? "1" : "0");
    EXPECT_NE(rig.field("order marker"), "(missing)");
}

// With three columns, row 1, column 2 is board 1 * 3 + 2 = 5. A 33-byte page of 32 order values
// plus marker 0x55 is written there and must be read back.
TEST(HeadCommand, MultiBoardHeadNamesItsBoard) {
    Rig rig(sim::TesterImage::multiBoard(2, 3));
    std::vector<std::uint8_t> page(33);
    for (std::size_t i = 0; i < 32; ++i) page[i] = static_cast<std::uint8_t>(31 - i);
    page[32] = 0x55;
    // Board 5 (row 1, column 2 of three columns): its order page at 28928.
    ASSERT_EQ(rig.run({"write-memory", "28928",
                       [&] {
                           // Two lowercase hex digits per byte, for example 31 becomes "1f".
                           std::string hex;
                           for (auto b : page) {
                               char two[3];
                               std::snprintf(two, sizeof two, "%02x", b);
                               hex += hex.empty() ? "" : " ";  // the one hex form
                               hex += two;
                           }
                           return hex;
                       }()}),
              kExitOk);
    ASSERT_EQ(rig.run({"head", "1", "2"}), kExitOk) << rig.err.str();
    EXPECT_EQ(rig.field("head"), "row 1, column 2 (board 5)");
    EXPECT_EQ(rig.field("order").substr(0, 8), "31 30 29");
    EXPECT_EQ(rig.field("order marker"), "0x55 (custom order in force)");
}

// Each case must throw before any channel exists.
TEST(HeadCommand, ArgumentsAreCheckedBeforeAnythingIsSent) {
    EXPECT_THROW(prepareCommand(parseCommandLine({"head", "1"})), UsageError);
    EXPECT_THROW(prepareCommand(parseCommandLine({"head", "8", "0"})), UsageError);
    EXPECT_THROW(prepareCommand(parseCommandLine({"head", "0", "x"})), UsageError);
}

// A read that goes unanswered shows as such, and the exit status says the
// head was not read whole.
TEST(HeadCommand, AnUnansweredReadShowsAndExits3) {
    // A hand-built bus, so the transport can be wrapped to drop only matching requests. Immediate
    // time-outs keep the lost read from stalling the test.
    sim::SimulatedBus bus;
    bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
    bus.addTester(std::make_shared<sim::SimulatedTester>(sim::TesterImage::singleBoard()));
    // The upper limit's register, 251.
    testing::LossyTransport lossy(bus, [](std::uint8_t code, std::uint8_t argument) {
        // Only THRESHOLD_HIGH should show (no answer).
        return code == CMD_READ_REGISTER && argument == 251;
    });
    testing::WireLog log;
    testing::RecordingPacer pacer{log};
    CUSBChannel channel{lossy, pacer};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(executeCommand(prepareCommand(parseCommandLine({"head"})), channel, bus, out, err),
              kExitNoAnswer);
    EXPECT_NE(out.str().find("THRESHOLD_HIGH:    (no answer)\n"), std::string::npos) << out.str();
    // REFERENCE was answered, so the loss stays confined to one field.
    EXPECT_EQ(out.str().find("REFERENCE:         (no answer)"), std::string::npos);
    EXPECT_EQ(err.str(),
              "veltractl: head 0 0: the tester did not answer every read; those fields show (no "
              "answer)\n");
}

}  // namespace
}  // namespace veltra::cli
