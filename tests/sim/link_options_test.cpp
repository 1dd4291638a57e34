// The tester options both programs share.

#include "sim/link_options.h"

#include <gtest/gtest.h>

namespace veltra::sim {
namespace {

// Every argument must be taken by takeLinkOption, which also steps i past a separate value, as in
// "--sim-image", "/tmp/t.img". checkLinkOptions then applies the rules that span several options,
// such as needing --simulate.
LinkOptions parse(const std::vector<std::string>& args) {
    LinkOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!takeLinkOption(args, i, options)) throw OptionError("not a link option: " + args[i]);
    }
    checkLinkOptions(options);
    return options;
}

TEST(LinkOptions, SimulationChoices) {
    const struct {
        const char* text;
        SimulationChoice choice;
    } cases[] = {
        {"single", {false, 1, 1}},   {"multi", {true, 2, 4}},     {"multi:8x8", {true, 8, 8}},
        {"multi:2X4", {true, 2, 4}}, {"multi:1x3", {true, 1, 3}},
    };
    // "single" means a 1x1 layout without multi-board. Plain "multi" means 2x4. The separator may
    // be x or X, but the kind word is case-sensitive, so "Single" is refused.
    for (const auto& c : cases) EXPECT_EQ(parseSimulation(c.text), c.choice) << c.text;
    for (const char* bad : {"double", "multi:", "multi:2", "multi:9x1", "multi:0x2", "multi:ax2",
                            "multi:2x4x1", "Single"}) {
        EXPECT_THROW(parseSimulation(bad), OptionError) << bad;
    }
    const TesterImage image = parseSimulation("multi:3x5").factoryImage();
    EXPECT_EQ(image.rows, 3);
    EXPECT_EQ(image.cols, 5);
}

TEST(LinkOptions, BothFormsAndTheirChecks) {
    const LinkOptions o =
        parse({"--simulate=multi", "--sim-image", "/tmp/t.img", "--sim-drop=100"});
    ASSERT_TRUE(o.simulate);
    EXPECT_EQ(o.simImage, "/tmp/t.img");
    EXPECT_EQ(o.simDropPercent, 100);

    // The two-word form works too, and 0 is accepted as the lowest drop percentage.
    EXPECT_EQ(parse({"--simulate", "single", "--sim-drop", "0"}).simDropPercent, 0);
    EXPECT_FALSE(parse({}).simulate);

    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--simulate"}, "--simulate needs a value"},
        {{"--sim-image", "/tmp/t.img"}, "--sim-image needs --simulate"},
        {{"--sim-drop", "0"}, "--sim-drop needs --simulate"},
        {{"--simulate", "single", "--sim-drop", "101"}, "--sim-drop 101 is out of range (0..100)"},
        {{"--simulate", "single", "--sim-drop", "-1"}, "--sim-drop -1 is out of range (0..100)"},
        {{"--simulate", "single", "--sim-drop", "half"}, "--sim-drop: 'half' is not a number"},
        {{"--simulate", "single", "--sim-image="}, "--sim-image needs a file name"},
    };
    // Each bad case must throw OptionError with exactly this message. A case that parses without
    // throwing is reported as a failure.
    for (const auto& c : bad) {
        try {
            parse(c.args);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
        } catch (const OptionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Unknown words return false and leave the options unchanged. "--simulatex" is not taken as
// --simulate just because it starts with it.
TEST(LinkOptions, OtherArgumentsAreLeftAlone) {
    const std::vector<std::string> args{"recover", "--trace", "--simulatex", "single"};
    LinkOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_FALSE(takeLinkOption(args, i, options)) << args[i];
    }
    EXPECT_FALSE(options.simulate);
}

}  // namespace
}  // namespace veltra::sim
