// Board n's parameter pages start at 256n + 256. Board 255's would start at
// 65536, which the 16-bit address wraps to 0: the mapping table. Its writes are
// dropped; board 254, the last whole one, is written as always.

#include <gtest/gtest.h>

#include "device/pacer.h"
#include "device/usb_channel.h"
#include "tests/support/no_pause.h"
#include "tests/support/scripted_transport.h"

namespace veltra {
namespace {

using testing::ScriptedTransport;

using testing::NoPause;

class BoardPageRangeTest : public ::testing::Test {
protected:
    BoardPageRangeTest() : channel(transport, pacer) { EXPECT_FALSE(channel.Reconnect()); }

    // Address and length of the memory writes sent, in order.
    std::vector<std::pair<unsigned, unsigned>> memoryWrites() const {
        std::vector<std::pair<unsigned, unsigned>> out;
        const std::vector<Report> sent = transport.sent();
        for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
            const Report& h = sent[i];
            if (h[1] != 0xAA || h[2] != 0x55 || h[3] != CMD_WRITE_MEMORY) continue;
            out.emplace_back(unsigned(sent[i + 1][1] << 8 | sent[i + 1][2]), sent[i + 1][3]);
        }
        return out;
    }

    ScriptedTransport transport;
    NoPause pacer;
    CUSBChannel channel;
};

TEST_F(BoardPageRangeTest, BoardsThatWrapToBoard255WriteNothing) {
    const std::array<std::uint8_t, 64> data{};
    for (const int board : {255, -1, 511}) {
        SCOPED_TRACE(board);
        for (const BoardArray array : {BoardArray::Reference, BoardArray::ThresholdHigh,
                                       BoardArray::ThresholdLow, BoardArray::Mask}) {
            channel.WriteBoardArray(array, board, data);
        }
        channel.WriteBoardBlock(board);
    }
    EXPECT_TRUE(transport.sent().empty());
}

TEST_F(BoardPageRangeTest, Board254IsWrittenAtTheTopOfTheMemory) {
    const std::array<std::uint8_t, 64> data{};
    channel.WriteBoardArray(BoardArray::Reference, 254, data);
    channel.WriteBoardArray(BoardArray::Mask, 254, data);
    channel.WriteBoardBlock(254);
    channel.WriteBoardBlock(-2);  // 254 as one byte
    const std::vector<std::pair<unsigned, unsigned>> expected = {
        {0xFF00, 64}, {0xFFC0, 32}, {0xFFE0, 23}, {0xFFE0, 23}};
    EXPECT_EQ(memoryWrites(), expected);
}

}  // namespace
}  // namespace veltra
