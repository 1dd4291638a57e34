#include "head_loader.h"

#include "board_record_loader.h"

namespace veltra {

namespace {

using CommandLock = std::lock_guard<std::recursive_mutex>;

RegisterBytes readRegister(CUSBChannel& channel, std::uint8_t reg) {
    CommandLock lock(channel.commandLock);
    return channel.ReadRegister(reg);
}

CustomOrder readCustomOrder(CUSBChannel& channel, std::uint8_t board) {
    CommandLock lock(channel.commandLock);
    channel.pacer().pause(CUSBChannel::kMemoryPause);
    return customOrderFrom(channel.ReadMemory(customOrderAddress(board), CustomOrder::kSize));
}

}  // namespace

void LoadSingleBoardHead(CUSBChannel& channel, ChannelState& state) {
    channel.LoadConfig();
    state.GUIROW = 1;
    state.GUICOL = 1;

    const RegisterBytes reference = readRegister(channel, kRegReference);
    const RegisterBytes high = readRegister(channel, kRegThresholdHigh);
    const RegisterBytes low = readRegister(channel, kRegThresholdLow);
    const CustomOrder order = readCustomOrder(channel, 0);
    const RegisterBytes mask = readRegister(channel, kRegMask);
    const ConfigRecord config = channel.config();

    state.update(0, 0, [&](BoardRecord& head) {
        applyBoardArray(head, BoardArray::Reference, reference);
        applyBoardArray(head, BoardArray::ThresholdHigh, high);
        applyBoardArray(head, BoardArray::ThresholdLow, low);
        applyCustomOrder(head, order);
        applyBoardArray(head, BoardArray::Mask, mask);
        applyConfigRecord(head, config);
    });
    state.GUIOVERD = config.guiOverd();
}

bool LoadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col) {
    // A 9 x 9 layout is accepted upstream; its ninth row and column have no
    // record, so there is nothing to read them into.
    if (!ChannelState::inRange(row, col)) return false;
    const std::uint8_t board = boardNumber(channel.config().expandBoardCol(), row, col);

    const RegisterBytes reference = channel.ReadBoardArray(BoardArray::Reference, board);
    const RegisterBytes high = channel.ReadBoardArray(BoardArray::ThresholdHigh, board);
    const RegisterBytes low = channel.ReadBoardArray(BoardArray::ThresholdLow, board);
    const RegisterBytes mask = channel.ReadBoardArray(BoardArray::Mask, board);
    const CustomOrder order = readCustomOrder(channel, board);
    BoardBlock block;
    {
        // The cache holds the block of whichever board was read last: take it
        // before anyone else can read another.
        CommandLock lock(channel.commandLock);
        channel.ReadBoardBlock(board);
        block = channel.boardBlock();
    }

    state.update(row, col, [&](BoardRecord& head) {
        applyBoardArray(head, BoardArray::Reference, reference);
        applyBoardArray(head, BoardArray::ThresholdHigh, high);
        applyBoardArray(head, BoardArray::ThresholdLow, low);
        applyBoardArray(head, BoardArray::Mask, mask);
        applyCustomOrder(head, order);
        applyBoardBlock(head, block);
    });
    return true;
}

}  // namespace veltra
