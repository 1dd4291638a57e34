// The project file on the simulated tester, both families: round trips, the
// device-type check, the value forms and their cuts, and what a load leaves
// as the tester holds it.

#include "files/project_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/ini_file.h"
#include "files/profile_values.h"
#include "tests/sim/sim_rig.h"

namespace veltra::files {
namespace {

using sim::testing::SimRig;

// Pieces of a list value, counted.
std::size_t pieces(const std::string& value) { return readList(value).size(); }

// Gives each test its own folder, with path_ as the project file inside it. progress_ is passed to
// every save and load.
class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("project_file_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = folder_ / "set-up.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The rig as the window has it after connecting.
    static std::unique_ptr<SimRig> connected(sim::TesterImage image) {
        // Connects the rig, then loads the config and reads the mapping table, so the channel
        // holds what the window holds once it is connected.
        auto rig = std::make_unique<SimRig>(std::move(image));
        EXPECT_TRUE(rig->connected);
        EXPECT_TRUE(rig->channel.LoadConfig());
        EXPECT_TRUE(rig->channel.ReadMappingTable());
        return rig;
    }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads the file at path_ back through IniFile, ignoring whether it existed.
    IniFile file() const { return IniFile::load(path_).file; }
    // Changes one key in the saved file and writes the file back, asserting that the save reported
    // no error.
    void edit(std::string_view section, std::string_view key, std::string_view value) {
        IniFile ini = file();
        ini.set(section, key, value);
        ASSERT_EQ(ini.save(path_), "");
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
    NoWorkProgress progress_;
};

// Applies change to the tester's config record through the channel and asserts that the write
// succeeded.
void writeConfig(SimRig& rig, const std::function<void(ConfigRecord&)>& change) {
    ASSERT_TRUE(rig.channel.EditConfig(change));
}

// The raw bytes of the tester's config register, as the simulator holds them.
RegisterBytes configRegister(const SimRig& rig) { return rig.tester->registerBytes(kRegConfig); }

TEST_F(ProjectFile, SingleBoardFileStartsAsTheStationsWriteIt) {
    auto rig = connected(sim::TesterImage::singleBoard());
    writeConfig(*rig, [](ConfigRecord& c) {
        c.setFlags(BUZZERENABLE | LEDENABLE);
        c.setExpandBoardAddress(0, 112);
        c.setPearsonThres(0.9);
    });
    // A single-board save over a 1 x 1 grid. The file must start with the GLOBALPARAMETER lines in
    // this fixed order.
    const ProjectResult result = SaveProjectFile(rig->channel, 1, 1, path_, progress_);
    ASSERT_TRUE(result.done()) << result.detail;
    const std::string t = text();
    const std::string head =
        "[GLOBALPARAMETER]\r\nDEVICETYPE=VELTRACONDUCT\r\nGUIROW=1\r\nGUICOL=1\r\n";
    EXPECT_EQ(t.substr(0, head.size()), head);
    EXPECT_NE(t.find("BUZZERENABLE=1\r\nBUZZERINVERT=0\r\nLEDENABLE=1\r\nLEDINVERT=0\r\n"
                     "[PARAMETER]\r\nALLOWEDTHRES_HIGH="),
              std::string::npos);
    EXPECT_NE(t.find("\r\nTYPE="), std::string::npos);
    EXPECT_NE(t.find("[EXPANDBOARD]\r\nEXPANDBOARDNUM="), std::string::npos);
    EXPECT_NE(t.find("\r\nEXPANDBOARDADDRESS=112,"), std::string::npos);
    EXPECT_NE(t.find("[BRIDGEBOARD_PARA]\r\nREFERENCE="), std::string::npos);
    EXPECT_NE(t.find("\r\nPEARSONTHRES=0.9\r\nPEARSONEN=0\r\n"), std::string::npos);
    // The single-board family writes BRIDGEBOARD_PARA and no EXPANDBOARD_nn_PARA sections.
    EXPECT_EQ(t.find("EXPANDBOARD_00_PARA"), std::string::npos);
    const IniFile ini = file();
    // EXPANDBOARDADDRESS is a list of 8 pieces, and each channel list in the bridge board section
    // has 32 pieces.
    EXPECT_EQ(pieces(ini.get("EXPANDBOARD", "EXPANDBOARDADDRESS")), 8u);
    for (const char* key : {"REFERENCE", "THRESHOLD_HIGH", "THRESHOLD_LOW", "MASK"}) {
        EXPECT_EQ(pieces(ini.get("BRIDGEBOARD_PARA", key)), 32u) << key;
    }
    // The fifth reference piece matches element 5 of the reference register decoded as
    // little-endian 16-bit values.
    EXPECT_EQ(readList(ini.get("BRIDGEBOARD_PARA", "REFERENCE"))[5],
              decodeLe16Array(rig->tester->registerBytes(kRegReference))[5]);
}

TEST_F(ProjectFile, SingleBoardRoundTripPutsTheSetUpBack) {
    auto rig = connected(sim::TesterImage::singleBoard());
    writeConfig(*rig, [](ConfigRecord& c) {
        c.setPearsonThres(0.875);
        c.setFlag(CONFIG_PEARSONEN, true);
    });
    const sim::TesterStore saved = rig->tester->store();
    ASSERT_TRUE(SaveProjectFile(rig->channel, 1, 1, path_, progress_).done());

    // Everything the file holds changes, and the language, which it does not hold.
    for (std::uint8_t reg : {kRegReference, kRegThresholdHigh, kRegThresholdLow, kRegMask}) {
        rig->channel.WriteRegister(reg, sim::testing::pattern(reg));
    }
    writeConfig(*rig, [](ConfigRecord& c) {
        // XOR-ing every config byte with 0x5A changes every bit pattern, so every field that the
        // load restores is seen to change back.
        for (std::size_t i = 0; i < ConfigRecord::kSize; ++i) c.bytes[i] ^= 0x5A;
    });

    // GUIROW and GUICOL start at 0, so reading 1 afterwards shows that the load took the layout
    // from the file.
    ChannelState state;
    state.GUIROW = 0;
    state.GUICOL = 0;
    const ProjectResult result = LoadProjectFile(rig->channel, state, path_, progress_);
    ASSERT_TRUE(result.done()) << result.detail;
    EXPECT_EQ(state.GUIROW.load(), 1);
    EXPECT_EQ(state.GUICOL.load(), 1);

    const sim::TesterStore now = rig->tester->store();
    for (std::uint8_t reg : {kRegReference, kRegThresholdHigh, kRegThresholdLow, kRegService}) {
        EXPECT_EQ(now.reg(reg), saved.reg(reg)) << int(reg);
    }
    // The mask register's bytes past the 32 channels are the tester's own.
    const RegisterBytes mask = now.reg(kRegMask);
    const RegisterBytes changedMask = sim::testing::pattern(kRegMask);
    EXPECT_TRUE(std::equal(mask.begin(), mask.begin() + 32, saved.reg(kRegMask).begin()));
    EXPECT_TRUE(std::equal(mask.begin() + 32, mask.end(), changedMask.begin() + 32));
    // Register 249: the file's fields as saved; flags bits 4, 6 (language)
    // and 7 and the unused bytes 1..3 as changed.
    const RegisterBytes config = now.reg(kRegConfig);
    const RegisterBytes before = saved.reg(kRegConfig);
    // 0x2F covers flag bits 0 to 3 and 5, which the file restores. 0xD0 covers bits 4, 6 and 7,
    // which keep their changed value.
    EXPECT_EQ(config[0] & 0x2F, before[0] & 0x2F);
    EXPECT_EQ(config[0] & 0xD0, (before[0] ^ 0x5A) & 0xD0);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(config[i], before[i] ^ 0x5A) << i;
    EXPECT_TRUE(
        std::equal(config.begin() + 4, config.begin() + ConfigRecord::kSize, before.begin() + 4));
    EXPECT_TRUE(std::equal(config.begin() + ConfigRecord::kSize, config.end(),
                           before.begin() + ConfigRecord::kSize));
    // A single-board load leaves the tester's board memory exactly as it was.
    EXPECT_EQ(now.memory, saved.memory);
    // The restart comes after the operator was told.
    EXPECT_EQ(rig->tester->restartCommands(), 0u);
    // The load itself sends no restart. FinishProjectLoad sends exactly one.
    FinishProjectLoad(rig->channel);
    EXPECT_EQ(rig->tester->restartCommands(), 1u);
}

TEST_F(ProjectFile, MultiBoardRoundTripPutsBoardsMappingAndSettingsBack) {
    auto rig = connected(sim::TesterImage::multiBoard(2, 3));
    writeConfig(*rig, [](ConfigRecord& c) {
        c.setGuiOverd(1);
        c.setPercentage(12);
    });
    // Board 4 with a Pearson test of its own.
    rig->channel.ReadBoardBlock(4);
    BoardBlock block = rig->channel.boardBlock();
    block.setPearsonThres(0.9);
    block.setPearsonEnabled(true);
    rig->channel.setBoardBlock(block);
    rig->channel.WriteBoardBlock(4);
    // A snapshot of registers and memory taken before the save. The load must bring the tester
    // back to exactly this state.
    const sim::TesterStore saved = rig->tester->store();

    const ProjectResult result = SaveProjectFile(rig->channel, 2, 3, path_, progress_);
    ASSERT_TRUE(result.done()) << result.detail;
    // A 2 x 3 grid gives 6 boards, numbered 0 to 5.
    EXPECT_EQ(result.boards, 6);
    const IniFile ini = file();
    EXPECT_EQ(ini.get("GLOBALPARAMETER", "DEVICETYPE"), "VELTRACONDUCTPLU");
    EXPECT_EQ(ini.get("EXPANDBOARD_04_PARA", "PEARSONTHRES"), "0.9");
    EXPECT_EQ(ini.get("EXPANDBOARD_04_PARA", "PEARSONEN"), "1");
    // Board n sits at row n / cols and column n % cols. For board 5 with 3 columns, that is row 1,
    // column 2.
    EXPECT_EQ(ini.get("EXPANDBOARD_05_PARA", "ROW"), "1");
    EXPECT_EQ(ini.get("EXPANDBOARD_05_PARA", "COL"), "2");
    // No board section past the last board, and no bridge board section in the multi-board family.
    EXPECT_FALSE(ini.contains("EXPANDBOARD_06_PARA", "ROW"));
    EXPECT_EQ(text().find("BRIDGEBOARD_PARA"), std::string::npos);

    // Change what the file holds: the boards' arrays, the Pearson settings,
    // the mapping entries, the settings.
    for (int n = 0; n < 6; ++n) {
        // Board n's area starts at 256*n+256. Three 64-byte pages are written from there, then 32
        // bytes at base+192. Its settings block and mapping entry are changed as well, so every
        // part that the file holds differs from the saved state.
        const auto base = static_cast<std::uint16_t>(256 * n + 256);
        for (int page = 0; page < 3; ++page) {
            rig->channel.WriteMemory(static_cast<std::uint16_t>(base + 64 * page),
                                     sim::testing::pattern(static_cast<std::uint8_t>(n + page)),
                                     64);
        }
        rig->channel.WriteMemory(static_cast<std::uint16_t>(base + 192),
                                 sim::testing::pattern(static_cast<std::uint8_t>(n + 9)), 32);
        rig->channel.ReadBoardBlock(n);
        BoardBlock b = rig->channel.boardBlock();
        b.setPearsonThres(0.125);
        b.setPearsonEnabled(!b.pearsonEnabled());
        rig->channel.setBoardBlock(b);
        rig->channel.WriteBoardBlock(n);
        rig->channel.SetMappingEntry(n, {7, 7, 7, 7});
    }
    writeConfig(*rig, [](ConfigRecord& c) {
        c.setGuiOverd(0);
        c.setPercentage(99);
        c.setViewDataRangeMax(1);
        c.setExpandBoardAddress(3, 0x77);
    });

    ChannelState state;
    const ProjectResult loaded = LoadProjectFile(rig->channel, state, path_, progress_);
    ASSERT_TRUE(loaded.done()) << loaded.detail;
    EXPECT_EQ(loaded.boards, 6);
    EXPECT_EQ(state.GUIROW.load(), 2);
    EXPECT_EQ(state.GUICOL.load(), 3);
    const sim::TesterStore now = rig->tester->store();
    EXPECT_EQ(now.memory, saved.memory);
    // reg is 8-bit, so ++ wraps from 255 to 0 and ends the loop. Every register from kRegConfig to
    // 255 is compared.
    for (std::uint8_t reg = kRegConfig; reg != 0; ++reg) {
        EXPECT_EQ(now.reg(reg), saved.reg(reg)) << int(reg);
    }
}

TEST_F(ProjectFile, AFileOfTheOtherFamilyIsRefusedBeforeAnythingIsWritten) {
    auto single = connected(sim::TesterImage::singleBoard());
    // A single-board file is loaded into a multi-board tester. The mismatch must leave the
    // tester's store and the 2 x 2 layout in state untouched.
    ASSERT_TRUE(SaveProjectFile(single->channel, 1, 1, path_, progress_).done());

    auto multi = connected(sim::TesterImage::multiBoard(2, 2));
    const sim::TesterStore before = multi->tester->store();
    ChannelState state;
    state.GUIROW = 2;
    state.GUICOL = 2;
    const ProjectResult result = LoadProjectFile(multi->channel, state, path_, progress_);
    EXPECT_EQ(result.status, ProjectResult::Status::TypeMismatch);
    EXPECT_EQ(multi->tester->store(), before);
    EXPECT_EQ(state.GUIROW.load(), 2);
    EXPECT_EQ(state.GUICOL.load(), 2);
}

TEST_F(ProjectFile, DeviceTypeMustMatchExactly) {
    // The types cover a case difference, an empty type, a truncated name and the other family's
    // type. Each must be refused, and the tester must be left unchanged.
    for (const char* type : {"veltraconduct", "", "VELTRACONDUC", "VELTRACONDUCTPLU"}) {
        auto rig = connected(sim::TesterImage::singleBoard());
        ASSERT_TRUE(SaveProjectFile(rig->channel, 1, 1, path_, progress_).done());
        edit("GLOBALPARAMETER", "DEVICETYPE", type);
        const sim::TesterStore before = rig->tester->store();
        ChannelState state;
        EXPECT_EQ(LoadProjectFile(rig->channel, state, path_, progress_).status,
                  ProjectResult::Status::TypeMismatch)
            << '"' << type << '"';
        EXPECT_EQ(rig->tester->store(), before);
    }
}

TEST_F(ProjectFile, ASaveKeepsTheSectionsItDoesNotWrite) {
    auto multi = connected(sim::TesterImage::multiBoard(2, 2));
    ASSERT_TRUE(SaveProjectFile(multi->channel, 2, 2, path_, progress_).done());
    // The multi-board save writes board 3's section. A later single-board save over the same file
    // keeps that section and adds the bridge board section beside it.
    const std::string board = file().get("EXPANDBOARD_03_PARA", "REFERENCE");
    ASSERT_FALSE(board.empty());

    auto single = connected(sim::TesterImage::singleBoard());
    ASSERT_TRUE(SaveProjectFile(single->channel, 1, 1, path_, progress_).done());
    const IniFile ini = file();
    EXPECT_EQ(ini.get("GLOBALPARAMETER", "DEVICETYPE"), "VELTRACONDUCT");
    EXPECT_EQ(ini.get("EXPANDBOARD_03_PARA", "REFERENCE"), board);
    EXPECT_FALSE(ini.get("BRIDGEBOARD_PARA", "REFERENCE").empty());
}

TEST_F(ProjectFile, LayoutZeroLoadsTheSettingsAndNoBoard) {
    auto rig = connected(sim::TesterImage::multiBoard(2, 2));
    ASSERT_TRUE(SaveProjectFile(rig->channel, 2, 2, path_, progress_).done());
    // With zero columns, the load writes no board. Board 0's area at 256 was changed beforehand,
    // and it keeps that change, while the PERCENTAGE of 33 still reaches config bytes 9 and 10 as
    // a little-endian value.
    edit("EXPANDBOARD", "EXPANDBOARDCOL", "0");
    edit("PARAMETER", "PERCENTAGE", "33");
    rig->channel.WriteMemory(256, sim::testing::pattern(1), 64);
    const std::vector<std::uint8_t> memory = rig->tester->store().memory;

    ChannelState state;
    const ProjectResult result = LoadProjectFile(rig->channel, state, path_, progress_);
    ASSERT_TRUE(result.done());
    EXPECT_EQ(result.boards, 0);
    EXPECT_EQ(rig->tester->store().memory, memory);
    const RegisterBytes config = configRegister(*rig);
    EXPECT_EQ(getLe16(config, 9), 33);
    EXPECT_EQ(config[25], 0);
}

TEST_F(ProjectFile, NumbersAreCutToTheirFieldsAndFlagsTakeTheLowestBit) {
    auto rig = connected(sim::TesterImage::singleBoard());
    writeConfig(*rig, [](ConfigRecord& c) { c.setFlags(0); });
    ASSERT_TRUE(SaveProjectFile(rig->channel, 1, 1, path_, progress_).done());
    // Flags take the lowest bit, so 3 sets BUZZERENABLE and 2 clears LEDENABLE. Numbers wrap to
    // the width of their field: 300 becomes 300-256=44, 70000 becomes 70000-65536=4464, and " -1"
    // becomes 65535. Text that is no number, such as "abc", gives 0.
    edit("GLOBALPARAMETER", "BUZZERENABLE", "3");
    edit("GLOBALPARAMETER", "LEDENABLE", "2");
    edit("GLOBALPARAMETER", "GUIOVERD", "300");
    edit("PARAMETER", "VIEWDATARANGE_MAX", "70000");
    edit("PARAMETER", "VIEWDATARANGE_MIN", " -1");
    edit("PARAMETER", "TYPE", "abc");

    ChannelState state;
    ASSERT_TRUE(LoadProjectFile(rig->channel, state, path_, progress_).done());
    ConfigRecord c;
    const RegisterBytes reg = configRegister(*rig);
    std::copy_n(reg.begin(), ConfigRecord::kSize, c.bytes.begin());
    EXPECT_TRUE(c.flag(BUZZERENABLE));
    EXPECT_FALSE(c.flag(LEDENABLE));
    EXPECT_EQ(c.guiOverd(), 44);
    EXPECT_EQ(c.viewDataRangeMax(), 4464);
    EXPECT_EQ(c.viewDataRangeMin(), 65535);
    EXPECT_EQ(c.type(), 0);
}

TEST_F(ProjectFile, ShortListsChangeTheirFirstElementsOnly) {
    // Board 1's area starts at 512. Its reference values are at 512 and its mask at 512+192, and
    // the byte at 512+224 lies outside the mask.
    auto rig = connected(sim::TesterImage::multiBoard(1, 2));
    writeConfig(*rig, [](ConfigRecord& c) {
        for (std::size_t i = 0; i < 8; ++i)
            c.setExpandBoardAddress(i, static_cast<std::uint8_t>(i + 1));
    });
    ASSERT_TRUE(SaveProjectFile(rig->channel, 1, 2, path_, progress_).done());
    const ChannelValues reference1 = decodeLe16Array(rig->tester->memory(512, 64));

    struct Case {
        const char* addresses;
        std::array<std::uint8_t, 8> expected;
    };
    // The first element is changed by each piece present. Extra pieces past the list length are
    // dropped. Elements without a piece keep the tester's value, so "5," sets address 0 to 5 and
    // address 1 to 0.
    const Case cases[] = {
        // No comma: no pieces, the tester's addresses stay.
        {"5", {1, 2, 3, 4, 5, 6, 7, 8}},
        // An empty piece reads as 0.
        {"5,", {5, 0, 3, 4, 5, 6, 7, 8}},
        {"9,10,11,12,13,14,15,16,17,18", {9, 10, 11, 12, 13, 14, 15, 16}},
        {"", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // 31 ones, a 2, then 8 pieces too many.
    std::string maskText;
    for (int i = 0; i < 31; ++i) maskText += "1,";
    maskText += "2,9,9,9,9,9,9,9,9";
    for (const Case& c : cases) {
        // The addresses are reset to 1 to 8 before each case, so every case starts from the same
        // register.
        writeConfig(*rig, [](ConfigRecord& r) {
            for (std::size_t i = 0; i < 8; ++i)
                r.setExpandBoardAddress(i, static_cast<std::uint8_t>(i + 1));
        });
        edit("EXPANDBOARD", "EXPANDBOARDADDRESS", c.addresses);
        // Board 1: three reference values, a mask of 40 pieces.
        edit("EXPANDBOARD_01_PARA", "REFERENCE", "100,200,300");
        edit("EXPANDBOARD_01_PARA", "MASK", maskText);
        ChannelState state;
        ASSERT_TRUE(LoadProjectFile(rig->channel, state, path_, progress_).done());
        const RegisterBytes config = configRegister(*rig);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), config.begin() + 17))
            << '"' << c.addresses << '"';
        const ChannelValues reference = decodeLe16Array(rig->tester->memory(512, 64));
        EXPECT_EQ(reference[0], 100);
        EXPECT_EQ(reference[2], 300);
        EXPECT_EQ(reference[3], reference1[3]);
        EXPECT_EQ(reference[31], reference1[31]);
        const std::vector<std::uint8_t> mask = rig->tester->memory(512 + 192, 33);
        EXPECT_EQ(mask[0], 1);
        EXPECT_EQ(mask[31], 2);
        EXPECT_EQ(mask[32], rig->tester->memory(512 + 224, 1)[0]);  // the block, untouched
    }
}

TEST_F(ProjectFile, RealsAreWrittenPercentGAndReadBack) {
    struct Case {
        double value;
        const char* text;
    };
    // Values are written as %g with six significant digits, so 1234567 becomes 1.23457e+06. NaN
    // and HUGE_VAL are written as 0.
    const Case cases[] = {
        {0.9, "0.9"},
        {0.0, "0"},
        {1e-5, "1e-05"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+06"},
        {-0.25, "-0.25"},
        {std::nan(""), "0"},
        {HUGE_VAL, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(realText(c.value), c.text) << c.value;
    }
    struct Read {
        const char* text;
        double value;
    };
    // readReal skips leading spaces, accepts a leading +, and stops at the first character that
    // cannot continue a decimal number, such as in "1.5e". Hex and inf read as 0. 1e999 overflows
    // to HUGE_VAL, and 1e-999 underflows to 0.
    const Read reads[] = {
        {"0.9", 0.9},  {" +0.5x", 0.5}, {"1e-05", 1e-5}, {"1.5e", 1.5}, {".25", 0.25},
        {"abc", 0.0},  {"", 0.0},       {"-.", 0.0},     {"2.", 2.0},   {"1e999", HUGE_VAL},
        {"1e-999", 0}, {"0x10", 0.0},   {"inf", 0.0},
    };
    for (const Read& r : reads) EXPECT_EQ(readReal(r.text), r.value) << r.text;

    // Through the tester: 0.9 goes out as the text 0.9 and comes back as 0.9.
    auto rig = connected(sim::TesterImage::singleBoard());
    writeConfig(*rig, [](ConfigRecord& c) { c.setPearsonThres(0.9); });
    ASSERT_TRUE(SaveProjectFile(rig->channel, 1, 1, path_, progress_).done());
    EXPECT_EQ(file().get("BRIDGEBOARD_PARA", "PEARSONTHRES"), "0.9");
    writeConfig(*rig, [](ConfigRecord& c) { c.setPearsonThres(0.1); });
    ChannelState state;
    ASSERT_TRUE(LoadProjectFile(rig->channel, state, path_, progress_).done());
    // The double at config byte 27 comes back as exactly 0.9 after the round trip through the
    // text.
    EXPECT_EQ(getLeDouble(configRegister(*rig), 27), 0.9);
}

TEST_F(ProjectFile, MoreThan64BoardsAreCutAt64) {
    auto rig = connected(sim::TesterImage::multiBoard(8, 8));
    // A 9 x 9 grid asks for 81 boards. The save writes 64, sections 00 to 63, and marks the result
    // as cut.
    const ProjectResult result = SaveProjectFile(rig->channel, 9, 9, path_, progress_);
    ASSERT_TRUE(result.done());
    EXPECT_TRUE(result.cut());
    EXPECT_EQ(result.boards, 64);
    EXPECT_EQ(result.boardsAsked, 81);
    const IniFile ini = file();
    EXPECT_TRUE(ini.contains("EXPANDBOARD_63_PARA", "MASK"));
    EXPECT_FALSE(ini.contains("EXPANDBOARD_64_PARA", "COL"));
}

TEST_F(ProjectFile, ASilentTesterStopsTheCommandAndNothingIsWritten) {
    auto rig = connected(sim::TesterImage::multiBoard(2, 2));
    ASSERT_TRUE(SaveProjectFile(rig->channel, 2, 2, path_, progress_).done());
    const std::string saved = text();
    rig->tester->setReplyDropProbability(1.0);

    const auto other = folder_ / "other.ini";
    // With every reply dropped, the save stops with NoAnswer and creates no file.
    const ProjectResult save = SaveProjectFile(rig->channel, 2, 2, other, progress_);
    EXPECT_EQ(save.status, ProjectResult::Status::NoAnswer);
    EXPECT_FALSE(std::filesystem::exists(other));

    const sim::TesterStore before = rig->tester->store();
    ChannelState state;
    state.GUIROW = 5;
    // The load also stops with NoAnswer. The tester, the GUIROW of 5 in state and the earlier file
    // all stay as they were.
    const ProjectResult load = LoadProjectFile(rig->channel, state, path_, progress_);
    EXPECT_EQ(load.status, ProjectResult::Status::NoAnswer);
    EXPECT_EQ(rig->tester->store(), before);
    EXPECT_EQ(state.GUIROW.load(), 5);
    EXPECT_EQ(text(), saved);
}

TEST_F(ProjectFile, FileErrorsAreReportedWithTheirReason) {
    auto rig = connected(sim::TesterImage::singleBoard());
    ChannelState state;
    // A missing file and a path under a missing folder give FileUnreadable and FileUnwritable. In
    // both cases the detail is the system's text for the error.
    const ProjectResult missing =
        LoadProjectFile(rig->channel, state, folder_ / "none.ini", progress_);
    EXPECT_EQ(missing.status, ProjectResult::Status::FileUnreadable);
    EXPECT_EQ(missing.detail, "No such file or directory");

    const ProjectResult unwritable =
        SaveProjectFile(rig->channel, 1, 1, folder_ / "no-folder" / "x.ini", progress_);
    EXPECT_EQ(unwritable.status, ProjectResult::Status::FileUnwritable);
    EXPECT_EQ(unwritable.detail, "No such file or directory");
}

}  // namespace
}  // namespace veltra::files
