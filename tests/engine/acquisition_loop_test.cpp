// The acquisition cycles of both families, driven against the simulated tester.
// A command log stands in for the pacer and watches the wire, so each test sees
// the cycle as one ordered list of commands and pauses.
#include "engine/acquisition_loop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device/protocol.h"
#include "engine/head_judgement.h"
#include "engine/head_loader.h"
#include "sim/simulated_bus.h"
#include "sim/simulated_tester.h"

namespace veltra {
namespace {

using sim::SimulatedBus;
using sim::SimulatedPanel;
using sim::SimulatedTester;
using sim::TesterImage;

// One line per command ("ReadRawData", "SelectBoard 64 1", "ReadRegister 255",
// "WriteIoBlock [8]=1" with the bytes that differ from the block read just
// before) and per pause ("pause 10"). Parameter and data reports are folded
// into their command's line.
class CommandLog final : public Pacer, public ReportObserver {
public:
    // Records the pause as a "pause N" line instead of sleeping. A whole cycle then runs at once,
    // and its timing can be checked from the log, for example through pausedMs.
    void pause(Millis duration) override { add("pause " + std::to_string(duration.count())); }

    // Every writer goes through the mutex because the loop thread may feed reports while a test
    // thread appends or reads. StopAtPausePacer also uses this to add its "stop" marker.
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

    // Received reports never add a line. Sent reports pass through stream_, which tells a
    // command's header from its later parameter and data parts. A header opens a new line, and the
    // later parts amend that line at index header_.
    void onReport(Direction direction, const Report& report) override {
        std::lock_guard lock(mutex_);
        if (direction == Direction::Received) {
            if (lastCode_ == CMD_READ_IO_BLOCK) {
                // The bytes after the report's first byte become the baseline for the next
                // WriteIoBlock. This keeps a write logged as only the bytes it changes, not the
                // whole block.
                std::copy(report.begin() + 1, report.end(), lastIoRead_.begin());
            }
            return;
        }
        // The stream keeps state across reports, so a command spread over several reports is
        // assembled here. Reports that complete no command part are dropped.
        const CommandStream::Step step = stream_.feed(payloadOf(report));
        if (!step.command) return;
        if (step.part == ReportPart::Header) {
            lastCode_ = step.command->code;
            // This is the index the line is about to take, so parameter and data parts that arrive
            // later extend this command's line and not a newer one.
            header_ = lines_.size();
            lines_.push_back(commandLine(*step.command, report));
            return;
        }
        // After clear() the list is empty and header_ is 0. A part whose header line was cleared
        // away is then ignored instead of indexing past the end.
        if (header_ >= lines_.size()) return;
        if (step.part == ReportPart::Parameters && lastCode_ == CMD_READ_REGISTER) {
            // The register number comes from the parameter report, which turns "ReadRegister" into
            // "ReadRegister 255" for the service register read.
            lines_[header_] += " " + std::to_string(report[1]);
        } else if (step.part == ReportPart::Data && lastCode_ == CMD_WRITE_IO_BLOCK) {
            // Only the bytes that differ from the last block read are listed. Example: the block
            // read has [8]=0, and SetIoByte(8, 1) writes it back with [8]=1, so the line becomes
            // "WriteIoBlock [8]=1". A write that changes nothing logs a bare "WriteIoBlock".
            for (std::size_t i = 0; i < kPayloadSize; ++i) {
                if (report[i + 1] == lastIoRead_[i]) continue;
                lines_[header_] += " [" + std::to_string(i) + "]=" + std::to_string(report[i + 1]);
            }
        }
    }

    // Returns a copy taken under the lock, so tests can compare it while the loop thread may still
    // be appending.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Counts whole-line matches only, so "ReadRegister 255" does not match a bare "ReadRegister".
    int count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }

    // rfind(prefix, 0) == 0 is a starts-with test. It is used for lines such as "WriteIoBlock
    // [8]=1" whose tail varies.
    int countStartingWith(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(
            lines_.begin(), lines_.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
    }

    // Sums every logged pause. In a single-board cycle that is the 10 ms before the I/O read plus
    // 20 ms for each of the three output writes, giving 70.
    long pausedMs() const {
        std::lock_guard lock(mutex_);
        long total = 0;
        for (const std::string& line : lines_) {
            // substr(6) skips the six characters of "pause " and leaves just the millisecond
            // count.
            if (line.rfind("pause ", 0) == 0) total += std::stol(line.substr(6));
        }
        return total;
    }

    // Only the lines and the header index are reset. stream_, lastCode_ and lastIoRead_ survive,
    // so a write after a clear is still diffed against the last block read before it.
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        header_ = 0;
    }

private:
    // Only SelectBoard gets arguments: header bytes 4 and 5. The multi-board tests build the
    // expected values as the bus address and the group bit, for example "SelectBoard 64 1".
    static std::string commandLine(const CommandSpec& command, const Report& header) {
        std::string line(command.name);
        if (command.code == CMD_SELECT_BOARD) {
            line += " " + std::to_string(header[4]) + " " + std::to_string(header[5]);
        }
        return line;
    }

    // It is mutable so the const readers (lines, count, pausedMs) can still lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    CommandStream stream_;
    // Index into lines_ of the most recent command header. Later parts of that command append to
    // this line.
    std::size_t header_ = 0;
    // Code of the last command header seen. It decides whether received data is kept as an I/O
    // read and how parameter and data parts are rendered.
    std::uint8_t lastCode_ = 0;
    // Last I/O block read back from the tester, without the report's first byte. It is the
    // baseline the write diff compares against.
    Payload lastIoRead_{};
};

using Lines = std::vector<std::string>;

void append(Lines& to, const Lines& lines) { to.insert(to.end(), lines.begin(), lines.end()); }

// SetIoByte as it shows in the log.
Lines setIoByte(std::size_t index, int value) {
    // One SetIoByte is a read-modify-write with a 10 ms pause before each half. Every SetIoByte
    // therefore adds 20 ms to pausedMs and one ReadIoBlock to the counts.
    return {"pause 10", "ReadIoBlock", "pause 10",
            "WriteIoBlock [" + std::to_string(index) + "]=" + std::to_string(value)};
}

// The end of every cycle, before the outputs.
Lines ioAndServiceReads() { return {"pause 10", "ReadIoBlock", "ReadRegister 255"}; }

// The expansion-board bus addresses as the factory images hold them.
int busAddress(int index) { return sim::factoryExpansionAddress(index); }

// A simulated tester on a simulated bus, reached through the program's own
// CUSBChannel; the configuration (and, for the multi-board family, the mapping
// table) is loaded into the caches. Pauses are logged, not slept, unless the
// test brings its own pacer.
struct Rig {
    // Members are built in declaration order. log and bus come before channel and so exist when it
    // binds to them. loop comes last, so hooks() only captures members that are already
    // constructed.
    explicit Rig(TesterImage image, Pacer* ownPacer = nullptr)
        : tester(std::make_shared<SimulatedTester>(std::move(image))),
          channel(bus, ownPacer ? *ownPacer : static_cast<Pacer&>(log)) {
        // With immediate read timeouts a lost reply fails at once, so the tests that drop replies
        // never wait.
        bus.setReadTimeouts(sim::ReadTimeouts::Immediate);
        // Under manual restart a RestartDevice leaves the tester off the bus. The stall tests read
        // that through bus.present and a single Removal event.
        bus.setRestartMode(sim::RestartMode::Manual);
        index = bus.addTester(tester);
        // The rig expects Reconnect to return false for the tester it has just added, before any
        // configuration is loaded.
        EXPECT_FALSE(channel.Reconnect());
        channel.LoadConfig();
        // The multi-board cycle picks each head's board and group from the mapping table, so it
        // must be cached before any cycle runs.
        if (tester->family() == DeviceFamily::MultiBoard) channel.ReadMappingTable();
        // The observer is attached only after setup, and the log cleared, so the log starts with
        // what the test itself does.
        channel.setObserver(&log);
        log.clear();
    }

    // Every hook goes through this, so a test can assign dialogOpen or rawStored after the loop is
    // built and the loop sees the change. An unset dialogOpen counts as closed, and now returns
    // the rig's clock.
    AcquisitionHooks hooks() {
        return {.expandDialogOpen = [this] { return dialogOpen && dialogOpen(); },
                .cycleDone = [this] { ++cycles; },
                .rawDataStored =
                    [this] {
                        if (rawStored) rawStored();
                    },
                .answeringChanged = [this](bool answering) { answers.push_back(answering); },
                .now = [this] { return clock; }};
    }

    // Changes only the flags of the cached configuration and writes the whole record back through
    // setConfig, so the other configuration fields are kept.
    void setFlags(std::uint8_t flags) {
        ConfigRecord config = channel.config();
        config.setFlags(flags);
        channel.setConfig(config);
    }

    // Starts from the tester's current service register, so only the switch byte and the delay
    // count change. The write's own commands are then cleared from the log.
    void setDelayCounter(std::uint8_t switchByte, std::uint8_t n) {
        ServiceRecord service{tester->registerBytes(kRegService)};
        service.bytes[38] = switchByte;
        service.setDelayCount(n);
        channel.WriteRegister(kRegService, service.bytes);
        log.clear();
    }

    // Presets I/O block bytes through the wire, as another writer would.
    void presetIo(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
        // Goes through the wire rather than poking the simulated block. This lets the log see the
        // block, so the next write is diffed against these values; the setup lines are then
        // cleared.
        for (const auto& [index, value] : bytes) channel.SetIoByte(index, value);
        log.clear();
    }

    // Gives every channel of every possible head the same value, including heads outside the
    // layout. A value such as 4242 surviving a cycle therefore shows that the head was not
    // written.
    void fillRaw(std::uint16_t value) {
        ChannelValues values;
        values.fill(value);
        for (int r = 0; r < kMaxHeadRows; ++r) {
            for (int c = 0; c < kMaxHeadCols; ++c) state.setRawData(r, c, values);
        }
    }

    // Replaces the head's whole mask. The stall check only looks at channels whose mask byte is 0.
    void setMask(int row, int col, const ChannelBytes& mask) {
        state.update(row, col, [&](BoardRecord& h) { h.MASK = mask; });
    }

    // Maps the grid position to the panel behind it, so a test can stall or override the reading
    // that head will get.
    void updatePanel(int row, int col, const std::function<void(SimulatedPanel&)>& change) {
        tester->updatePanel(tester->headPanel(row, col), change);
    }

    // The reading the head's panel will give at its n-th next measurement (1-based).
    RawValues nextReading(int row, int col, int n) const {
        // Reads a copy, so the tester's own panel is not advanced. For n = 2 the first value is
        // discarded and the second returned, which is what a head that keeps its second reading
        // stores.
        SimulatedPanel copy = tester->panel(tester->headPanel(row, col));
        RawValues values{};
        for (int i = 0; i < n; ++i) values = copy.read();
        return values;
    }

    // log is declared before channel because the channel's constructor binds to it as its pacer.
    CommandLog log;
    SimulatedBus bus;
    std::shared_ptr<SimulatedTester> tester;
    CUSBChannel channel;
    std::size_t index = 0;
    ChannelState state;
    // The delay count lives in the rig, not in the loop, so a new AcquisitionLoop carries on from
    // where the last one stopped.
    std::atomic<std::int64_t> delayCount{0};
    // The loop runs while this is 1. A cycle that restarts the tester sets it to 0, which ends
    // runSingleBoard and runMultiBoard.
    std::atomic<int> running{1};
    std::function<bool()> dialogOpen;
    std::function<void()> rawStored;
    // Incremented by the cycleDone hook, once per completed cycle.
    int cycles = 0;
    std::vector<bool> answers;                    // answeringChanged, in order
    std::chrono::steady_clock::time_point clock;  // moves only when a test moves it
    // The loop is built last, with the hooks that read the fields above.
    AcquisitionLoop loop{channel, state, delayCount, hooks()};
};

// Mask bytes other than 0 close a channel. The default of 1 closes them; AllGreyedOut uses 2 to
// show that any other non-zero value behaves the same.
ChannelBytes allClosed(std::uint8_t value = 1) {
    ChannelBytes mask;
    mask.fill(value);
    return mask;
}

// ---- single-board cycle --------------------------------------------------------------

TEST(SingleBoardCycle, ReadsStoresThenDrivesTheOutputsInOrder) {
    // The single-board rig has one head at row 0, column 0.
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    // The pass lamp starts at 1, so the failing verdict's write of 0 shows up as a diff in the
    // log.
    rig.presetIo({{IoBlock::kPassLamp, 1}});
    rig.state.failHeadCount = 1;
    // Taken from a copy before the cycle, so it is exactly the reading the cycle will store.
    const RawValues expected = rig.nextReading(0, 0, 1);

    rig.loop.singleBoardCycle(rig.running);

    // The expected order: the raw reading, the I/O and service reads, then buzzer, fail lamp and
    // pass lamp, each as its own read-modify-write.
    Lines lines{"ReadRawData"};
    append(lines, ioAndServiceReads());
    append(lines, setIoByte(IoBlock::kBuzzer, 1));
    append(lines, setIoByte(IoBlock::kFailLamp, 1));
    append(lines, setIoByte(IoBlock::kPassLamp, 0));
    EXPECT_EQ(rig.log.lines(), lines);
    // 70 = 10 before the I/O read plus 3 × 20 for the three output writes.
    EXPECT_EQ(rig.log.pausedMs(), 70);
    EXPECT_EQ(rig.state.snapshot(0, 0).rawData, expected);
    // No stall and no silence, so the cycle leaves the loop running.
    EXPECT_EQ(rig.running.load(), 1);
    EXPECT_EQ(rig.cycles, 1);
}

// One row of the output table: the config flags, the failing head count, and the three output
// bytes that must result.
struct OutputCase {
    const char* name;
    std::uint8_t flags;
    int failHeadCount;
    std::uint8_t buzzer;
    std::uint8_t failLamp;
    std::uint8_t passLamp;
};

// gtest prints the case by its name instead of dumping the raw struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputBytesTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputBytesTest, WritesTheRuleIntoTheIoBlock) {
    const OutputCase& c = GetParam();
    Rig rig(TesterImage::singleBoard());
    // The flags are the only input besides the failing head count. The rest of the configuration
    // is the factory image's.
    rig.setFlags(c.flags);
    // Every output starts at a value no rule gives, and the auxiliary output must
    // survive the read-modify-writes.
    rig.presetIo({{IoBlock::kBuzzer, 0xEE},
                  {IoBlock::kFailLamp, 0xEE},
                  {IoBlock::kPassLamp, 0xEE},
                  {IoBlock::kAuxOutput, 0x5A}});
    // The cycle drives the outputs from this count as it stands, without judging the grid itself.
    rig.state.failHeadCount = c.failHeadCount;

    rig.loop.singleBoardCycle(rig.running);

    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kBuzzer], c.buzzer);
    EXPECT_EQ(io.bytes[IoBlock::kFailLamp], c.failLamp);
    EXPECT_EQ(io.bytes[IoBlock::kPassLamp], c.passLamp);
    // The auxiliary byte is outside the rule. Keeping 0x5A shows that each write changed only its
    // own byte.
    EXPECT_EQ(io.bytes[IoBlock::kAuxOutput], 0x5A);
    // The loop's record of what it last wrote must agree with the tester's block.
    const OutputBytes last = rig.loop.lastOutputs();
    EXPECT_EQ(last.buzzer, c.buzzer);
    EXPECT_EQ(last.failLamp, c.failLamp);
    EXPECT_EQ(last.passLamp, c.passLamp);
}

// The table below follows one rule. A disabled output writes 0 whatever the invert flag. An
// enabled, non-inverted output writes the failing head count (buzzer, fail lamp), and the pass
// lamp gets 1 when nothing fails. Inverting swaps the two cases: the buzzer gives 1 on pass and 0
// on fail, and the lamps exchange roles, so 3 failing heads inverted give fail 0, pass 3.
constexpr std::uint8_t BE = BUZZERENABLE;
constexpr std::uint8_t BI = BUZZERINVERT;
constexpr std::uint8_t LE = LEDENABLE;
constexpr std::uint8_t LI = LEDINVERT;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EnableInvert, OutputBytesTest,
    ::testing::Values(
        //         name                            flags              f   buzz fail pass
        OutputCase{"AllOffPass",                   0,                 0,  0,   0,   0},
        OutputCase{"AllOffFail",                   0,                 1,  0,   0,   0},
        OutputCase{"InvertWithoutEnablePass",      BI | LI,           0,  0,   0,   0},
        OutputCase{"InvertWithoutEnableFail",      BI | LI,           1,  0,   0,   0},
        OutputCase{"BuzzerPass",                   BE,                0,  0,   0,   0},
        OutputCase{"BuzzerFail",                   BE,                1,  1,   0,   0},
        OutputCase{"BuzzerInvertedPass",           BE | BI,           0,  1,   0,   0},
        OutputCase{"BuzzerInvertedFail",           BE | BI,           1,  0,   0,   0},
        OutputCase{"LampsPass",                    LE,                0,  0,   0,   1},
        OutputCase{"LampsFail",                    LE,                1,  0,   1,   0},
        OutputCase{"LampsInvertedPass",            LE | LI,           0,  0,   1,   0},
        OutputCase{"LampsInvertedFail",            LE | LI,           1,  0,   0,   1},
        OutputCase{"BothPass",                     BE | LE,           0,  0,   0,   1},
        OutputCase{"BothFail",                     BE | LE,           1,  1,   1,   0},
        OutputCase{"BothInvertedPass",             BE | BI | LE | LI, 0,  1,   1,   0},
        OutputCase{"BothInvertedFail",             BE | BI | LE | LI, 1,  0,   0,   1},
        OutputCase{"BuzzerInvertedLampsPlainFail", BE | BI | LE,      1,  0,   1,   0},
        // The multi-board family counts every failing head; the byte carries it.
        OutputCase{"ThreeHeadsFail",               BE | LE,           3,  3,   3,   0},
        OutputCase{"ThreeHeadsFailInverted",       BE | BI | LE | LI, 3,  0,   0,   3},
        OutputCase{"SixtyFourHeadsFail",           BE | LE,           64, 64,  64,  0}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });
// clang-format on

TEST(SingleBoardCycle, ADeviationTheGridJudgesLightsTheFailLampNextCycle) {
    // This test uses the loaded head configuration rather than a hand-set failing count, so the
    // judgement and the outputs meet as they do in operation.
    Rig rig(TesterImage::singleBoard());
    // Loads the head's stored settings into the grid, including the limits JudgeGrid checks
    // against.
    LoadSingleBoardHead(rig.channel, rig.state);
    rig.setFlags(BUZZERENABLE | LEDENABLE);

    // The cycle drives the outputs from the count left by the previous judgement. A verdict
    // therefore reaches the lamps one cycle after the reading that caused it.
    rig.loop.singleBoardCycle(rig.running);
    JudgeGrid(rig.state);
    EXPECT_EQ(rig.state.failHeadCount.load(), 0);
    // With the count at 0 from the judgement above, this cycle lights the pass lamp.
    rig.loop.singleBoardCycle(rig.running);
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], 1);

    // Fixes channel 7 at 60000. The judgement below counts the head as failing with that reading.
    rig.updatePanel(0, 0, [](SimulatedPanel& p) { p.setOverride(7, 60000); });
    rig.loop.singleBoardCycle(rig.running);
    JudgeGrid(rig.state);
    EXPECT_EQ(rig.state.failHeadCount.load(), 1);
    // Only this cycle turns the failing count of 1 into buzzer and fail lamp.
    rig.loop.singleBoardCycle(rig.running);

    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kBuzzer], 1);
    EXPECT_EQ(io.bytes[IoBlock::kFailLamp], 1);
    EXPECT_EQ(io.bytes[IoBlock::kPassLamp], 0);
}

// ---- delay counter -------------------------------------------------------------------

// Outputs with BUZZERENABLE | LEDENABLE and one failing head: driven they read
// buzzer 1, fail 1, pass 0; held back the lamps read 0 and the buzzer keeps
// whatever it had.
constexpr std::uint8_t kHeld = 0x77;

// One delay-counter cycle. A trigger of 0 adds one to the count before, and any other value resets
// it to 0. The outputs are driven only when the new count exceeds N. For N = 3: before 2 gives 3,
// which is held; before 3 gives 4, which is driven. For N = 255: before 255 gives 256, which is
// driven.
struct DelayCase {
    const char* name;
    std::uint8_t trigger;
    std::int64_t before;
    std::uint8_t n;
    bool driven;
    std::int64_t after;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayCounterTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayCounterTest, OneCycleWithTheCounterOn) {
    const DelayCase& c = GetParam();
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    // kDelayOn is the switch value that turns the counter on. Other values leave it off, as
    // DelayCounterOffTest checks.
    rig.setDelayCounter(ServiceRecord::kDelayOn, c.n);
    // All three outputs start at a value no rule writes, so a held cycle shows which bytes it
    // touched.
    rig.presetIo(
        {{IoBlock::kBuzzer, kHeld}, {IoBlock::kFailLamp, kHeld}, {IoBlock::kPassLamp, kHeld}});
    // The trigger is read from the tester's I/O block during the cycle.
    rig.tester->setTriggerInput(c.trigger);
    rig.state.failHeadCount = 1;
    // The count before this cycle. The table's "after" is what the cycle leaves.
    rig.delayCount = c.before;

    rig.loop.singleBoardCycle(rig.running);

    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(rig.delayCount.load(), c.after);
    if (c.driven) {
        EXPECT_EQ(io.bytes[IoBlock::kBuzzer], 1);
        EXPECT_EQ(io.bytes[IoBlock::kFailLamp], 1);
        EXPECT_EQ(io.bytes[IoBlock::kPassLamp], 0);
    } else {
        EXPECT_EQ(io.bytes[IoBlock::kBuzzer], kHeld);
        EXPECT_EQ(io.bytes[IoBlock::kFailLamp], 0);
        EXPECT_EQ(io.bytes[IoBlock::kPassLamp], 0);
        Lines tail = setIoByte(IoBlock::kFailLamp, 0);
        append(tail, setIoByte(IoBlock::kPassLamp, 0));
        Lines lines{"ReadRawData"};
        append(lines, ioAndServiceReads());
        append(lines, tail);
        EXPECT_EQ(rig.log.lines(), lines);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Switch55, DelayCounterTest,
    ::testing::Values(
        //        name                             trigger before N    driven after
        DelayCase{"NoDelayTriggerActive",          0,      0,     0,   true,  1},
        DelayCase{"NoDelayTriggerIdle",            1,      0,     0,   false, 0},
        DelayCase{"FirstOfThree",                  0,      0,     3,   false, 1},
        DelayCase{"ThirdOfThree",                  0,      2,     3,   false, 3},
        DelayCase{"FourthOfThree",                 0,      3,     3,   true,  4},
        DelayCase{"IdleTriggerResetsAPassedCount", 9,      40,    3,   false, 0},
        // Byte 39 counts as 0..255, never as -1.
        DelayCase{"Byte255NotYetPassed",           0,      254,   255, false, 255},
        DelayCase{"Byte255Passed",                 0,      255,   255, true,  256}),
    [](const ::testing::TestParamInfo<DelayCase>& info) { return info.param.name; });
// clang-format on

TEST(DelayCounter, HoldsTheResultUntilTheTriggerStaysActiveForMoreThanNCycles) {
    // Walks the counter through N = 3: held for three active cycles, driven from the fourth, reset
    // by an idle trigger, and counting again from 1.
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    rig.setDelayCounter(ServiceRecord::kDelayOn, 3);
    // Only the buzzer is preset. The lamps are written every cycle, held or driven.
    rig.presetIo({{IoBlock::kBuzzer, kHeld}});
    rig.state.failHeadCount = 1;

    // The expected state after one cycle: the count, whether the outputs were driven, and the
    // buzzer byte.
    struct Step {
        std::uint8_t trigger;
        bool driven;
        std::int64_t count;
        std::uint8_t buzzer;  // as the cycle leaves it
    };
    // clang-format off
    const std::vector<Step> steps = {
        {0, false, 1, kHeld},
        {0, false, 2, kHeld},
        {0, false, 3, kHeld},
        {0, true,  4, 1},
        {0, true,  5, 1},
        {1, false, 0, 1},  // lamps dark at once, the buzzer keeps its last state
        {0, false, 1, 1},
        {0, false, 2, 1},
        {4, false, 0, 1},  // any non-zero input resets
        {0, false, 1, 1},
        {0, false, 2, 1},
        {0, false, 3, 1},
        {0, true,  4, 1},
    };
    // clang-format on
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i + 1));
        const Step& s = steps[i];
        rig.tester->setTriggerInput(s.trigger);
        // The log is cleared each cycle so the write count below belongs to this cycle alone.
        rig.log.clear();
        rig.loop.singleBoardCycle(rig.running);
        const IoBlock io = rig.tester->ioBlock();
        EXPECT_EQ(rig.delayCount.load(), s.count);
        EXPECT_EQ(io.bytes[IoBlock::kFailLamp], s.driven ? 1 : 0);
        EXPECT_EQ(io.bytes[IoBlock::kPassLamp], 0);
        EXPECT_EQ(io.bytes[IoBlock::kBuzzer], s.buzzer);
        // This counts write commands, not changes. A driven cycle writes buzzer, fail and pass; a
        // held one writes only the two lamps.
        EXPECT_EQ(rig.log.countStartingWith("WriteIoBlock"), s.driven ? 3 : 2);
    }
}

// A service switch byte other than kDelayOn, and the trigger to set.
struct SwitchCase {
    std::uint8_t switchByte;
    std::uint8_t trigger;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << "switch " << int{c.switchByte} << ", trigger " << int{c.trigger};
}

class DelayCounterOffTest : public ::testing::TestWithParam<SwitchCase> {};

// With the counter off, the outputs follow the verdict on every cycle. The count is neither raised
// nor reset, whatever the trigger.
TEST_P(DelayCounterOffTest, DrivesTheOutputsWhateverTheTrigger) {
    const SwitchCase& c = GetParam();
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    // N is 3 with a count of 2, which would hold the outputs if the counter were on.
    rig.setDelayCounter(c.switchByte, 3);
    rig.presetIo(
        {{IoBlock::kBuzzer, kHeld}, {IoBlock::kFailLamp, kHeld}, {IoBlock::kPassLamp, kHeld}});
    rig.tester->setTriggerInput(c.trigger);
    rig.state.failHeadCount = 1;
    rig.delayCount = 2;

    rig.loop.singleBoardCycle(rig.running);

    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kBuzzer], 1);
    EXPECT_EQ(io.bytes[IoBlock::kFailLamp], 1);
    EXPECT_EQ(io.bytes[IoBlock::kPassLamp], 0);
    // The count stays at 2 even with an active trigger, so the counter was not consulted.
    EXPECT_EQ(rig.delayCount.load(), 2);
}

// The cases cover zero, values on either side of kDelayOn, high values and both trigger states.
INSTANTIATE_TEST_SUITE_P(OtherSwitchValues, DelayCounterOffTest,
                         ::testing::Values(SwitchCase{0x30, 0}, SwitchCase{0x30, 1},
                                           SwitchCase{0x00, 0}, SwitchCase{0x54, 0},
                                           SwitchCase{0x56, 1}, SwitchCase{0xD5, 0},
                                           SwitchCase{0xFF, 0}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             // The test name is built from the numbers, for example
                             // "Switch48Trigger0".
                             return "Switch" + std::to_string(info.param.switchByte) + "Trigger" +
                                    std::to_string(info.param.trigger);
                         });

// The count is passed by reference, so it outlives any one AcquisitionLoop. A restarted loop
// therefore resumes the count instead of starting from 0.
TEST(DelayCounter, CountSurvivesFromOneLoopToTheNext) {
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    rig.setDelayCounter(ServiceRecord::kDelayOn, 3);
    rig.state.failHeadCount = 1;
    rig.tester->setTriggerInput(0);

    {
        // These loops get no hooks. The scope ends the first loop before the second is built.
        AcquisitionLoop first(rig.channel, rig.state, rig.delayCount);
        first.singleBoardCycle(rig.running);
        first.singleBoardCycle(rig.running);
    }
    EXPECT_EQ(rig.delayCount.load(), 2);

    AcquisitionLoop second(rig.channel, rig.state, rig.delayCount);
    second.singleBoardCycle(rig.running);
    // The third active cycle raises the count to 3, which does not exceed N = 3, so the fail lamp
    // stays dark.
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kFailLamp], 0);
    second.singleBoardCycle(rig.running);
    // The fourth cycle raises it to 4 and drives the outputs.
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kFailLamp], 1);
    EXPECT_EQ(rig.delayCount.load(), 4);
}

// ---- stall ---------------------------------------------------------------------------

struct StallCase {
    // name labels the case; mask builds the head's channel mask.
    const char* name;
    std::function<ChannelBytes()> mask;
    // Change applied to the head's panel before the cycle, such as a channel fixed at 0 or the
    // whole panel stalled.
    std::function<void(SimulatedPanel&)> panel;
    // Whether the cycle must restart the tester.
    bool restarts;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallTest : public ::testing::TestWithParam<StallCase> {};

// Closes every channel and then opens just the ones listed, by setting their mask bytes to 0.
ChannelBytes openOnly(std::initializer_list<int> channels) {
    ChannelBytes mask = allClosed();
    for (int ch : channels) mask[static_cast<std::size_t>(ch)] = 0;
    return mask;
}

// A restart needs at least one open channel, and every open channel reading 0. The cases check
// each side of that rule.
TEST_P(StallTest, SingleBoardRestartsOnlyWhenEveryOpenChannelReadsZero) {
    const StallCase& c = GetParam();
    Rig rig(TesterImage::singleBoard());
    rig.setMask(0, 0, c.mask());
    rig.updatePanel(0, 0, c.panel);

    rig.loop.singleBoardCycle(rig.running);

    // A restart also ends the loop by clearing running.
    EXPECT_EQ(rig.running.load(), c.restarts ? 0 : 1);
    EXPECT_EQ(rig.log.count("RestartDevice"), c.restarts ? 1 : 0);
    // Under manual restart the tester leaves the bus and stays gone.
    EXPECT_EQ(rig.bus.present(rig.index), !c.restarts);
    // The reading is stored either way, and the cycle runs to its end. After a
    // restart nothing answers its reads, so it sets no output.
    EXPECT_EQ(rig.state.snapshot(0, 0).rawData[5], 0);
    // The count is 1 for the end-of-cycle read, plus 3 for the output writes' own reads when the
    // tester is still there to be driven.
    EXPECT_EQ(rig.log.count("ReadIoBlock"), c.restarts ? 1 : 1 + 3);
    EXPECT_EQ(rig.log.count("ReadRegister 255"), 1);
    EXPECT_EQ(rig.cycles, 1);
    if (c.restarts) {
        const Lines lines = rig.log.lines();
        const auto restart = std::find(lines.begin(), lines.end(), "RestartDevice");
        // Index 1 means directly after ReadRawData at index 0, before the I/O and service reads.
        EXPECT_EQ(restart - lines.begin(), 1) << "the restart follows the reading at once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, StallTest,
    ::testing::Values(StallCase{"OneOpenChannelReadsZero", [] { return openOnly({5}); },
                                [](SimulatedPanel& p) { p.setOverride(5, 0); }, true},
                      StallCase{"EveryChannelOpenAndStalled", [] { return ChannelBytes{}; },
                                [](SimulatedPanel& p) { p.setStalled(true); }, true},
                      StallCase{"ClosedChannelsDoNotCount",
                                [] {
                                    // Both open channels read 0 below, and the closed ones are not
                                    // looked at.
                                    return openOnly({5, 6});
                                },
                                [](SimulatedPanel& p) {
                                    // Every channel that is open reads 0, so this counts as a
                                    // stall.
                                    p.setOverride(5, 0);
                                    p.setOverride(6, 0);
                                },
                                true},
                      StallCase{"OneOfTwoOpenChannelsReads1",
                                [] {
                                    return openOnly({5, 6});
                                },
                                [](SimulatedPanel& p) {
                                    // Channel 5 alone would be a stall, but the other open channel
                                    // reads 1.
                                    p.setOverride(5, 0);
                                    // A single non-zero open channel is enough to rule out a
                                    // stall.
                                    p.setOverride(6, 1);
                                },
                                false},
                      StallCase{"AllClosed", [] { return allClosed(); },
                                [](SimulatedPanel& p) { p.setStalled(true); }, false},
                      StallCase{"AllGreyedOut", [] { return allClosed(2); },
                                [](SimulatedPanel& p) { p.setStalled(true); }, false}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

// runSingleBoard repeats cycles while running is 1. The stall in the first cycle clears it, so
// exactly one cycle runs.
TEST(SingleBoardRun, EndsAfterTheCycleThatRestartedTheTester) {
    Rig rig(TesterImage::singleBoard());
    rig.updatePanel(0, 0, [](SimulatedPanel& p) { p.setStalled(true); });

    rig.loop.runSingleBoard(rig.running);

    EXPECT_EQ(rig.cycles, 1);
    EXPECT_EQ(rig.log.count("ReadRawData"), 1);
    EXPECT_EQ(rig.log.count("RestartDevice"), 1);
    // The restart shows on the bus as a single removal of the tester.
    const std::vector<DeviceEvent> events = rig.bus.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
}

// ---- lost replies ----------------------------------------------------------------------

TEST(LostReply, ARawReadingWithoutReplyLeavesTheHeadAlone) {
    // Checks that a raw read with no reply leaves the head untouched, while the outputs are still
    // driven.
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    // Values the lost reading must not overwrite.
    rig.fillRaw(4242);
    rig.state.failHeadCount = 1;
    // Every reply is dropped from here on. The hook below lets replies through again once the
    // reading has been stored.
    rig.tester->setReplyDropProbability(1.0);
    // rawStored fires after the cycle's reading is stored, so only the raw read loses its reply
    // and the I/O block reads still answer.
    rig.rawStored = [&] { rig.tester->setReplyDropProbability(0.0); };

    rig.loop.singleBoardCycle(rig.running);

    // The lost reply left the stored value as it was.
    EXPECT_EQ(rig.state.snapshot(0, 0).rawData[0], 4242);
    EXPECT_EQ(rig.running.load(), 1);
    EXPECT_EQ(rig.log.count("RestartDevice"), 0);
    // The outputs still follow the verdict the grid holds.
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kFailLamp], 1);
}

// Checks that lost replies to the I/O and service reads leave the delay count and the outputs
// alone.
TEST(LostReply, IoBlockAndServiceReadsWithoutReplyKeepTheCountAndOutputs) {
    Rig rig(TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    rig.setDelayCounter(ServiceRecord::kDelayOn, 3);
    rig.presetIo(
        {{IoBlock::kBuzzer, kHeld}, {IoBlock::kFailLamp, kHeld}, {IoBlock::kPassLamp, kHeld}});
    rig.tester->setTriggerInput(0);
    rig.state.failHeadCount = 1;
    // The count is 2 with N = 3: one more active cycle still holds the outputs.
    rig.delayCount = 2;
    // The reading is the last answer on the wire when the next two get lost.
    // Read as a service record it switches the delay counter on (byte 38) and,
    // as an I/O block, shows the trigger idle (byte 2): taken at face value it
    // would reset the count.
    rig.updatePanel(0, 0, [](SimulatedPanel& p) {
        p.setOverride(1, 0x0100);
        p.setOverride(19, 0x5503);
    });
    // Once the reading is stored, every later reply in this cycle is dropped: the I/O block read,
    // the service read and the output writes' reads.
    rig.rawStored = [&] { rig.tester->setReplyDropProbability(1.0); };

    rig.loop.singleBoardCycle(rig.running);

    // Neither the reset the stale bytes would suggest nor a normal increment happened.
    EXPECT_EQ(rig.delayCount.load(), 2);
    // No output is written when the block it would modify could not be read.
    EXPECT_EQ(rig.log.countStartingWith("WriteIoBlock"), 0);
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kFailLamp], kHeld);
    EXPECT_EQ(rig.cycles, 1);

    // With replies restored and the hook removed, the next cycle runs normally.
    rig.tester->setReplyDropProbability(0.0);
    rig.rawStored = {};
    rig.loop.singleBoardCycle(rig.running);
    EXPECT_EQ(rig.delayCount.load(), 3) << "the count goes on where it was";
}

// ---- silence ---------------------------------------------------------------------------

// Limits every reading passes, on every head.
void passEverything(Rig& rig) {
    // A low limit of 0 and a high limit of 65535 cover the whole 16-bit range, so every answered
    // reading passes on every head.
    for (int r = 0; r < kMaxHeadRows; ++r) {
        for (int c = 0; c < kMaxHeadCols; ++c) {
            // The update runs under the state's own guard, like a GUI edit would.
            rig.state.update(r, c, [](BoardRecord& h) {
                h.THRESHOLD_HIGH.fill(65535);
                h.THRESHOLD_LOW.fill(0);
            });
        }
    }
}

// Runs the same silence scenario on both families.
struct SilenceCase {
    const char* name;
    bool multi;
};

class UnansweredReadingTest : public ::testing::TestWithParam<SilenceCase> {};

// A good panel's readings stop being answered while the I/O block still is: the
// heads must not stay PASS on their last values, nor light the pass lamp.
TEST_P(UnansweredReadingTest, HeadsWithoutReplyAreNeverPassedAndComeBackWithTheAnswers) {
    const bool multi = GetParam().multi;
    // The 2 × 4 multi-board image gives 8 heads; the single-board image gives one.
    Rig rig(multi ? TesterImage::multiBoard(2, 4) : TesterImage::singleBoard());
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    // The grid's shown rows and columns must match the layout, or JudgeGrid would judge heads the
    // cycle never reads.
    rig.state.GUIROW = multi ? 2 : 1;
    rig.state.GUICOL = multi ? 4 : 1;
    const int heads = multi ? 8 : 1;
    passEverything(rig);
    std::vector<HeadVerdict> verdicts;
    // The grid judges between the readings and the outputs, as a paint does.
    rig.rawStored = [&] {
        rig.tester->setReplyDropProbability(0.0);  // the I/O block answers
        verdicts = JudgeGrid(rig.state);
    };
    // Runs one cycle of the family under test.
    const auto cycle = [&] {
        if (multi) {
            rig.loop.multiBoardCycle(rig.running);
        } else {
            rig.loop.singleBoardCycle(rig.running);
        }
    };

    // With every reply answered, every head passes and the pass lamp lights within the same cycle.
    cycle();
    EXPECT_EQ(verdicts, std::vector<HeadVerdict>(heads, HeadVerdict::Pass));
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], 1);

    const ChannelValues before = rig.state.snapshot(0, 0).rawData;
    // From here the readings of the next cycle go unanswered, until the hook restores replies.
    rig.tester->setReplyDropProbability(1.0);  // every reading goes unanswered
    cycle();
    // NoData, not Pass on the old values.
    EXPECT_EQ(verdicts, std::vector<HeadVerdict>(heads, HeadVerdict::NoData));
    // Every head without data counts as failing, so the count equals the number of heads.
    EXPECT_EQ(rig.state.failHeadCount.load(), heads);
    // The unanswered cycle stored nothing, so the raw data is unchanged.
    EXPECT_EQ(rig.state.snapshot(0, 0).rawData, before) << "stale bytes reached the grid";
    EXPECT_TRUE(rig.state.snapshot(0, 0).noData);
    const IoBlock dark = rig.tester->ioBlock();
    EXPECT_EQ(dark.bytes[IoBlock::kPassLamp], 0);
    // The failing count becomes the output byte, so 8 in the multi-board case.
    EXPECT_EQ(dark.bytes[IoBlock::kFailLamp], heads);
    EXPECT_EQ(dark.bytes[IoBlock::kBuzzer], heads);

    cycle();  // answered again
    EXPECT_EQ(verdicts, std::vector<HeadVerdict>(heads, HeadVerdict::Pass));
    EXPECT_FALSE(rig.state.snapshot(0, 0).noData);
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], 1);
    // answeringChanged fires once when the answers stop and once when they return, and not on each
    // cycle.
    EXPECT_EQ(rig.answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.log.count("RestartDevice"), 0);
}

// The test names come from SilenceCase::name.
INSTANTIATE_TEST_SUITE_P(Families, UnansweredReadingTest,
                         ::testing::Values(SilenceCase{"SingleBoard", false},
                                           SilenceCase{"MultiBoard", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One lost reply in a cycle marks only that head NoData. It does not count as silence.
TEST(MultiBoardCycle, OnlyTheHeadWhoseReplyWasLostHasNoData) {
    Rig rig(TesterImage::multiBoard(2, 4));
    rig.state.GUIROW = 2;
    rig.state.GUICOL = 4;
    passEverything(rig);
    // The third head's second reading (the sixth raw read) is lost.
    struct LoseSixthRead final : ReportObserver {
        SimulatedTester* tester = nullptr;
        int reads = 0;
        void onReport(Direction d, const Report& r) override {
            // Only sent reports that start with these two bytes and carry ReadRawData as the
            // fourth byte are counted as readings.
            if (d != Direction::Sent || r[1] != 0xAA || r[2] != 0x55) return;
            // Each head is read twice, so the sixth read is head 2's second reading.
            const bool lost = r[3] == CMD_READ_RAW_DATA && ++reads == 6;
            // Drop probability is set per report, so only the sixth reading's reply is lost and
            // every other reply is answered.
            tester->setReplyDropProbability(lost ? 1.0 : 0.0);
        }
    } lose;
    lose.tester = rig.tester.get();
    rig.channel.setObserver(&lose);

    rig.loop.multiBoardCycle(rig.running);
    const std::vector<HeadVerdict> verdicts = JudgeGrid(rig.state);
    std::vector<HeadVerdict> expected(8, HeadVerdict::Pass);
    // Losing the second reading is enough for NoData, even though the first reading of that head
    // was answered.
    expected[2] = HeadVerdict::NoData;
    EXPECT_EQ(verdicts, expected);
    EXPECT_EQ(rig.state.failHeadCount.load(), 1);
    // Some readings were answered: the tester is not silent.
    EXPECT_TRUE(rig.answers.empty());
}

// Drives single-board cycles one simulated second apart, with no real waiting, to check the
// silence timeout.
TEST(Silence, ThreeSecondsWithoutAnAnsweredReadingRestartTheTester) {
    Rig rig(TesterImage::singleBoard());
    rig.tester->setReplyDropProbability(1.0);
    // One cycle a second: silent at 0, 1 s, then answered at 2 s, then silent.
    const auto cycleAt = [&](int second, bool answered) {
        // Only the clock the now hook returns moves. No real time passes.
        rig.clock = std::chrono::steady_clock::time_point(std::chrono::seconds(second));
        rig.tester->setReplyDropProbability(answered ? 0.0 : 1.0);
        rig.loop.singleBoardCycle(rig.running);
        // The restart count so far in the whole log, so each call shows whether a restart has
        // happened yet.
        return rig.log.count("RestartDevice");
    };
    EXPECT_EQ(cycleAt(0, false), 0);
    EXPECT_EQ(cycleAt(1, false), 0);
    // An answer at 2 s restarts the silence count from that moment.
    EXPECT_EQ(cycleAt(2, true), 0) << "an answer starts the count again";
    EXPECT_EQ(cycleAt(3, false), 0);
    // 4 s is only 2 s after the last answer, so there is no restart yet.
    EXPECT_EQ(cycleAt(4, false), 0);
    EXPECT_EQ(rig.running.load(), 1);
    EXPECT_EQ(cycleAt(5, false), 1) << "3 s after the last answer";
    EXPECT_EQ(rig.running.load(), 0) << "the loop ends after the restart, as after a stall";
    const std::vector<DeviceEvent> events = rig.bus.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    // Silence begins at 0 s, answers return at 2 s, and silence begins again at 3 s. The restart
    // itself fires no further change.
    EXPECT_EQ(rig.answers, (std::vector<bool>{false, true, false}));
}

// ---- multi-board cycle ---------------------------------------------------------------

// Heads of the 2 x 4 factory layout, row by row: board n = 4 * row + col is group
// n of expansion board 0.
Lines headVisit(int n) {
    // With eight groups per expansion board, n / 8 is the board and bit n % 8 the group. Example:
    // n = 3 gives "SelectBoard <board 0 address> 8", two reads, then a deselect with 0.
    const std::string address = std::to_string(busAddress(n / 8));
    return {"SelectBoard " + address + " " + std::to_string(1 << (n % 8)), "ReadRawData",
            "ReadRawData", "SelectBoard " + address + " 0"};
}

// Both supplies switched on, then the 1500 ms power-up pause before any head is read.
Lines supplyOn() {
    Lines lines = setIoByte(IoBlock::kSupplyA, 1);
    append(lines, setIoByte(IoBlock::kSupplyB, 1));
    append(lines, {"pause 1500"});
    return lines;
}

// Both supplies off, then a 100 ms pause before the outputs.
Lines supplyOff() {
    Lines lines = setIoByte(IoBlock::kSupplyA, 0);
    append(lines, setIoByte(IoBlock::kSupplyB, 0));
    append(lines, {"pause 100"});
    return lines;
}

// buzzer 1, fail lamp 1, pass lamp from a preset 1 to 0.
Lines failOutputs() {
    // The end of a failing multi-board cycle: the I/O and service reads, then buzzer 1, fail lamp
    // 1 and pass lamp 0.
    Lines lines = ioAndServiceReads();
    append(lines, setIoByte(IoBlock::kBuzzer, 1));
    append(lines, setIoByte(IoBlock::kFailLamp, 1));
    append(lines, setIoByte(IoBlock::kPassLamp, 0));
    return lines;
}

// A 2 × 4 multi-board rig with both outputs enabled, one failing head and the pass lamp preset to
// 1. Every cycle therefore ends with failOutputs.
struct MultiRig : Rig {
    MultiRig() : Rig(TesterImage::multiBoard(2, 4)) {
        setFlags(BUZZERENABLE | LEDENABLE);
        presetIo({{IoBlock::kPassLamp, 1}});
        state.GUIROW = 2;
        state.GUICOL = 4;
        state.failHeadCount = 1;
    }

    // The cycle reads the layout from the configuration, so these values decide how many table
    // entries are visited.
    void setLayout(int rows, int cols) {
        ConfigRecord config = channel.config();
        config.setExpandBoardRow(static_cast<std::uint8_t>(rows));
        config.setExpandBoardCol(static_cast<std::uint8_t>(cols));
        channel.setConfig(config);
    }
};

// Each visit advances the clock by a second. The silence timeout must act inside the cycle, not
// only when the cycle ends.
TEST(Silence, ALongSilentCycleRestartsTheTesterWithoutWaitingForItsEnd) {
    MultiRig rig;
    rig.tester->setReplyDropProbability(1.0);
    // Each head's visit takes a second.
    rig.dialogOpen = [&] {
        rig.clock += std::chrono::seconds(1);
        return false;
    };
    rig.loop.multiBoardCycle(rig.running);
    const Lines lines = rig.log.lines();
    const auto restart = std::find(lines.begin(), lines.end(), "RestartDevice");
    ASSERT_NE(restart, lines.end());
    // Heads 0..3 (t = 0..3 s) were visited before it, the rest after.
    const auto switched = std::count_if(lines.begin(), restart, [](const std::string& l) {
        return l.rfind("SelectBoard", 0) == 0 && l.back() != '0';
    });
    EXPECT_EQ(switched, 4);
    EXPECT_EQ(rig.log.count("RestartDevice"), 1);
    EXPECT_EQ(rig.running.load(), 0);
    // Answering was lost once, and the loop ended before it could return.
    EXPECT_EQ(rig.answers, std::vector<bool>{false});
}

// With zero rows nothing is read, so the lack of answers is not counted as silence.
TEST(Silence, ALayoutWithoutHeadsIsNeverSilent) {
    MultiRig rig;
    rig.setLayout(0, 4);
    rig.tester->setReplyDropProbability(1.0);
    // Ten seconds of cycles, far beyond the three-second timeout.
    for (int second = 0; second < 10; ++second) {
        rig.clock = std::chrono::steady_clock::time_point(std::chrono::seconds(second));
        rig.loop.multiBoardCycle(rig.running);
    }
    EXPECT_EQ(rig.log.count("RestartDevice"), 0);
    EXPECT_TRUE(rig.answers.empty());
}

// The full cycle order: supplies on, every head in layout order, supplies off, then the outputs.
TEST(MultiBoardCycle, PowersSwitchesReadsEachHeadAndPowersDown) {
    MultiRig rig;
    // The fixture is powered while its heads are read.
    int poweredVisits = 0;
    // Called once per head visit, so it can check that both supplies are on at each one.
    rig.dialogOpen = [&] {
        const IoBlock io = rig.tester->ioBlock();
        // The bool adds 1 for each visit made with both supplies on.
        poweredVisits += io.bytes[IoBlock::kSupplyA] == 1 && io.bytes[IoBlock::kSupplyB] == 1;
        return false;
    };

    rig.loop.multiBoardCycle(rig.running);

    Lines lines = supplyOn();
    for (int n = 0; n < 8; ++n) append(lines, headVisit(n));
    append(lines, supplyOff());
    append(lines, failOutputs());
    EXPECT_EQ(rig.log.lines(), lines);
    // 1500 power-up + 100 power-down + 4 × 20 for the supply writes + 10 before the I/O read + 3 ×
    // 20 for the outputs.
    EXPECT_EQ(rig.log.pausedMs(), 1500 + 100 + 80 + 10 + 60);
    EXPECT_EQ(poweredVisits, 8);
    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kSupplyA], 0);
    EXPECT_EQ(io.bytes[IoBlock::kSupplyB], 0);
    EXPECT_EQ(rig.running.load(), 1);
    EXPECT_EQ(rig.cycles, 1);
}

// Each head is read twice, and only the second reading is kept.
TEST(MultiBoardCycle, EachHeadGetsTheSecondReadingOfItsOwnPanel) {
    MultiRig rig;
    std::vector<RawValues> first;
    std::vector<RawValues> second;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            first.push_back(rig.nextReading(r, c, 1));
            // Both come from copies, so the tester's panels are still at their first reading when
            // the cycle starts.
            second.push_back(rig.nextReading(r, c, 2));
            // Panel noise makes the two readings differ, so equality below proves which one was
            // kept.
            ASSERT_NE(first.back(), second.back()) << "the panel's noise tells the readings apart";
        }
    }

    rig.loop.multiBoardCycle(rig.running);

    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("head " + std::to_string(r) + "," + std::to_string(c));
            // Row-major index into the vectors filled above.
            const auto i = static_cast<std::size_t>(4 * r + c);
            EXPECT_EQ(rig.state.snapshot(r, c).rawData, second[i]);
        }
    }
    // Nothing lands outside the layout.
    EXPECT_EQ(rig.state.snapshot(0, 4).rawData, ChannelValues{});
    EXPECT_EQ(rig.state.snapshot(2, 0).rawData, ChannelValues{});
}

// The entry's row and column decide where a reading lands. Its board and group decide which panel
// is read.
TEST(MultiBoardCycle, TheEntrysRowAndColumnPlaceTheValuesItsBoardAndGroupRead) {
    MultiRig rig;
    // Without noise each panel reads its override exactly.
    rig.tester->setNoiseAmplitude(0);
    // Entry i names head i of the layout but the panel of board 7 - i; each
    // panel reads its board number on channel 0.
    MappingTable table;
    for (int n = 0; n < 8; ++n) {
        const auto other = static_cast<std::uint8_t>(7 - n);
        // Entry fields in order are row, column, expansion board and group. Head n at (n / 4, n %
        // 4) is read from group 7 - n of board 0.
        table.setEntry(static_cast<std::size_t>(n), {static_cast<std::uint8_t>(n / 4),
                                                     static_cast<std::uint8_t>(n % 4), 0, other});
        // The panel normally behind head n reads 1000 + n on channel 0.
        rig.updatePanel(n / 4, n % 4, [n](SimulatedPanel& p) {
            p.setOverride(0, static_cast<std::uint16_t>(1000 + n));
        });
    }
    rig.channel.setMappingTable(table);

    rig.loop.multiBoardCycle(rig.running);

    for (int n = 0; n < 8; ++n) {
        // Head n shows the value of the panel the table routed to it, 1000 + 7 - n. For n = 0 that
        // is 1007.
        EXPECT_EQ(rig.state.snapshot(n / 4, n % 4).rawData[0], 1000 + 7 - n) << "head " << n;
    }
}

// With the expansion dialog open the cycle still runs on the wire but stores nothing. A stalled
// head is not acted on either.
TEST(MultiBoardCycle, WhileTheExpansionDialogIsOpenTheGridKeepsItsValues) {
    MultiRig rig;
    rig.fillRaw(4242);
    // A stall that would restart the tester if the readings were taken into account.
    rig.updatePanel(1, 2, [](SimulatedPanel& p) { p.setStalled(true); });
    rig.dialogOpen = [] { return true; };

    rig.loop.multiBoardCycle(rig.running);

    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rig.state.snapshot(r, c).rawData[9], 4242);
    }
    EXPECT_EQ(rig.log.count("RestartDevice"), 0);
    EXPECT_EQ(rig.running.load(), 1);
    // Switching, reading, power cycling and outputs go on.
    EXPECT_EQ(rig.log.count("ReadRawData"), 16);
    EXPECT_EQ(rig.log.countStartingWith("SelectBoard"), 16);
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kFailLamp], 1);

    rig.dialogOpen = [] { return false; };
    rig.loop.multiBoardCycle(rig.running);
    // Once the dialog closes, the stalled head is judged and restarts the tester.
    EXPECT_EQ(rig.log.count("RestartDevice"), 1);
    // The stalled head's zero reading is stored before the restart.
    EXPECT_EQ(rig.state.snapshot(1, 2).rawData, ChannelValues{});
}

// Rows and columns of a layout that has no heads.
class EmptyLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// Even with no heads, the supplies are switched and the outputs written.
TEST_P(EmptyLayoutTest, VisitsNoHeadButCyclesTheSuppliesAndOutputs) {
    MultiRig rig;
    rig.setLayout(GetParam().first, GetParam().second);
    rig.fillRaw(4242);

    rig.loop.multiBoardCycle(rig.running);

    Lines lines = supplyOn();
    append(lines, supplyOff());
    append(lines, failOutputs());
    EXPECT_EQ(rig.log.lines(), lines);
    // No head was visited, so none of the values set before the cycle changed.
    EXPECT_EQ(rig.state.snapshot(0, 0).rawData[0], 4242);
}

INSTANTIATE_TEST_SUITE_P(RowsCols, EmptyLayoutTest,
                         ::testing::Values(std::pair{0, 4}, std::pair{2, 0}, std::pair{0, 0}));

// Only the 64 entries of the mapping table are visited, even though a 9 × 9 layout has 81
// positions.
TEST(MultiBoardCycle, ALayoutBeyondEightByEightVisitsTheSixtyFourEntriesOnly) {
    MultiRig rig;
    rig.tester->setNoiseAmplitude(0);
    rig.setLayout(9, 9);
    rig.fillRaw(4242);
    // Entry n is board n (expansion board n / 8, group n % 8) shown one row and
    // one column further on, so the last row and column of entries reach 8.
    MappingTable table;
    for (int n = 0; n < 64; ++n) {
        // Each entry is shifted one row and one column, so row 0 and column 0 get no entry and the
        // last entries land on row and column 8.
        table.setEntry(static_cast<std::size_t>(n),
                       {static_cast<std::uint8_t>(n / 8 + 1), static_cast<std::uint8_t>(n % 8 + 1),
                        static_cast<std::uint8_t>(n / 8), static_cast<std::uint8_t>(n % 8)});
        // The panel behind board n / 8, group n % 8 reads 1000 + n on channel 0.
        rig.tester->updatePanel(sim::PanelRef::board(n / 8, n % 8), [n](SimulatedPanel& p) {
            p.setOverride(0, static_cast<std::uint16_t>(1000 + n));
        });
    }
    rig.channel.setMappingTable(table);

    rig.loop.multiBoardCycle(rig.running);

    // 64 entries × 2 readings each.
    EXPECT_EQ(rig.log.count("ReadRawData"), 128);
    EXPECT_EQ(rig.log.countStartingWith("SelectBoard"), 128);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE("head " + std::to_string(r) + "," + std::to_string(c));
            // Row 0 and column 0 keep 4242. Elsewhere n = 8 (r - 1) + (c - 1), so (1, 1) reads
            // 1000 and (8, 8) reads 1063.
            const int expected = r == 0 || c == 0 ? 4242 : 1000 + 8 * (r - 1) + (c - 1);
            EXPECT_EQ(rig.state.snapshot(r, c).rawData[0], expected);
        }
    }
    EXPECT_EQ(rig.running.load(), 1);
}

// A board number past the expansion boards skips the entry entirely. A group past the eight groups
// is still visited, but with no group bit.
TEST(MultiBoardCycle, EntriesNamingNoBoardOrNoGroup) {
    MultiRig rig;
    rig.setLayout(1, 3);
    MappingTable table;
    table.setEntry(0, {0, 0, 8, 0});  // ADDRESS 8: no board, skipped
    table.setEntry(1, {0, 1, 1, 9});  // CHANNEL 9: switched with no group
    table.setEntry(2, {0, 2, 2, 3});
    rig.channel.setMappingTable(table);
    rig.fillRaw(4242);
    // A head with every channel closed cannot count as stalled, so its zero reading does not
    // restart the tester.
    rig.setMask(0, 1, allClosed());  // nothing is measured there
    // A copy of the panel behind entry 2: its first read is discarded and its second is the value
    // the head must store.
    SimulatedPanel board2group3 = rig.tester->panel(sim::PanelRef::board(2, 3));
    board2group3.read();
    const RawValues expected = board2group3.read();

    rig.loop.multiBoardCycle(rig.running);

    Lines lines = supplyOn();
    const std::string board1 = std::to_string(busAddress(1));
    const std::string board2 = std::to_string(busAddress(2));
    // Group 9 has no bit, so the select writes 0 and the head is read with no group selected.
    append(lines, {"SelectBoard " + board1 + " 0", "ReadRawData", "ReadRawData",
                   "SelectBoard " + board1 + " 0"});
    // Group 3 is bit 8 of board 2.
    append(lines, {"SelectBoard " + board2 + " 8", "ReadRawData", "ReadRawData",
                   "SelectBoard " + board2 + " 0"});
    append(lines, supplyOff());
    append(lines, failOutputs());
    EXPECT_EQ(rig.log.lines(), lines);
    EXPECT_EQ(rig.state.snapshot(0, 0).rawData[0], 4242);
    // With no group selected the reading is all zeros, and it is still stored.
    EXPECT_EQ(rig.state.snapshot(0, 1).rawData, ChannelValues{}) << "no group selected reads 0";
    EXPECT_EQ(rig.state.snapshot(0, 2).rawData, expected);
}

// One stalled head restarts the tester once. The rest of the cycle still runs, without a second
// restart.
TEST(MultiBoardCycle, AStalledHeadRestartsTheTesterOnce) {
    MultiRig rig;
    rig.fillRaw(4242);
    rig.updatePanel(0, 1, [](SimulatedPanel& p) { p.setStalled(true); });

    // The restart clears running, so runMultiBoard ends after this first cycle.
    rig.loop.runMultiBoard(rig.running);

    EXPECT_EQ(rig.cycles, 1);
    EXPECT_EQ(rig.running.load(), 0);
    EXPECT_EQ(rig.log.count("RestartDevice"), 1);
    EXPECT_FALSE(rig.bus.present(rig.index));
    // The restart follows the stalled head's reading; the remaining heads are
    // still switched and read, then the supplies and outputs as always.
    Lines lines = supplyOn();
    append(lines, headVisit(0));
    Lines stalledHead = headVisit(1);
    // The restart comes after the stalled head's two readings and before its deselect.
    stalledHead.insert(stalledHead.begin() + 3, "RestartDevice");
    append(lines, stalledHead);
    for (int n = 2; n < 8; ++n) append(lines, headVisit(n));
    const Lines logged = rig.log.lines();
    // Only the prefix up to the last head is compared. The supply and output lines that follow are
    // counted separately below.
    ASSERT_GE(logged.size(), lines.size());
    EXPECT_EQ(Lines(logged.begin(), logged.begin() + static_cast<long>(lines.size())), lines);
    // Two reads from the power-up writes, two from the power-down writes and one end-of-cycle
    // read. The outputs add none.
    EXPECT_EQ(rig.log.count("ReadIoBlock"), 2 + 2 + 1);
    EXPECT_EQ(rig.log.count("ReadRegister 255"), 1);

    // Head 0 was read before the stall, so its value changed.
    EXPECT_NE(rig.state.snapshot(0, 0).rawData[0], 4242);
    // The stalled head stores the zeros it read.
    EXPECT_EQ(rig.state.snapshot(0, 1).rawData, ChannelValues{});
    // Nothing answers after the restart: the later heads keep their values
    // rather than a copy of the stalled head's last reply (which would also
    // restart the tester again for each of them).
    for (int n = 2; n < 8; ++n) {
        EXPECT_EQ(rig.state.snapshot(n / 4, n % 4).rawData[0], 4242) << "head " << n;
    }
}

// An unplugged tester stops answering without any stall. The cycle must neither store stale data
// nor restart anything.
TEST(MultiBoardCycle, HeadsReadAfterTheTesterWasUnpluggedKeepTheirValues) {
    MultiRig rig;
    rig.fillRaw(4242);
    int visits = 0;
    rig.dialogOpen = [&] {
        // Unplugs on the fourth visit, so heads 4 to 7 are visited with no tester on the bus.
        if (++visits == 4) rig.bus.unplug(rig.index);  // after reading head 3
        return false;
    };

    rig.loop.multiBoardCycle(rig.running);

    for (int n = 0; n < 8; ++n) {
        const bool read = n < 4;
        // Only heads 0 to 3 got new values. The others still hold 4242.
        EXPECT_EQ(rig.state.snapshot(n / 4, n % 4).rawData[0] != 4242, read) << "head " << n;
    }
    // An unplugged tester is not a stall, so no restart is sent.
    EXPECT_EQ(rig.log.count("RestartDevice"), 0);
    // All 8 heads are still switched: one select and one deselect each.
    EXPECT_EQ(rig.log.countStartingWith("SelectBoard"), 16);
    EXPECT_EQ(rig.cycles, 1);
}

// ---- on its own thread ---------------------------------------------------------------

// Counts finished cycles for a waiting test thread.
class CycleCounter {
public:
    // The lock is released before notifying, so a woken waiter does not block on it again at once.
    void done() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        wake_.notify_all();
    }
    // The predicate is rechecked on every wake, so a spurious wake cannot return before count_
    // reaches n.
    void waitFor(int n) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return count_ >= n; });
    }
    int count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Takes the lock through count(), so polling it from the test thread is synchronised.
    bool reached(int n) const { return count() >= n; }

private:
    // mutable so count() can lock it while const.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int count_ = 0;
};

// Sleeps for real, but a fiftieth of each pause, so a multi-board cycle takes
// about 35 ms.
class ShortPacer final : public Pacer {
public:
    // Divides each pause by 50, so the 1750 ms of pauses in a multi-board cycle become 35 ms of
    // real sleep.
    void pause(Millis duration) override { sleeper_.pause(duration / 50); }

private:
    SleepPacer sleeper_;
};

// Parameterised on the device family.
class LoopThreadTest : public ::testing::TestWithParam<DeviceFamily> {};

// Runs a real loop thread while the test thread edits the configuration and the grid, to check
// that the two share the channel and the state without losing writes.
TEST_P(LoopThreadTest, RunsBesideGuiEditsAndStopsOnRequest) {
    const bool multi = GetParam() == DeviceFamily::MultiBoard;
    SleepPacer sleeper;
    ShortPacer shortPacer;
    Rig rig(multi ? TesterImage::multiBoard(2, 4) : TesterImage::singleBoard(),
            multi ? static_cast<Pacer*>(&shortPacer) : &sleeper);
    // The log is not fed here, so the two threads do not also contend over it.
    rig.channel.setObserver(nullptr);
    rig.state.GUIROW = multi ? 2 : 1;
    rig.state.GUICOL = multi ? 4 : 1;
    CycleCounter counter;
    // This loop gets its own hooks, which count cycles for the waiting test thread.
    AcquisitionLoop loop(rig.channel, rig.state, rig.delayCount,
                         {.expandDialogOpen = [] { return false; },
                          .cycleDone = [&] { counter.done(); },
                          .rawDataStored = {},
                          .answeringChanged = {},
                          .now = {}});

    // The token is handed to StopScope for the whole run, so request_stop below reaches the loop
    // inside its pauses.
    std::jthread worker([&](std::stop_token stop) {
        StopScope scope(stop);
        if (multi) {
            loop.runMultiBoard(rig.running);
        } else {
            loop.runSingleBoard(rig.running);
        }
    });

    // The GUI thread's share: menu toggles of the output flags, edits of the
    // limits and the view range, and the judgement of every paint.
    const ConfigFlag toggles[] = {BUZZERINVERT, LEDINVERT, LEDENABLE, BUZZERENABLE};
    // The test thread keeps editing until the loop has finished at least three cycles.
    int i = 0;
    while (!counter.reached(3)) {
        // Each toggle is a channel write that interleaves with the loop's own commands.
        rig.channel.ToggleConfigFlag(toggles[i % 4]);
        const int r = i % rig.state.rows();
        // Spreads the edits over different heads across iterations.
        const int c = (i / 2) % rig.state.cols();
        rig.state.update(r, c, [i](BoardRecord& h) {
            // High limits vary between 4000 and 5999, so verdicts change while the loop reads.
            h.THRESHOLD_HIGH.fill(static_cast<std::uint16_t>(4000 + i % 2000));
            h.THRESHOLD_LOW.fill(100);
            h.VIEWDATARANGE_MAX = 9000.0 + i;
        });
        // Alternates GUIOVERD between 0 and 1 on every iteration.
        rig.state.GUIOVERD = i % 2;
        // Judges the grid as each paint would, concurrently with the loop storing readings.
        JudgeGrid(rig.state);
        ++i;
        std::this_thread::yield();
    }

    // running ends the loop between cycles, and the stop request cuts short a pause in progress.
    rig.running = 0;
    worker.request_stop();
    worker.join();

    EXPECT_GE(counter.count(), 3);
    // The toggles interleaved with the cycle's commands but none was lost.
    EXPECT_EQ(rig.tester->registerBytes(kRegConfig)[0], rig.channel.config().flags());
    for (int r = 0; r < rig.state.rows(); ++r) {
        for (int c = 0; c < rig.state.cols(); ++c) {
            // Every head in the layout was read at least once.
            EXPECT_NE(rig.state.snapshot(r, c).rawData[0], 0) << "head " << r << "," << c;
        }
    }
}

// The test names are built from the family.
INSTANTIATE_TEST_SUITE_P(Families, LoopThreadTest,
                         ::testing::Values(DeviceFamily::SingleBoard, DeviceFamily::MultiBoard),
                         [](const ::testing::TestParamInfo<DeviceFamily>& info) {
                             // Maps the family to its test name.
                             return info.param == DeviceFamily::MultiBoard ? "MultiBoard"
                                                                           : "SingleBoard";
                         });

// Sleeps for real (stop-aware) but makes the power-up pause an hour long: the
// test can only finish if a stop ends that pause. Logs every pause.
class LongPowerUpPacer final : public Pacer {
public:
    // Pauses are logged into a separate log, so the rig's log holds only commands.
    explicit LongPowerUpPacer(CommandLog& log) : log_(log) {}
    void pause(Millis duration) override {
        // The pause is logged before any sleep, so the count below sees the power-up pause even
        // though it never completes.
        log_.pause(duration);
        // Only the power-up pause is stretched. The other pauses sleep their normal length.
        if (duration == AcquisitionLoop::kPowerUpPause) {
            // Set once only: a promise's value can be set a single time, and only the loop thread
            // touches entered.
            if (!entered) {
                entered = true;
                entered_.set_value();
            }
            // An hour's sleep that only a stop can end.
            sleeper_.pause(std::chrono::hours(1));
            return;
        }
        sleeper_.pause(duration);
    }
    // Blocks the test thread until the loop is inside the power-up pause. A promise hands out its
    // future once, so this can be used once.
    void waitUntilPoweringUp() { entered_.get_future().wait(); }

private:
    CommandLog& log_;
    SleepPacer sleeper_;
    bool entered = false;  // the loop thread's own
    std::promise<void> entered_;
};

// A stop during the power-up pause must end the cycle before any head is read, and must leave the
// outputs as they were.
TEST(MultiBoardRun, StopDuringThePowerUpPauseEndsTheCycleWithoutJudgingOrOutputs) {
    // This log is fed only by the pacer. The rig's own log keeps seeing the commands.
    CommandLog pauses;  // the rig's own log sees the commands
    LongPowerUpPacer pacer(pauses);
    Rig rig(TesterImage::multiBoard(2, 4), &pacer);
    rig.setFlags(BUZZERENABLE | LEDENABLE);
    rig.fillRaw(4242);
    // A good fixture: the pass lamp is on, nothing fails.
    rig.presetIo({{IoBlock::kPassLamp, 1}});
    // With nothing failing, an output write would leave the pass lamp at 1, so the check below
    // rests on the write log.
    rig.state.failHeadCount = 0;
    CycleCounter counter;
    int judged = 0;
    // rawDataStored counts each time a cycle reaches the point where readings are stored and
    // judged.
    AcquisitionLoop loop(rig.channel, rig.state, rig.delayCount,
                         {.expandDialogOpen = {},
                          .cycleDone = [&] { counter.done(); },
                          .rawDataStored = [&] { ++judged; },
                          .answeringChanged = {},
                          .now = {}});

    std::jthread worker([&](std::stop_token stop) {
        StopScope scope(stop);
        loop.runMultiBoard(rig.running);
    });
    // Waits until the loop is inside the hour-long pause before stopping it.
    pacer.waitUntilPoweringUp();
    rig.running = 0;
    worker.request_stop();
    worker.join();

    // Nothing was read, nothing judged, no cycle reported, no output written:
    // the heads skipped here must not drive the lamps.
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(judged, 0);
    EXPECT_EQ(rig.log.count("ReadRawData"), 0);
    EXPECT_EQ(rig.log.countStartingWith("SelectBoard"), 0);
    EXPECT_EQ(rig.log.count("RestartDevice"), 0);
    // Only the two supply writes before the power-up pause went out. Their pauses appear in the
    // pacer's log, not here.
    EXPECT_EQ(rig.log.lines(),
              (Lines{"ReadIoBlock", "WriteIoBlock [1]=1", "ReadIoBlock", "WriteIoBlock [9]=1"}));
    const IoBlock io = rig.tester->ioBlock();
    EXPECT_EQ(io.bytes[IoBlock::kBuzzer], 0);
    EXPECT_EQ(io.bytes[IoBlock::kFailLamp], 0);
    // The preset pass lamp is still on because no output was written.
    EXPECT_EQ(io.bytes[IoBlock::kPassLamp], 1);
    EXPECT_EQ(rig.state.snapshot(1, 3).rawData[0], 4242);
    // The skipped heads are not marked NoData.
    EXPECT_FALSE(rig.state.snapshot(1, 3).noData);
    // The power-up pause was entered once and never repeated.
    EXPECT_EQ(pauses.count("pause 1500"), 1);
}

// Logs each pause into the rig's log and, at pause number stopAt (0-based),
// requests the loop thread's stop while it sleeps, as a closing window does.
class StopAtPausePacer final : public Pacer {
public:
    // This pacer does not sleep. It only counts pauses and fires the stop at the chosen one.
    StopAtPausePacer(std::stop_source& source, int stopAt) : source_(source), stopAt_(stopAt) {}
    void pause(Millis duration) override {
        // The log is optional, so the pacer can exist before the rig that owns the log.
        if (log) log->pause(duration);
        // count_ advances on every pause. The stop is requested at pause number stopAt (0-based)
        // and marked with "stop" in the log.
        if (count_++ == stopAt_) {
            source_.request_stop();
            if (log) log->add("stop");
        }
    }
    // Set after the rig is built, because the rig's log does not exist when the pacer is
    // constructed.
    CommandLog* log = nullptr;

private:
    std::stop_source& source_;
    int stopAt_;
    int count_ = 0;
};

// Parameterised on the device family.
class StopAtEveryPauseTest : public ::testing::TestWithParam<DeviceFamily> {};

// A stop ends the pause it falls into early. Whatever pause that is, no report
// may follow it: the tester needs its pauses, and the cycle judged nothing
// that could drive an output.
TEST_P(StopAtEveryPauseTest, NothingIsSentAfterAPauseCutShort) {
    // Picks the cycle of the family under test.
    const bool multi = GetParam() == DeviceFamily::MultiBoard;
    // 17 pauses in a multi-board cycle (four supply writes, power-up, four
    // supply writes, power-down, the I/O read, three outputs), 7 in a
    // single-board one.
    const int pauses = multi ? 17 : 7;
    // A fresh source, pacer and rig for each stop position, so no stop carries over between runs.
    for (int stopAt = 0; stopAt < pauses; ++stopAt) {
        std::stop_source source;
        StopAtPausePacer pacer(source, stopAt);
        Rig rig(multi ? TesterImage::multiBoard(2, 4) : TesterImage::singleBoard(), &pacer);
        pacer.log = &rig.log;
        rig.setFlags(BUZZERENABLE | LEDENABLE);
        rig.state.GUIROW = multi ? 2 : 1;
        rig.state.GUICOL = multi ? 4 : 1;
        {
            // The scope makes this token the one the cycle sees while it runs on the test thread.
            StopScope scope(source.get_token());
            if (multi) {
                rig.loop.multiBoardCycle(rig.running);
            } else {
                rig.loop.singleBoardCycle(rig.running);
            }
        }
        const Lines lines = rig.log.lines();
        const auto stop = std::find(lines.begin(), lines.end(), "stop");
        ASSERT_NE(stop, lines.end()) << "pause " << stopAt;
        // After "stop" only pauses may appear, with no command or report.
        for (auto line = stop + 1; line != lines.end(); ++line) {
            EXPECT_EQ(line->rfind("pause ", 0), 0u)
                << "after a stop at pause " << stopAt << ": " << *line;
        }
        // A cycle cut short reports no completed cycle.
        EXPECT_EQ(rig.cycles, 0) << "pause " << stopAt;
    }
}

// The greeting's power-up sequence keeps the same rule.
TEST(PowerUpSequence, NothingIsSentAfterAPauseCutShort) {
    // Two supply writes, the buzzer on, its 200 ms, the poll, three writes,
    // the last 200 ms.
    constexpr int kPauses = 12;
    // Stops at each of the sequence's pauses in turn, each time with a fresh rig.
    for (int stopAt = 0; stopAt < kPauses; ++stopAt) {
        std::stop_source source;
        StopAtPausePacer pacer(source, stopAt);
        Rig rig(TesterImage::singleBoard(), &pacer);
        pacer.log = &rig.log;
        {
            StopScope scope(source.get_token());
            // Runs the power-up sequence on the test thread under the stop scope.
            rig.channel.PowerUpSequence();
        }
        const Lines lines = rig.log.lines();
        const auto stop = std::find(lines.begin(), lines.end(), "stop");
        ASSERT_NE(stop, lines.end()) << "pause " << stopAt;
        for (auto line = stop + 1; line != lines.end(); ++line) {
            EXPECT_EQ(line->rfind("pause ", 0), 0u)
                << "after a stop at pause " << stopAt << ": " << *line;
        }
    }
}

// The test names are built from the family.
INSTANTIATE_TEST_SUITE_P(Families, StopAtEveryPauseTest,
                         ::testing::Values(DeviceFamily::SingleBoard, DeviceFamily::MultiBoard),
                         [](const ::testing::TestParamInfo<DeviceFamily>& info) {
                             // Maps the family to its test name.
                             return info.param == DeviceFamily::MultiBoard ? "MultiBoard"
                                                                           : "SingleBoard";
                         });

}  // namespace
}  // namespace veltra
