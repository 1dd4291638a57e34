#include "engine/head_loader.h"

#include <optional>

#include "engine/board_record_loader.h"

namespace veltra {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// What one read of a load gave: the bytes, and whether they are a reply to it.
// Without a reply they are whatever answer the receive buffer held before
// (another register, another board), and the head keeps that field as it was.
struct Read {
    RegisterBytes bytes{};
    bool answered = false;
};

Read readRegister(CUSBChannel& channel, std::uint8_t reg) {
    Lock command(channel.commandLock);
    // The transport lock keeps another thread's command from moving the
    // freshness between the read and the look at it.
    Lock transport(channel.transportLock);
    Read read;
    read.bytes = channel.ReadRegister(reg);
    read.answered = channel.lastReplyFresh();
    return read;
}

Read readBoardArray(CUSBChannel& channel, BoardArray array, std::uint8_t board) {
    Read read;
    read.bytes = channel.ReadBoardArray(array, board, &read.answered);
    return read;
}

Read readCustomOrder(CUSBChannel& channel, std::uint8_t board) {
    Lock command(channel.commandLock);
    channel.pacer().pause(CUSBChannel::kMemoryPause);
    Lock transport(channel.transportLock);
    Read read;
    read.bytes = channel.ReadMemory(customOrderAddress(board), CustomOrder::kSize);
    read.answered = channel.lastReplyFresh();
    return read;
}

void applyRead(BoardRecord& head, BoardArray array, const Read& read) {
    if (read.answered) applyBoardArray(head, array, read.bytes);
}

void applyOrderRead(BoardRecord& head, const Read& read) {
    if (read.answered) applyCustomOrder(head, customOrderFrom(read.bytes));
}

}  // namespace

void LoadSingleBoardHead(CUSBChannel& channel, ChannelState& state) {
    channel.LoadConfig();
    state.GUIROW = 1;
    state.GUICOL = 1;

    const Read reference = readRegister(channel, kRegReference);
    const Read high = readRegister(channel, kRegThresholdHigh);
    const Read low = readRegister(channel, kRegThresholdLow);
    const Read order = readCustomOrder(channel, 0);
    const Read mask = readRegister(channel, kRegMask);
    const ConfigRecord config = channel.config();

    state.update(0, 0, [&](BoardRecord& head) {
        applyRead(head, BoardArray::Reference, reference);
        applyRead(head, BoardArray::ThresholdHigh, high);
        applyRead(head, BoardArray::ThresholdLow, low);
        applyOrderRead(head, order);
        applyRead(head, BoardArray::Mask, mask);
        applyConfigRecord(head, config);
    });
    state.GUIOVERD = config.guiOverd();
}

bool LoadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col) {
    // A 9 x 9 layout is accepted upstream; its ninth row and column have no
    // record, so there is nothing to read them into.
    if (!ChannelState::inRange(row, col)) return false;
    const std::uint8_t board = boardNumber(channel.config().expandBoardCol(), row, col);

    const Read reference = readBoardArray(channel, BoardArray::Reference, board);
    const Read high = readBoardArray(channel, BoardArray::ThresholdHigh, board);
    const Read low = readBoardArray(channel, BoardArray::ThresholdLow, board);
    const Read mask = readBoardArray(channel, BoardArray::Mask, board);
    const Read order = readCustomOrder(channel, board);
    std::optional<BoardBlock> block;
    {
        // The cache holds the block of whichever board was read last: take it
        // before anyone else can read another, and only when this read
        // refreshed it (otherwise it is some other board's).
        Lock command(channel.commandLock);
        if (channel.ReadBoardBlock(board)) block = channel.boardBlock();
    }

    state.update(row, col, [&](BoardRecord& head) {
        applyRead(head, BoardArray::Reference, reference);
        applyRead(head, BoardArray::ThresholdHigh, high);
        applyRead(head, BoardArray::ThresholdLow, low);
        applyRead(head, BoardArray::Mask, mask);
        applyOrderRead(head, order);
        if (block) applyBoardBlock(head, *block);
    });
    return true;
}

}  // namespace veltra
