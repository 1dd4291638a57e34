// One head's settings on the wire: the load reads exactly the family's
// transfers with their pauses, the commit writes exactly the family's
// transfers in order, and an unanswered read is neither shown as the head's
// nor written back.

#include "dialogs/head_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/wire_log.h"

namespace veltra::setting {
namespace {

using Lines = std::vector<std::string>;

// Builds the log line expected for one sent report: the given bytes fill the report from index 1
// on and index 0 stays zero, which is why every expected header reads "> 00 aa 55 ...".
std::string sent(std::initializer_list<std::uint8_t> bytesFrom1) {
    return "> " + testing::hexReport(testing::report(bytesFrom1));
}
// Same for a data report: the block is copied in from report index 1, so its byte 0 lands at index
// 1 and index 0 stays zero.
std::string sentData(std::span<const std::uint8_t> data) {
    Report r{};
    std::copy(data.begin(), data.end(), r.begin() + 1);
    return "> " + testing::hexReport(r);
}
// Splits a memory address into the big-endian pair the memory commands send, e.g. 0x6FC0 gives
// 0x6F and then 0xC0.
std::uint8_t hi(std::uint16_t a) { return static_cast<std::uint8_t>(a >> 8); }
std::uint8_t lo(std::uint16_t a) { return static_cast<std::uint8_t>(a & 0xFF); }

// A register read is two reports: the header ending 0x21, then the register number followed by
// 0x40. Unlike memory transfers, no pause is logged around it.
Lines readRegister(std::uint8_t reg) { return {sent({0xAA, 0x55, 0x21}), sent({reg, 0x40})}; }
// A register write is the header ending 0x20, then the register number, then the full
// register-sized data report.
Lines writeRegister(std::uint8_t reg, const RegisterBytes& data) {
    return {sent({0xAA, 0x55, 0x20}), sent({reg}), sentData(data)};
}
// A memory read is preceded by a pause of 20 and sends header 0x23, then address high, address low
// and length.
Lines readMemory(std::uint16_t address, std::uint8_t length) {
    return {"pause 20", sent({0xAA, 0x55, 0x23}), sent({hi(address), lo(address), length})};
}
// Copies at most length bytes into a zeroed block, so bytes past length go out as zero; e.g. the
// 23-byte board block write sends its first 23 bytes and zeros after. The write sits between
// pauses of 20 and 10.
Lines writeMemory(std::uint16_t address, std::span<const std::uint8_t> data, std::uint8_t length) {
    RegisterBytes block{};
    std::copy_n(data.begin(), std::min<std::size_t>(length, data.size()), block.begin());
    return {"pause 20", sent({0xAA, 0x55, 0x22}), sent({hi(address), lo(address), length}),
            sentData(block), "pause 10"};
}

void append(Lines& to, const Lines& lines) { to.insert(to.end(), lines.begin(), lines.end()); }

// Gives each channel its own value so that a swapped or shifted register shows up: ramp(1000)
// gives 1000, 1001, 1002 and so on.
ChannelValues ramp(std::uint16_t base) {
    ChannelValues v{};
    for (std::size_t ch = 0; ch < v.size(); ++ch) v[ch] = static_cast<std::uint16_t>(base + ch);
    return v;
}
// Encodes the values as the little-endian 16-bit bytes a register reply carries.
RegisterBytes le(const ChannelValues& values) {
    RegisterBytes bytes{};
    encodeLe16Array(values, bytes);
    return bytes;
}
// Channel i maps to 31 - i, so channelAt(0) reads 31.
ChannelBytes reversed() {
    ChannelBytes order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(31 - i);
    return order;
}
// Builds the 33-byte page that matches the length-33 transfers: 32 order bytes, then a marker at
// index 32. The tests show that marker 0x55 loads as in force and 0xAA as not.
RegisterBytes orderPage(const ChannelBytes& order, std::uint8_t marker) {
    RegisterBytes page{};
    std::copy(order.begin(), order.end(), page.begin());
    page[32] = marker;
    return page;
}

class HeadSettingsTest : public ::testing::Test {
protected:
    // Adds one tester device and reconnects, then clears the log so that expected lines start with
    // the test's own traffic.
    HeadSettingsTest() : transport(log), pacer(log), channel(transport, pacer) {
        transport.addDevice(testing::testerDevice("/dev/hidraw3"));
        EXPECT_FALSE(channel.Reconnect());
        log.clear();
    }

    // Declaration order matters: log is built before transport and pacer, which take it, and both
    // are built before channel, which takes them.
    testing::WireLog log;
    testing::RecordingTransport transport;
    testing::RecordingPacer pacer;
    CUSBChannel channel;
    // Per-head state that commits and reloads update.
    ChannelState state;
};

TEST_F(HeadSettingsTest, SingleBoardLoadReadsRegistersThenTheOrderPage) {
    ConfigRecord config;
    // The single-board load below reads no register 249, so the head fields come from this cached
    // config.
    config.setFlags(CONFIG_PEARSONEN);
    config.setViewDataRangeMax(9000);
    config.setViewDataRangeMin(100);
    config.setType(1);
    config.setPercentage(12);
    config.setAllowedThresHigh(300);
    config.setAllowedThresLow(200);
    config.setPearsonThres(0.9);
    channel.setConfig(config);

    RegisterBytes mask{};
    mask.fill(0xEE);  // past the 32 mask bytes: kept for the write back
    // Every third channel is masked, giving MASK[0] = 1 and MASK[1] = 0 below.
    for (std::size_t ch = 0; ch < 32; ++ch) mask[ch] = ch % 3 == 0;
    // Replies are consumed in read order: 250 reference, 251 high, 252 low, 253 mask, then the
    // order page.
    transport.queueReply(le(ramp(1000)));
    transport.queueReply(le(ramp(2000)));
    transport.queueReply(le(ramp(500)));
    transport.queueReply(mask);
    transport.queueReply(orderPage(reversed(), 0x55));

    const HeadSettings s = loadHeadSettings(channel, DeviceFamily::SingleBoard, 0, 0);

    Lines expected;
    append(expected, readRegister(250));
    append(expected, readRegister(251));
    append(expected, readRegister(252));
    append(expected, readRegister(253));
    append(expected, readMemory(0x6FC0, 33));
    EXPECT_EQ(log.lines(), expected);

    EXPECT_EQ(s.REFERENCE, ramp(1000));
    EXPECT_EQ(s.THRESHOLD_HIGH, ramp(2000));
    EXPECT_EQ(s.THRESHOLD_LOW, ramp(500));
    EXPECT_EQ(s.MASK[0], 1);
    EXPECT_EQ(s.MASK[1], 0);
    EXPECT_EQ(s.maskRegister, mask);
    // Field order is max, min, type, percentage, allowed high, allowed low, Pearson enabled from
    // CONFIG_PEARSONEN, then Pearson threshold.
    EXPECT_EQ(s.fields, (HeadFields{9000, 100, 1, 12, 300, 200, true, 0.9}));
    EXPECT_TRUE(s.orderPage.inForce());
    EXPECT_EQ(s.orderPage.channelAt(0), 31);
    EXPECT_TRUE(s.answered.reference && s.answered.high && s.answered.low && s.answered.mask &&
                s.answered.fields && s.answered.order);
}

TEST_F(HeadSettingsTest, MultiBoardLoadReadsItsBoardsPages) {
    ConfigRecord config;
    config.setExpandBoardCol(3);
    channel.setConfig(config);
    BoardBlock block;
    // These flags are what make pearsonEnabled read true below.
    block.setFlags(0x01);
    block.setType(0);
    block.setAllowedThresLow(40);
    block.setPearsonThres(std::nan(""));
    // Board fields come from the 64-byte read of the board block page; the block's bytes fill the
    // front of that reply.
    RegisterBytes blockReply{};
    std::copy(block.bytes.begin(), block.bytes.end(), blockReply.begin());

    transport.queueReply(le(ramp(1000)));
    transport.queueReply(le(ramp(2000)));
    transport.queueReply(le(ramp(500)));
    // The mask page reply is left all zero.
    transport.queueReply(RegisterBytes{});
    transport.queueReply(blockReply);
    transport.queueReply(orderPage(reversed(), 0xAA));

    // Row 1, column 2 with EXPANDBOARDCOL 3: board 5.
    const HeadSettings s = loadHeadSettings(channel, DeviceFamily::MultiBoard, 1, 2);
    EXPECT_EQ(s.board, 5);

    Lines expected;
    // Board 5's pages start at 256 × 5 + 256 = 1536: reference, high and low lie 64 bytes apart,
    // the 32-byte mask is at 1728 and the block at 1760. Its order page is at 28928.
    append(expected, readMemory(1536, 64));
    append(expected, readMemory(1600, 64));
    append(expected, readMemory(1664, 64));
    append(expected, readMemory(1728, 32));
    append(expected, readMemory(1760, 64));
    append(expected, readMemory(28928, 33));
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(s.fields.allowedThresLow, 40);
    EXPECT_TRUE(s.fields.pearsonEnabled);
    EXPECT_EQ(s.fields.pearsonThres, 0.0);  // not a number reads as 0
    EXPECT_FALSE(s.orderPage.inForce());
}

TEST_F(HeadSettingsTest, UnansweredReadsAreMarked) {
    transport.queueReply(le(ramp(1000)));  // 250 answered, the rest lost
    const HeadSettings s = loadHeadSettings(channel, DeviceFamily::SingleBoard, 0, 0);
    // Only the first read got a reply; every later read is marked unanswered rather than taking
    // zeros as the head's values.
    EXPECT_TRUE(s.answered.reference);
    EXPECT_FALSE(s.answered.high);
    EXPECT_FALSE(s.answered.mask);
    EXPECT_FALSE(s.answered.order);
}

TEST_F(HeadSettingsTest, UnknownTypeReadsNothing) {
    // An unknown family sends nothing at all.
    loadHeadSettings(channel, DeviceFamily::Unknown, 0, 0);
    EXPECT_TRUE(log.lines().empty());
}

// Shared commit input: only channel 4 masked, distinct limit ramps, and a custom reversed order.
HeadCommit sampleCommit() {
    HeadCommit c;
    for (std::size_t ch = 0; ch < 32; ++ch) c.MASK[ch] = ch == 4 ? 1 : 0;
    c.THRESHOLD_HIGH = ramp(2200);
    c.THRESHOLD_LOW = ramp(800);
    c.REFERENCE = ramp(1001);
    c.fields = {7000, 10, 1, 37856, 50, 60, true, 0.05};
    c.customOrder = true;
    c.order = reversed();
    return c;
}

TEST_F(HeadSettingsTest, SingleBoardCommitWritesInOrder) {
    RegisterBytes config249{};
    config249.fill(0x77);             // bytes the dialog does not own
    transport.queueReply(config249);  // LoadConfig
    transport.queueReply(config249);  // StoreConfig's read
    HeadCommit commit = sampleCommit();
    RegisterBytes mask253{};
    mask253.fill(0xEE);
    commit.maskRegister = mask253;

    const CommitResult result =
        commitHeadSettings(channel, state, DeviceFamily::SingleBoard, 0, 0, commit);
    EXPECT_TRUE(result.fieldsWritten);
    EXPECT_TRUE(result.orderWritten);

    // The mask write lays the 32 MASK bytes over the register read at load time, so the 0xEE bytes
    // past them go back unchanged.
    RegisterBytes maskOut = mask253;
    std::copy(commit.MASK.begin(), commit.MASK.end(), maskOut.begin());
    // The config written starts from the 0x77 bytes read back and changes only the dialog's
    // fields; bytes past ConfigRecord::kSize keep 0x77 in configOut.
    ConfigRecord expectedConfig;
    std::copy_n(config249.begin(), ConfigRecord::kSize, expectedConfig.bytes.begin());
    expectedConfig.setViewDataRangeMax(7000);
    expectedConfig.setViewDataRangeMin(10);
    expectedConfig.setType(1);
    expectedConfig.setPercentage(37856);
    expectedConfig.setAllowedThresHigh(50);
    expectedConfig.setAllowedThresLow(60);
    expectedConfig.setPearsonThres(0.05);
    expectedConfig.setFlag(CONFIG_PEARSONEN, true);
    RegisterBytes configOut = config249;
    std::copy(expectedConfig.bytes.begin(), expectedConfig.bytes.end(), configOut.begin());

    Lines expected;
    // Commit order is mask, high, low, reference, the two 249 reads, the config write, and last
    // the order page with marker 0x55 because customOrder is set.
    append(expected, writeRegister(253, maskOut));
    append(expected, writeRegister(251, le(ramp(2200))));
    append(expected, writeRegister(252, le(ramp(800))));
    append(expected, writeRegister(250, le(ramp(1001))));
    append(expected, readRegister(249));
    append(expected, readRegister(249));
    append(expected, writeRegister(249, configOut));
    append(expected, writeMemory(0x6FC0, orderPage(reversed(), 0x55), 33));
    EXPECT_EQ(log.lines(), expected);
    // The committed order is copied into the channel state.
    EXPECT_EQ(state.snapshot(0, 0).order, reversed());
}

TEST_F(HeadSettingsTest, MultiBoardCommitWritesInOrder) {
    ConfigRecord config;
    config.setExpandBoardCol(3);
    channel.setConfig(config);
    RegisterBytes blockReply{};
    // The block read before the write carries 0x33, which survives in every byte the dialog does
    // not set.
    blockReply.fill(0x33);
    transport.queueReply(blockReply);
    HeadCommit commit = sampleCommit();
    commit.customOrder = false;
    // This is the head's current order, which the unchecked commit writes back under marker 0xAA.
    state.update(1, 2, [](BoardRecord& h) { h.order = reversed(); });

    const CommitResult result =
        commitHeadSettings(channel, state, DeviceFamily::MultiBoard, 1, 2, commit);
    // Stops here if the block is absent, because the next check dereferences it.
    ASSERT_TRUE(result.block);

    BoardBlock block;
    block.bytes.fill(0x33);
    block.setViewDataRangeMax(7000);
    block.setViewDataRangeMin(10);
    block.setType(1);
    block.setPercentage(37856);
    block.setAllowedThresHigh(50);
    block.setAllowedThresLow(60);
    block.setPearsonThres(0.05);
    block.setPearsonEnabled(true);
    EXPECT_EQ(result.block->bytes, block.bytes);

    // The mask page is 32 bytes long, so MASK is copied into a 32-byte array to match the write's
    // length.
    std::array<std::uint8_t, 32> mask{};
    std::copy(commit.MASK.begin(), commit.MASK.end(), mask.begin());
    Lines expected;
    // Same order as the single-board commit, on board 5's pages; the block is read at 1760 and
    // only its first 23 bytes are written back.
    append(expected, writeMemory(1728, mask, 32));
    append(expected, writeMemory(1600, le(ramp(2200)), 64));
    append(expected, writeMemory(1664, le(ramp(800)), 64));
    append(expected, writeMemory(1536, le(ramp(1001)), 64));
    append(expected, readMemory(1760, 64));
    append(expected, writeMemory(1760, block.bytes, 23));
    // Unchecked: the head's order as it stood, marker 0xAA; the head shows
    // the identity order at once.
    append(expected, writeMemory(28928, orderPage(reversed(), 0xAA), 33));
    EXPECT_EQ(log.lines(), expected);
    // After the unchecked commit the state shows the identity order.
    EXPECT_EQ(state.snapshot(1, 2).order, identityOrder());
}

TEST_F(HeadSettingsTest, BadOrderWritesEverythingButTheOrder) {
    // Two empty replies answer the register 249 reads, so the config is written.
    transport.queueReply(RegisterBytes{});
    transport.queueReply(RegisterBytes{});
    HeadCommit commit = sampleCommit();
    commit.maskRegister = RegisterBytes{};
    // 32 lies outside channels 0 to 31 and position 31 is reported invalid, so the order must not
    // be written.
    commit.order[31] = 32;
    commit.invalidPositions = {31};
    state.update(0, 0, [](BoardRecord& h) { h.order = reversed(); });

    const CommitResult result =
        commitHeadSettings(channel, state, DeviceFamily::SingleBoard, 0, 0, commit);
    EXPECT_TRUE(result.fieldsWritten);
    EXPECT_FALSE(result.orderWritten);
    for (const std::string& line : log.lines()) {
        // Header 0x22 is a memory write, and in a single-board commit only the order page uses it,
        // so any match means the order was written.
        EXPECT_EQ(line.find("> 00 aa 55 22"), std::string::npos) << "order page written";
    }
    // The state keeps its previous order.
    EXPECT_EQ(state.snapshot(0, 0).order, reversed());
}

TEST_F(HeadSettingsTest, UnansweredReadsWriteNothingOfTheirRecord) {
    // Single board: no register 253 from the load, and no answer to its read
    // now: the mask is not written; no answer to register 249: the config
    // is not written.
    HeadCommit commit = sampleCommit();
    // No replies are queued, so every read goes unanswered.
    commitHeadSettings(channel, state, DeviceFamily::SingleBoard, 0, 0, commit);
    for (const std::string& line : log.lines()) {
        // sent({253}) and sent({249}) are the register-number reports of a write, so their absence
        // shows that neither register was written.
        EXPECT_NE(line, sent({253})) << "mask written without its read";
        EXPECT_NE(line, sent({249})) << "config written without its read";
    }
    log.clear();

    // Multi-board: the block cache holds another board's block.
    BoardBlock other;
    other.bytes.fill(0x99);
    // The cached block belongs to another board, so board 1's fields have no block they may be
    // merged into.
    channel.setBoardBlock(other);
    const CommitResult result =
        commitHeadSettings(channel, state, DeviceFamily::MultiBoard, 0, 1, commit);
    EXPECT_FALSE(result.fieldsWritten);
    EXPECT_FALSE(result.block);
    // Board 1 (EXPANDBOARDCOL 0): its block lies at 256 + 480 = 0x02E0.
    for (const std::string& line : log.lines()) {
        EXPECT_NE(line, sent({0x02, 0xE0, 23})) << "another board's block written";
    }
    // The order page is still written.
    EXPECT_TRUE(result.orderWritten);
}

TEST_F(HeadSettingsTest, ReloadAfterOkSingleBoard) {
    ConfigRecord config;
    config.setViewDataRangeMax(7000);
    config.setGuiOverd(1);
    config.setFlag(CONFIG_PEARSONEN, true);
    config.setPearsonThres(0.5);
    channel.setConfig(config);
    // Each pass resets the head record and queues fresh replies for registers 250 to 253.
    for (bool withPearson : {false, true}) {
        state.update(0, 0, [](BoardRecord& h) { h = BoardRecord{}; });
        transport.queueReply(le(ramp(1001)));
        transport.queueReply(le(ramp(2000)));
        transport.queueReply(le(ramp(10)));
        // The mask reply holds 1 and 2 in its first two slots, which is checked below as MASK[1] =
        // 2.
        transport.queueReply(RegisterBytes{1, 2});
        reloadHeadAfterSetting(channel, state, DeviceFamily::SingleBoard, 0, 0, withPearson, {});
        const BoardRecord h = state.snapshot(0, 0);
        EXPECT_EQ(h.REFERENCE, ramp(1001));
        EXPECT_EQ(h.THRESHOLD_LOW, ramp(10));
        EXPECT_EQ(h.MASK[1], 2);
        // This value comes from the cached config, not from the wire.
        EXPECT_EQ(h.VIEWDATARANGE_MAX, 7000.0);
        // PEARSONEN follows the withPearson argument, not the config flag, which stays set in both
        // passes.
        EXPECT_EQ(h.PEARSONEN, withPearson ? 1 : 0);
        EXPECT_EQ(state.GUIOVERD.load(), 1);
    }
}

}  // namespace
}  // namespace veltra::setting
