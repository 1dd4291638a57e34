// The one-key setting against the simulated tester, both families: what goes
// over the wire and in which order, what the tester holds afterwards, what the
// channel state holds, and which mapping entries are skipped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/one_key_setting.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"
#include "tests/support/wire_log.h"

namespace veltra {
namespace {

using testing::RecordingPacer;
using testing::WireLog;

// The log as commands: "read-register 254", "write-register 250",
// "write-memory 512 64", "select 16 2", "pause 20".
std::vector<std::string> commands(const WireLog& log) {
    // Walks the log lines and the sent reports side by side: each "> " line consumes the next
    // report, pause lines pass through unchanged, and all other lines are skipped.
    std::vector<std::string> out;
    std::vector<Report> sent = log.sentReports();
    std::size_t next = 0;
    for (const std::string& line : log.lines()) {
        if (line.rfind("pause ", 0) == 0) {
            out.push_back(line);
            continue;
        }
        if (line.rfind("> ", 0) != 0) continue;
        const Report& r = sent[next++];
        if (r[1] != 0xAA || r[2] != 0x55) continue;  // parameters or data of the last header
        // Read and write commands take their register or address from the report after the header,
        // which is the one the loop consumes next.
        const Report* params = next < sent.size() ? &sent[next] : nullptr;
        switch (r[3]) {
            case CMD_READ_REGISTER:
                out.push_back("read-register " + std::to_string((*params)[1]));
                break;
            case CMD_WRITE_REGISTER:
                out.push_back("write-register " + std::to_string((*params)[1]));
                break;
            case CMD_WRITE_MEMORY:
                // The address is big-endian, so 0x02 then 0x00 gives 512; the third byte is the
                // length.
                out.push_back("write-memory " + std::to_string((*params)[1] * 256 + (*params)[2]) +
                              " " + std::to_string((*params)[3]));
                break;
            case CMD_SELECT_BOARD:
                // Board selection carries its address and group bits in the header report itself.
                out.push_back("select " + std::to_string(r[4]) + " " + std::to_string(r[5]));
                break;
            // Any other header, such as the 0x23 memory read, appears as its raw command number.
            default: out.push_back("command " + std::to_string(r[3]));
        }
    }
    return out;
}

// Values lie 3 apart per channel: valuesFrom(1005) gives 1005, 1008, 1011 and so on.
ChannelValues valuesFrom(std::uint16_t base) {
    ChannelValues v{};
    for (std::size_t ch = 0; ch < v.size(); ++ch) v[ch] = static_cast<std::uint16_t>(base + 3 * ch);
    return v;
}

// Adds d with 16-bit wraparound, e.g. 5 plus -10 gives 65531.
ChannelValues plus(const ChannelValues& v, int d) {
    ChannelValues out{};
    for (std::size_t ch = 0; ch < v.size(); ++ch) out[ch] = static_cast<std::uint16_t>(v[ch] + d);
    return out;
}

struct Rig {
    explicit Rig(sim::TesterImage image) : tester(std::make_shared<sim::SimulatedTester>(image)) {
        // Reads use the Immediate timeout setting, and the simulated tester is the only device on
        // the bus.
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        bus.addTester(tester);
        // The connection, config load and mapping table read all happen before the observer is
        // attached, so the log holds only the run's own traffic.
        EXPECT_FALSE(channel.Reconnect());
        EXPECT_TRUE(channel.LoadConfig());
        channel.ReadMappingTable();
        channel.setObserver(&observer);
    }
    // Detaches the observer before the rig's members are destroyed.
    ~Rig() { channel.setObserver(nullptr); }

    // Reads 64 bytes of tester memory and decodes them as little-endian 16-bit channel values.
    ChannelValues memoryValues(std::uint16_t address) const {
        const std::vector<std::uint8_t> bytes = tester->memory(address, 64);
        return decodeLe16Array(bytes);
    }
    ChannelValues registerValues(std::uint8_t reg) const {
        return decodeLe16Array(tester->registerBytes(reg));
    }

    WireLog log;
    testing::SentObserver observer{log};
    RecordingPacer pacer{log};
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    // channel is declared after bus and pacer, which it takes at construction.
    CUSBChannel channel{bus, pacer};
    ChannelState state;
    NoWorkProgress progress;
};

// Puts the limit method into the config register: type at byte 8, then percentage, upper gap and
// lower gap as little-endian 16-bit values at bytes 9, 11 and 13.
sim::TesterImage singleBoardWithMethod(std::uint8_t type, std::uint16_t percentage,
                                       std::uint16_t high, std::uint16_t low) {
    sim::TesterImage image = sim::TesterImage::singleBoard();
    RegisterBytes& reg = image.store.reg(kRegConfig);
    reg[8] = type;
    putLe16(reg, 9, percentage);
    putLe16(reg, 11, high);
    putLe16(reg, 13, low);
    return image;
}

TEST(OneKeySingleBoard, WritesReferenceThenLimitsFromTheShownValues) {
    Rig rig(singleBoardWithMethod(1, 10, 0, 0));
    // The raw values stand for what the head shows; they become the new reference.
    const ChannelValues raw = valuesFrom(1005);
    const BoardRecord before = rig.state.snapshot(0, 0);
    rig.state.setRawData(0, 0, raw);
    const RegisterBytes maskBefore = rig.tester->registerBytes(kRegMask);

    const OneKeyResult result = RunOneKeySetting(rig.channel, rig.state, rig.progress);

    // Single board: one read of 254, then writes to reference 250, high 251 and low 252; mask 253
    // is not written.
    EXPECT_EQ(commands(rig.log),
              (std::vector<std::string>{"read-register 254", "write-register 250",
                                        "write-register 251", "write-register 252"}));
    EXPECT_TRUE(result.completed());
    EXPECT_EQ(result.family, DeviceFamily::SingleBoard);
    ASSERT_EQ(result.heads.size(), 1u);

    // Type 1 at 10 %: channel 0's reference 1005 gives a difference of 100.5, truncated to 100.
    const HeadLimits expected = deriveOneKeyLimits(raw, {1, 10, 0, 0});
    EXPECT_EQ(expected.low[0], 905);  // 1005 - 100 (100.5 truncated)
    EXPECT_EQ(expected.high[0], 1105);
    EXPECT_EQ(rig.registerValues(kRegReference), raw);
    EXPECT_EQ(rig.registerValues(kRegThresholdHigh), expected.high);
    EXPECT_EQ(rig.registerValues(kRegThresholdLow), expected.low);
    EXPECT_EQ(rig.tester->registerBytes(kRegMask), maskBefore);

    const BoardRecord head = rig.state.snapshot(0, 0);
    EXPECT_EQ(head.REFERENCE, raw);
    EXPECT_EQ(head.THRESHOLD_HIGH, expected.high);
    EXPECT_EQ(head.THRESHOLD_LOW, expected.low);
    // Only the reference and the limits change in the head record.
    EXPECT_EQ(head.MASK, before.MASK);
    EXPECT_EQ(head.order, before.order);
    EXPECT_EQ(head.VIEWDATARANGE_MAX, before.VIEWDATARANGE_MAX);
}

TEST(OneKeySingleBoard, GapsWrapAndClosedChannelsGetValuesToo) {
    Rig rig(singleBoardWithMethod(0, 10, 40, 10));
    ChannelValues raw = valuesFrom(5);
    // Every channel is closed, yet limits are still derived and written for each one.
    rig.state.update(0, 0, [](BoardRecord& h) { h.MASK.fill(1); });
    rig.state.setRawData(0, 0, raw);

    RunOneKeySetting(rig.channel, rig.state, rig.progress);

    EXPECT_EQ(rig.registerValues(kRegThresholdLow)[0], 65531);  // 5 - 10
    // 5 + 40.
    EXPECT_EQ(rig.registerValues(kRegThresholdHigh)[0], 45);
    EXPECT_EQ(rig.state.snapshot(0, 0).THRESHOLD_LOW, plus(raw, -10));
    EXPECT_EQ(rig.state.snapshot(0, 0).REFERENCE, raw);
}

TEST(OneKey, UnknownDeviceTypeWritesNothing) {
    sim::TesterImage image = sim::TesterImage::singleBoard();
    // Clears the identity from byte 48 on and puts an unrecognized 'X' there, so the family is
    // unknown.
    std::fill(image.store.reg(kRegIdentity).begin() + 48, image.store.reg(kRegIdentity).end(), 0);
    image.store.reg(kRegIdentity)[48] = 'X';
    Rig rig(image);
    rig.state.setRawData(0, 0, valuesFrom(1000));
    const RegisterBytes reference = rig.tester->registerBytes(kRegReference);

    const OneKeyResult result = RunOneKeySetting(rig.channel, rig.state, rig.progress);

    EXPECT_FALSE(result.completed());
    // Only the first register read goes out: nothing is written and the head keeps its default
    // reference.
    EXPECT_EQ(commands(rig.log), (std::vector<std::string>{"read-register 254"}));
    EXPECT_EQ(rig.tester->registerBytes(kRegReference), reference);
    EXPECT_EQ(rig.state.snapshot(0, 0).REFERENCE, BoardRecord{}.REFERENCE);
}

// A 2 x 4 multi-board tester with gaps +30 / -20 in the board block cache.
struct MultiRig : Rig {
    MultiRig() : Rig(sim::TesterImage::multiBoard(2, 4)) {
        BoardBlock block = channel.boardBlock();
        block.setType(0);
        block.setAllowedThresHigh(30);
        block.setAllowedThresLow(20);
        channel.setBoardBlock(block);
        // Head (r, c) gets raw data 1000 × (r × 4 + c + 1), so head (1, 2) starts at 7000.
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 4; ++c) {
                state.setRawData(r, c,
                                 valuesFrom(static_cast<std::uint16_t>(1000 * (r * 4 + c + 1))));
            }
        }
    }
    // Board address for an address index, taken from the cached config.
    std::uint8_t address(int index) const { return channel.config().expandBoardAddress(index); }

    // The wire of entry k with the default mapping: board k, address k / 8, group k mod 8.
    std::vector<std::string> writtenEntry(int k) const {
        // Entry k uses address index k / 8 and group bit 1 << (k mod 8), so entry 4 selects group
        // 16. Board k's reference page is at 256 k + 256, with high at +64 and low at +128. Each
        // write sits between pauses of 20 and 10, and the board is released with group 0 at the
        // end.
        const auto a = std::to_string(address(k / 8));
        const auto base = 256 * k + 256;
        return {"select " + a + " " + std::to_string(1 << (k % 8)),
                "pause 20",
                "write-memory " + std::to_string(base) + " 64",
                "pause 10",
                "pause 20",
                "write-memory " + std::to_string(base + 64) + " 64",
                "pause 10",
                "pause 20",
                "write-memory " + std::to_string(base + 128) + " 64",
                "pause 10",
                "select " + a + " 0"};
    }
};

TEST(OneKeyMultiBoard, EveryHeadInMappingOrderWithItsBoardSelected) {
    MultiRig rig;
    // Board 0's mask page at 256 + 192 is read before the run so it can be shown unchanged
    // afterwards.
    const std::vector<std::uint8_t> masks = rig.tester->memory(256 + 192, 32);

    const OneKeyResult result = RunOneKeySetting(rig.channel, rig.state, rig.progress);

    std::vector<std::string> expected{"read-register 254"};
    // The run reads 254 once and then writes each of the eight entries in turn.
    for (int k = 0; k < 8; ++k) {
        const auto entry = rig.writtenEntry(k);
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(commands(rig.log), expected);
    EXPECT_TRUE(result.completed());
    ASSERT_EQ(result.heads.size(), 8u);

    for (int k = 0; k < 8; ++k) {
        // With the default mapping, entry k is head (k / 4, k mod 4) on board k.
        const int r = k / 4;
        const int c = k % 4;
        const ChannelValues raw = valuesFrom(static_cast<std::uint16_t>(1000 * (k + 1)));
        const auto base = static_cast<std::uint16_t>(256 * k + 256);
        EXPECT_EQ(rig.memoryValues(base), raw) << "board " << k;
        EXPECT_EQ(rig.memoryValues(base + 64), plus(raw, 30)) << "board " << k;
        EXPECT_EQ(rig.memoryValues(base + 128), plus(raw, -20)) << "board " << k;
        const BoardRecord head = rig.state.snapshot(r, c);
        EXPECT_EQ(head.REFERENCE, raw);
        EXPECT_EQ(head.THRESHOLD_HIGH, plus(raw, 30));
        EXPECT_EQ(head.THRESHOLD_LOW, plus(raw, -20));
        EXPECT_EQ(result.heads[k].outcome, OneKeyHead::Outcome::Written);
    }
    EXPECT_EQ(rig.tester->memory(256 + 192, 32), masks);
}

TEST(OneKeyMultiBoard, SkipsEntriesOutsideTheLayoutAndTheRecords) {
    MultiRig rig;
    MappingTable table = rig.channel.mappingTable();
    // Entries are given as row, column, address index and group, as the comments beside them show.
    table.setEntry(1, {0, 8, 0, 1});  // column 8: no head record
    table.setEntry(2, {0, 2, 9, 2});  // address index 9: no such board
    table.setEntry(3, {0, 3, 0, 8});  // group 8: no such group
    table.setEntry(4, {1, 5, 0, 4});  // column 5 beyond the 4 columns: selected, not written
    table.setEntry(5, {1, 4, 0, 5});  // column 4 equal to the column count: written
    rig.channel.setMappingTable(table);
    // Boards 1 and 4 belong to skipped entries, so their 192 bytes must stay as they were.
    const std::vector<std::uint8_t> board1 = rig.tester->memory(512, 192);
    const std::vector<std::uint8_t> board4 = rig.tester->memory(256 * 4 + 256, 192);

    const OneKeyResult result = RunOneKeySetting(rig.channel, rig.state, rig.progress);

    std::vector<std::string> expected{"read-register 254"};
    auto add = [&](const std::vector<std::string>& part) {
        expected.insert(expected.end(), part.begin(), part.end());
    };
    const auto a = std::to_string(rig.address(0));
    add(rig.writtenEntry(0));
    // Entry 4 is selected at group bit 16 and released with no memory writes.
    add({"select " + a + " 16", "select " + a + " 0"});  // entry 4
    add(rig.writtenEntry(5));
    add(rig.writtenEntry(6));
    add(rig.writtenEntry(7));
    EXPECT_EQ(commands(rig.log), expected);

    using O = OneKeyHead::Outcome;
    ASSERT_EQ(result.heads.size(), 8u);
    // Entries 1 to 3 cannot be addressed, and entry 4 lies outside the layout.
    const O outcomes[] = {O::Written,       O::NotAddressable, O::NotAddressable, O::NotAddressable,
                          O::OutsideLayout, O::Written,        O::Written,        O::Written};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(result.heads[k].outcome, outcomes[k]) << "entry " << k;

    EXPECT_EQ(rig.tester->memory(512, 192), board1);
    EXPECT_EQ(rig.tester->memory(256 * 4 + 256, 192), board4);
    // Entry 5 names head (1, 4), past the layout's last column but within the
    // records: it supplies and receives the values written to board 5.
    const ChannelValues raw14 = rig.state.snapshot(1, 4).rawData;
    EXPECT_EQ(rig.memoryValues(256 * 5 + 256), raw14);
    EXPECT_EQ(rig.state.snapshot(1, 4).REFERENCE, raw14);
    // Head (0, 1), whose entry was skipped, keeps what it had.
    EXPECT_EQ(rig.state.snapshot(0, 1).REFERENCE, BoardRecord{}.REFERENCE);
}

TEST(OneKeyMultiBoard, PercentageFromTheBoardBlockCache) {
    MultiRig rig;
    BoardBlock block = rig.channel.boardBlock();
    block.setType(1);
    block.setPercentage(10);
    rig.channel.setBoardBlock(block);
    // Only channel 0 gets 1005 and the rest stay 0, so 10 % gives 1105 and 905 on board 0 and
    // limits of 0 elsewhere.
    rig.state.setRawData(0, 0, ChannelValues{1005});

    RunOneKeySetting(rig.channel, rig.state, rig.progress);

    EXPECT_EQ(rig.memoryValues(256 + 64)[0], 1105);
    EXPECT_EQ(rig.memoryValues(256 + 128)[0], 905);
    EXPECT_EQ(rig.memoryValues(256 + 128)[1], 0);  // reference 0
}

// Asks for a stop once a given number of entries are done.
class StopAfter final : public WorkProgress {
public:
    explicit StopAfter(int steps) : limit_(steps) {}
    void progressRange(int maximum) override { range = maximum; }
    void progressStep() override { ++steps; }
    // Asks for a stop once progressStep has run limit_ times.
    bool stopRequested() const override { return steps >= limit_; }
    int range = -1;
    int steps = 0;

private:
    int limit_;
};

TEST(OneKeyMultiBoard, StopsBetweenEntriesWithTheBoardReleased) {
    MultiRig rig;
    // Stops after two entries.
    StopAfter progress(2);

    const OneKeyResult result = RunOneKeySetting(rig.channel, rig.state, progress);

    EXPECT_EQ(progress.range, 8);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.completed());
    // Only the two finished entries appear in the result.
    ASSERT_EQ(result.heads.size(), 2u);
    const std::vector<std::string> wire = commands(rig.log);
    // The last command releases the board with group 0, so no board stays selected after a stop.
    EXPECT_EQ(wire.back(), "select " + std::to_string(rig.address(0)) + " 0");
    // Head (0, 2), the third entry, was never written.
    EXPECT_EQ(rig.state.snapshot(0, 2).REFERENCE, BoardRecord{}.REFERENCE);
}

TEST(OneKeyMultiBoard, ProgressOneStepPerEntry) {
    MultiRig rig;
    // Never stops, because 1000 exceeds the eight entries.
    StopAfter progress(1000);
    RunOneKeySetting(rig.channel, rig.state, progress);
    // One range of eight and one step for each mapping entry.
    EXPECT_EQ(progress.range, 8);
    EXPECT_EQ(progress.steps, 8);
}

}  // namespace
}  // namespace veltra
