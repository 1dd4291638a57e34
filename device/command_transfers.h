#pragma once
// Single transfers that run under the command lock, for callers outside the
// device layer (loaders, dialogs, the one-key setting). Each takes the command
// lock for its own duration only, then the transport lock (the order of
// usb_channel.h), so other threads' commands interleave between transfers but
// never inside one, nor inside another thread's composite. Reads give their
// answer or nothing: a read without a reply never passes another command's
// answer off as its own.

#include <optional>
#include <span>

#include "device/usb_channel.h"

namespace veltra {

std::optional<RegisterBytes> ReadRegisterCommand(CUSBChannel& channel, std::uint8_t reg);
void WriteRegisterCommand(CUSBChannel& channel, std::uint8_t reg, const RegisterBytes& data);
// SelectBoard under the command lock and the transport lock.
void SelectBoardCommand(CUSBChannel& channel, std::uint8_t address, std::uint8_t groupMask);

// ReadBoardArray of board n (the 20 ms pause inside the command lock); nothing
// when no reply came.
std::optional<RegisterBytes> TryReadBoardArray(CUSBChannel& channel, BoardArray array,
                                               std::uint8_t board);
// ReadBoardBlock of board n, and the block it put into the cache, taken before
// another thread can read some other board's block into it. Nothing (the cache
// unchanged) when no reply came.
std::optional<BoardBlock> TryReadBoardBlock(CUSBChannel& channel, std::uint8_t board);
// Puts block into the board block cache and writes it to board n (the 20 ms
// pause inside the command lock), with no other thread's block read between.
void WriteBoardBlockCommand(CUSBChannel& channel, std::uint8_t board, const BoardBlock& block);
// RestartDevice under the command lock: no other thread's composite is cut.
void RestartDeviceCommand(CUSBChannel& channel);
// The display order page of board n (single board: n = 0, page 0x6FC0): the
// 20 ms pause, then ReadMemory of its 33 bytes. Nothing when no reply came.
std::optional<CustomOrder> ReadCustomOrderPage(CUSBChannel& channel, std::uint8_t board);
// The 20 ms pause, then WriteMemory of the page's 33 bytes.
void WriteCustomOrderPage(CUSBChannel& channel, std::uint8_t board, const CustomOrder& page);

}  // namespace veltra
