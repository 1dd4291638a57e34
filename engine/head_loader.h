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

// Single-board family: LoadConfig, GUIROW = GUICOL = 1, registers 250..252, the
// display order page of board 0 (after a 20 ms pause), register 253, then head
// (0, 0) gets limits, reference, mask, order, view range and Pearson settings
// from those reads and the ConfigRecord cache, and the grid its GUIOVERD.
void LoadSingleBoardHead(CUSBChannel& channel, ChannelState& state);

// Multi-board family, one head of the expansion layout: board n =
// (EXPANDBOARDCOL of the ConfigRecord cache x row + col) mod 256; reads the
// board's REFERENCE, THRESHOLD_HIGH, THRESHOLD_LOW, MASK, its display order page
// and its BoardBlock, in that order, and fills head (row, col). The caller has
// run LoadConfig. A head outside the 8 x 8 records is not read at all; returns
// false then.
bool LoadMultiBoardHead(CUSBChannel& channel, ChannelState& state, int row, int col);

}  // namespace veltra
