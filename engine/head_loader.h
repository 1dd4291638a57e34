#pragma once
// Loads test heads from the tester at connection. Each device read takes the
// command lock for that read alone, so the acquisition thread and the UI can
// interleave their commands; the head's record is written once, under its own
// lock, after all reads of the head are done. A read that got no reply leaves
// its field of the head as it was: the bytes it would decode belong to some
// earlier command.

#include "device/usb_channel.h"
#include "engine/channel_state.h"

namespace veltra {

// What one read of a load gave: the bytes, and whether they are a reply to it.
// Without a reply they are whatever answer the receive buffer held before
// (another register, another board), and the head keeps that field as it was.
struct HeadRead {
    RegisterBytes bytes{};
    bool answered = false;
};

// The reads of a load, each under the command lock for that read alone (the
// memory reads with their 20 ms pause inside it).
HeadRead ReadHeadRegister(CUSBChannel& channel, std::uint8_t reg);
HeadRead ReadHeadBoardArray(CUSBChannel& channel, BoardArray array, std::uint8_t board);
// The display order page of board n (single board: 0).
HeadRead ReadHeadCustomOrder(CUSBChannel& channel, std::uint8_t board);
// Into the head only when answered.
void applyHeadRead(BoardRecord& head, BoardArray array, const HeadRead& read);
void applyOrderRead(BoardRecord& head, const HeadRead& read);

// Reloads after a head's settings were committed. Single board: REFERENCE,
// THRESHOLD_HIGH, THRESHOLD_LOW and MASK of head (0, 0) from registers
// 250..253, the view range from the ConfigRecord cache (no device access), the
// Pearson settings too when withPearson, and GUIOVERD from the cache.
void ReloadSingleBoardHead(CUSBChannel& channel, ChannelState& state, bool withPearson);
// Multi-board: the four arrays of board n = (EXPANDBOARDCOL x row + col) mod 256
// into head (row, col); view range and Pearson settings from the BoardBlock
// cache as it stands (the commit left it). order is not reloaded. A head
// outside the 8 x 8 records is not read; false then.
bool ReloadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col);

// The connection's loads below ask a read again while its replies are lost, up
// to kIdentityAttempts times; a read that none of those answers stops the
// head's reads (the tester fell silent), the head takes what was answered, and
// the load says so.

// Single-board family: LoadConfig, GUIROW = GUICOL = 1, registers 250..252, the
// display order page of board 0 (after a 20 ms pause), register 253, then head
// (0, 0) gets limits, reference, mask, order, view range and Pearson settings
// from those reads and the ConfigRecord cache, and the grid its GUIOVERD. False
// when a read stayed unanswered.
bool LoadSingleBoardHead(CUSBChannel& channel, ChannelState& state);

// Multi-board family, one head of the expansion layout: board n =
// (EXPANDBOARDCOL of the ConfigRecord cache x row + col) mod 256; reads the
// board's REFERENCE, THRESHOLD_HIGH, THRESHOLD_LOW, MASK, its display order page
// and its BoardBlock, in that order, and fills head (row, col). The caller has
// run LoadConfig. A head outside the 8 x 8 records is not read at all.
enum class HeadLoad { Loaded, NotInRecords, Unanswered };
HeadLoad LoadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col);

}  // namespace veltra
