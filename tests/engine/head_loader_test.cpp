/*
 * Tests for the loaders that fill a head record from the device, checked against the exact traffic
 * written to a shared wire log. A single-board load reads register 249 (config), registers 250 to
 * 252 (values), 33 bytes of memory at 0x6FC0 (order plus marker) and register 253 (mask), and
 * fills head (0, 0). Multi-board loads and reloads read memory at addresses derived from the board
 * number, row times expansion columns plus column. Replies are queued in the order the reads
 * happen. The fixture gives every head a known order, so each test can tell whether a load
 * replaced it.
 */
#include "engine/head_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/wire_log.h"

namespace veltra {
namespace {

// Expected log line for one outgoing report: "> " followed by the hex form of the report built
// from these bytes.
std::string sent(std::initializer_list<std::uint8_t> bytesFrom1) {
    return "> " + testing::hexReport(testing::report(bytesFrom1));
}

// A register read is logged as two reports: the 0xAA 0x55 0x21 header, then the register number
// followed by 0x40.
std::vector<std::string> readRegisterLines(std::uint8_t reg) {
    return {sent({0xAA, 0x55, 0x21}), sent({reg, 0x40})};
}

// A memory read is logged as a 20 pause from the pacer, the 0xAA 0x55 0x23 header, then the
// address high byte first and the length. For example 0x6FC0 with 33 gives 0x6F, 0xC0, 33.
std::vector<std::string> readMemoryLines(std::uint16_t address, std::uint8_t length) {
    return {"pause 20", sent({0xAA, 0x55, 0x23}),
            sent({static_cast<std::uint8_t>(address >> 8),
                  static_cast<std::uint8_t>(address & 0xFF), length})};
}

// 32 little-endian values base, base + 1, ...
Payload valuesReply(std::uint16_t base) {
    // Value-initialised, so any bytes past the encoded values stay zero.
    Payload p{};
    ChannelValues values{};
    for (std::size_t ch = 0; ch < values.size(); ++ch) {
        // The cast wraps modulo 65536 if base plus 31 overflows.
        values[ch] = static_cast<std::uint16_t>(base + ch);
    }
    encodeLe16Array(values, p);
    return p;
}

// Decodes the same reply the transport returns, so expectations hold whatever byte layout the
// encoder uses.
ChannelValues values(std::uint16_t base) { return decodeLe16Array(valuesReply(base)); }

Payload maskReply() {
    Payload p{};
    p.fill(0xEE);  // bytes past the 32 mask bytes are not the mask
    // Channels 0, 3, ..., 30 get 1, which is 11 ones. The rest get 0.
    for (std::size_t ch = 0; ch < 32; ++ch) p[ch] = ch % 3 == 0 ? 1 : 0;
    return p;
}

ChannelBytes expectedMask() {
    ChannelBytes m{};
    for (std::size_t ch = 0; ch < 32; ++ch) m[ch] = ch % 3 == 0 ? 1 : 0;
    return m;
}

ChannelBytes reversedOrder() {
    ChannelBytes order{};
    // Order 31, 30, ..., 0, which differs from both the identity and previousOrder().
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(31 - i);
    return order;
}

Payload orderReply(std::uint8_t marker) {
    Payload p{};
    const ChannelBytes order = reversedOrder();
    // Order bytes fill bytes 0 to 31 and the marker sits at byte 32, matching the 33-byte read at
    // 0x6FC0.
    std::copy(order.begin(), order.end(), p.begin());
    p[32] = marker;
    return p;
}

// Identity with channels 3 and 4 swapped. The fixture gives this order to every head, so a head
// that still holds it was not overwritten.
ChannelBytes previousOrder() {
    ChannelBytes order = identityOrder();
    std::swap(order[3], order[4]);
    return order;
}

template <typename Lines>
void append(std::vector<std::string>& to, const Lines& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

class HeadLoaderTest : public ::testing::Test {
protected:
    // log is declared first, so it exists before transport and pacer are built with it.
    HeadLoaderTest() : transport(log), pacer(log), channel(transport, pacer) {
        transport.addDevice(testing::testerDevice("/dev/hidraw3"));
        // The tester device is registered before Reconnect so the channel has a device to open.
        // The test only requires that Reconnect returns false.
        EXPECT_FALSE(channel.Reconnect());
        // Drops the connect traffic so each test's expected lines start at its own reads.
        log.clear();
        // Zeroed so the single-board test can see the load set the grid to 1 by 1.
        state.GUIROW = 0;
        state.GUICOL = 0;
        // Covers all 8 x 8 head records, including heads a test expects to stay untouched.
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                state.update(r, c, [](BoardRecord& h) { h.order = previousOrder(); });
            }
        }
    }

    testing::WireLog log;
    testing::RecordingTransport transport;
    testing::RecordingPacer pacer;
    CUSBChannel channel;
    ChannelState state;
};

// ---- single board --------------------------------------------------------------------

class SingleBoardLoadTest : public HeadLoaderTest,
                            public ::testing::WithParamInterface<std::uint8_t> {};

// Runs once with marker 0x55 and once with 0xAA. Only 0x55 makes the loader take the order it
// read.
TEST_P(SingleBoardLoadTest, ReadsInOrderAndFillsHeadZero) {
    const std::uint8_t marker = GetParam();
    ConfigRecord config;
    config.setFlags(0x20 | BUZZERENABLE);
    config.setViewDataRangeMax(65535);
    config.setViewDataRangeMin(1200);
    config.setGuiOverd(1);
    config.setPearsonThres(0.95);
    // The reply to register 249 carries the config bytes at its start, and zeros after them.
    Payload configReply{};
    std::copy(config.bytes.begin(), config.bytes.end(), configReply.begin());

    transport.queueReply(configReply);
    transport.queueReply(valuesReply(1000));  // 250 REFERENCE
    transport.queueReply(valuesReply(2000));  // 251 THRESHOLD_HIGH
    transport.queueReply(valuesReply(500));   // 252 THRESHOLD_LOW
    // The order memory read comes before register 253, so its reply is queued before the mask's.
    transport.queueReply(orderReply(marker));
    transport.queueReply(maskReply());  // 253

    LoadSingleBoardHead(channel, state);

    std::vector<std::string> expected;
    append(expected, readRegisterLines(249));
    append(expected, readRegisterLines(250));
    append(expected, readRegisterLines(251));
    append(expected, readRegisterLines(252));
    append(expected, readMemoryLines(0x6FC0, 33));
    append(expected, readRegisterLines(253));
    EXPECT_EQ(log.lines(), expected);

    // A single board is a 1 by 1 grid, so row and column counts both become 1.
    EXPECT_EQ(state.GUIROW.load(), 1);
    EXPECT_EQ(state.GUICOL.load(), 1);
    EXPECT_EQ(state.GUIOVERD.load(), 1);

    const BoardRecord head = state.snapshot(0, 0);
    EXPECT_EQ(head.REFERENCE, values(1000));
    EXPECT_EQ(head.THRESHOLD_HIGH, values(2000));
    EXPECT_EQ(head.THRESHOLD_LOW, values(500));
    EXPECT_EQ(head.MASK, expectedMask());
    // With 0xAA the head keeps the order the fixture gave it.
    EXPECT_EQ(head.order, marker == 0x55 ? reversedOrder() : previousOrder());
    EXPECT_EQ(head.VIEWDATARANGE_MAX, 65535.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, 1200.0);
    EXPECT_EQ(head.PEARSONEN, 1);
    EXPECT_EQ(head.PEARSONTHRES, 0.95);
    // Loading does not touch raw data, which stays all zero.
    EXPECT_EQ(head.rawData, ChannelValues{});
}

// Names each instance after whether the marker puts the read order in force.
INSTANTIATE_TEST_SUITE_P(Markers, SingleBoardLoadTest, ::testing::Values(0x55, 0xAA),
                         [](const auto& info) {
                             return info.param == 0x55 ? "InForce" : "NotInForce";
                         });

// ---- expansion boards -----------------------------------------------------------------

TEST_F(HeadLoaderTest, MultiBoardHeadReadsItsBoardsAddresses) {
    // Layout with 2 rows of 4 columns, so head (1, 2) is board 1 * 4 + 2 = 6.
    ConfigRecord config;
    config.setExpandBoardCol(4);
    config.setExpandBoardRow(2);
    channel.setConfig(config);  // as LoadConfig left it

    BoardBlock block;
    block.setFlags(0x01);
    block.setViewDataRangeMax(40000);
    block.setViewDataRangeMin(300);
    block.setPearsonThres(0.8);
    Payload blockReply{};
    // Filler past the block bytes, so a loader that copied more than the block would show it in
    // the comparison below.
    blockReply.fill(0x5A);  // bytes 23..63 of the read are not the block's
    std::copy(block.bytes.begin(), block.bytes.end(), blockReply.begin());

    // Queued in read order: three value arrays, mask, order, then the board block.
    transport.queueReply(valuesReply(1000));
    transport.queueReply(valuesReply(2000));
    transport.queueReply(valuesReply(500));
    transport.queueReply(maskReply());
    transport.queueReply(orderReply(0x55));
    transport.queueReply(blockReply);

    // Row 1, column 2 of a 2 x 4 layout is board 6.
    EXPECT_EQ(LoadMultiBoardHead(channel, state, 1, 2), HeadLoad::Loaded);

    std::vector<std::string> expected;
    // Each board owns 256 bytes from 256 * (board + 1). The value arrays take 64 bytes each at
    // offsets 0, 64 and 128, and the mask 32 bytes at 192.
    append(expected, readMemoryLines(0x0700, 64));  // 256 * 6 + 256
    append(expected, readMemoryLines(0x0740, 64));
    append(expected, readMemoryLines(0x0780, 64));
    append(expected, readMemoryLines(0x07C0, 32));
    append(expected, readMemoryLines(0x7140, 33));  // 0x6FC0 + 64 * 6
    append(expected, readMemoryLines(0x07E0, 64));  // 256 * 6 + 480
    EXPECT_EQ(log.lines(), expected);

    const BoardRecord head = state.snapshot(1, 2);
    EXPECT_EQ(head.REFERENCE, values(1000));
    EXPECT_EQ(head.THRESHOLD_HIGH, values(2000));
    EXPECT_EQ(head.THRESHOLD_LOW, values(500));
    EXPECT_EQ(head.MASK, expectedMask());
    EXPECT_EQ(head.order, reversedOrder());
    EXPECT_EQ(head.VIEWDATARANGE_MAX, 40000.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, 300.0);
    EXPECT_EQ(head.PEARSONEN, 1);
    EXPECT_EQ(head.PEARSONTHRES, 0.8);
    // The block read for the head is kept on the channel for later reloads.
    EXPECT_EQ(channel.boardBlock().bytes, block.bytes);

    // Only that head: not its transposed twin, not head (0, 0).
    BoardRecord untouched;
    // A default record with the fixture's order is what every head not loaded still holds.
    untouched.order = previousOrder();
    EXPECT_EQ(state.snapshot(2, 1), untouched);
    EXPECT_EQ(state.snapshot(0, 0), untouched);
}

// With 40 columns, row 7 gives board 280, which must be truncated to one byte.
TEST_F(HeadLoaderTest, MultiBoardNumberWrapsToOneByte) {
    ConfigRecord config;
    config.setExpandBoardCol(40);
    channel.setConfig(config);
    // One empty reply for each of the six reads.
    for (int i = 0; i < 6; ++i) transport.queueReply(Payload{});
    // Row 7, column 0: 280 mod 256 = board 24.
    EXPECT_EQ(LoadMultiBoardHead(channel, state, 7, 0), HeadLoad::Loaded);
    const std::vector<std::string> lines = log.lines();
    // Six reads of three log lines each. Index 2 is the address line of the first read, 14 of the
    // fifth (order) and 17 of the sixth (block).
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[2], readMemoryLines(0x1900, 64)[2]);   // 256 * 24 + 256
    EXPECT_EQ(lines[14], readMemoryLines(0x75C0, 33)[2]);  // 0x6FC0 + 64 * 24
    EXPECT_EQ(lines[17], readMemoryLines(0x19E0, 64)[2]);  // 256 * 24 + 480
}

// The layout is 9 by 9 but only 8 by 8 records exist. Out-of-range or negative coordinates are
// rejected before any read.
TEST_F(HeadLoaderTest, HeadsBeyondTheEightByEightRecordsAreNotRead) {
    ConfigRecord config;
    config.setExpandBoardCol(9);
    config.setExpandBoardRow(9);
    channel.setConfig(config);
    for (const auto& [row, col] :
         {std::pair{8, 0}, std::pair{0, 8}, std::pair{8, 8}, std::pair{-1, 0}}) {
        EXPECT_EQ(LoadMultiBoardHead(channel, state, row, col), HeadLoad::NotInRecords)
            << row << "," << col;
    }
    // Rejection happens before any traffic, so nothing is logged.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace veltra

// ---- reloads after a commit --------------------------------------------------------------

namespace veltra {
namespace {

// The parameter is the withPearson argument passed to the reload.
class ReloadTest : public HeadLoaderTest, public ::testing::WithParamInterface<bool> {};

// A reload skips register 249 and the order memory. View range and GUIOVERD come from the config
// already set on the channel.
TEST_P(ReloadTest, SingleBoardReadsTheFourRegistersAndTakesTheRestFromTheCache) {
    const bool withPearson = GetParam();
    ConfigRecord config;
    // Pearson is enabled in the config, yet the head takes it only when withPearson is true.
    config.setFlags(CONFIG_PEARSONEN);
    config.setViewDataRangeMax(9000);
    config.setViewDataRangeMin(300);
    config.setGuiOverd(1);
    config.setPearsonThres(0.9);
    channel.setConfig(config);
    transport.queueReply(valuesReply(1000));
    transport.queueReply(valuesReply(2000));
    transport.queueReply(valuesReply(500));
    transport.queueReply(maskReply());

    ReloadSingleBoardHead(channel, state, withPearson);

    std::vector<std::string> expected;
    for (std::uint8_t reg : {250, 251, 252, 253}) append(expected, readRegisterLines(reg));
    EXPECT_EQ(log.lines(), expected);  // the cache is not reloaded
    const BoardRecord head = state.snapshot(0, 0);
    EXPECT_EQ(head.REFERENCE, values(1000));
    EXPECT_EQ(head.THRESHOLD_HIGH, values(2000));
    EXPECT_EQ(head.THRESHOLD_LOW, values(500));
    EXPECT_EQ(head.MASK, expectedMask());
    EXPECT_EQ(head.VIEWDATARANGE_MAX, 9000.0);
    EXPECT_EQ(head.VIEWDATARANGE_MIN, 300.0);
    EXPECT_EQ(head.order, previousOrder());
    // Without Pearson both the flag and the threshold are cleared to zero, not taken from the
    // config.
    EXPECT_EQ(head.PEARSONEN, withPearson ? 1 : 0);
    EXPECT_EQ(head.PEARSONTHRES, withPearson ? 0.9 : 0.0);
    EXPECT_EQ(state.GUIOVERD.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPearson, ReloadTest, ::testing::Bool());

// Three columns, so head (1, 2) is board 1 * 3 + 2 = 5, with memory from 256 * 6 = 1536.
TEST_F(HeadLoaderTest, MultiBoardReloadReadsTheBoardOfTheHeadAndKeepsItsOrder) {
    ConfigRecord config;
    config.setExpandBoardCol(3);
    channel.setConfig(config);
    BoardBlock block;
    block.setViewDataRangeMax(7000);
    block.setPearsonEnabled(true);
    block.setPearsonThres(0.8);
    // The reload takes view range and Pearson settings from this cached block, so no block read
    // appears in the expected lines.
    channel.setBoardBlock(block);
    transport.queueReply(valuesReply(1000));
    transport.queueReply(valuesReply(2000));
    transport.queueReply(valuesReply(500));
    // The MASK read gets no reply: that field stays as it was.
    state.update(1, 2, [](BoardRecord& h) { h.MASK.fill(2); });

    // Head (1, 2) with three columns is board 5.
    ASSERT_TRUE(ReloadMultiBoardHead(channel, state, 1, 2));

    std::vector<std::string> expected;
    append(expected, readMemoryLines(1536, 64));
    append(expected, readMemoryLines(1600, 64));
    append(expected, readMemoryLines(1664, 64));
    append(expected, readMemoryLines(1728, 32));
    // The transport logs "timeout" when a read has no queued reply.
    expected.push_back("timeout");
    EXPECT_EQ(log.lines(), expected);
    const BoardRecord head = state.snapshot(1, 2);
    EXPECT_EQ(head.REFERENCE, values(1000));
    EXPECT_EQ(head.THRESHOLD_HIGH, values(2000));
    EXPECT_EQ(head.THRESHOLD_LOW, values(500));
    ChannelBytes unchanged;
    unchanged.fill(2);
    EXPECT_EQ(head.MASK, unchanged);
    EXPECT_EQ(head.order, previousOrder());
    EXPECT_EQ(head.VIEWDATARANGE_MAX, 7000.0);
    EXPECT_EQ(head.PEARSONEN, 1);
    EXPECT_EQ(head.PEARSONTHRES, 0.8);

    // Row 8 lies outside the records, so the reload reports failure.
    EXPECT_FALSE(ReloadMultiBoardHead(channel, state, 8, 0));
}

}  // namespace
}  // namespace veltra
