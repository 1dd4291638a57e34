/*
 * Wraps single channel transfers so each runs while holding the channel's command lock, released
 * when the call returns. Reads report a missing reply as an empty optional. Cache-backed transfers
 * copy into or out of the channel's board block cache before the lock is released.
 */
#include "device/command_transfers.h"

#include <algorithm>

namespace veltra {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

std::optional<RegisterBytes> ReadRegisterCommand(CUSBChannel& channel, std::uint8_t reg) {
    Lock command(channel.commandLock);
    return channel.TryReadRegister(reg);
}

void WriteRegisterCommand(CUSBChannel& channel, std::uint8_t reg, const RegisterBytes& data) {
    Lock command(channel.commandLock);
    channel.WriteRegister(reg, data);
}

void SelectBoardCommand(CUSBChannel& channel, std::uint8_t address, std::uint8_t groupMask) {
    Lock command(channel.commandLock);
    // Taken after the command lock, in the order the header names, so two threads cannot each hold
    // one lock and wait for the other.
    Lock transport(channel.transportLock);
    channel.SelectBoard(address, groupMask);
}

std::optional<RegisterBytes> TryReadBoardArray(CUSBChannel& channel, BoardArray array,
                                               std::uint8_t board) {
    bool answered = false;
    const RegisterBytes bytes = channel.ReadBoardArray(array, board, &answered);
    // Bytes from an unanswered read are dropped so a caller cannot take them for a reply.
    if (!answered) return std::nullopt;
    return bytes;
}

std::optional<BoardBlock> TryReadBoardBlock(CUSBChannel& channel, std::uint8_t board) {
    Lock command(channel.commandLock);
    if (!channel.ReadBoardBlock(board)) return std::nullopt;
    // Copied while the lock is still held; after return another thread may read a different board
    // into the cache.
    return channel.boardBlock();
}

void WriteBoardBlockCommand(CUSBChannel& channel, std::uint8_t board, const BoardBlock& block) {
    Lock command(channel.commandLock);
    channel.setBoardBlock(block);
    channel.WriteBoardBlock(board);
}

void RestartDeviceCommand(CUSBChannel& channel) {
    Lock command(channel.commandLock);
    channel.RestartDevice();
}

std::optional<CustomOrder> ReadCustomOrderPage(CUSBChannel& channel, std::uint8_t board) {
    Lock command(channel.commandLock);
    channel.pacer().pause(CUSBChannel::kMemoryPause);
    // Board 2 reads from 0x6FC0 + 2 * 64 = 0x7040.
    const std::optional<Payload> reply =
        channel.TryReadMemory(customOrderAddress(board), CustomOrder::kSize);
    if (!reply) return std::nullopt;
    CustomOrder page;
    std::copy_n(reply->begin(), CustomOrder::kSize, page.bytes.begin());
    return page;
}

void WriteCustomOrderPage(CUSBChannel& channel, std::uint8_t board, const CustomOrder& page) {
    Lock command(channel.commandLock);
    channel.pacer().pause(CUSBChannel::kMemoryPause);
    channel.WriteMemory(customOrderAddress(board), page.bytes, CustomOrder::kSize);
}

}  // namespace veltra
