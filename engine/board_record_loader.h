#pragma once
// Fills a head's BoardRecord from the tester's bytes: registers 250..253 or the
// per-board arrays of the parameter memory, a display order page, and the view
// range and Pearson settings of the ConfigRecord (single board) or of a
// BoardBlock (expansion boards). No device access here; head_loader.h reads.

#include <cstdint>

#include "device/device_records.h"
#include "engine/channel_state.h"

namespace veltra {

// REFERENCE, THRESHOLD_HIGH, THRESHOLD_LOW: 32 little-endian unsigned 16-bit
// values. MASK: bytes 0..31. Registers 250..253 and the memory arrays share the
// layout.
void applyBoardArray(BoardRecord& head, BoardArray array, const RegisterBytes& bytes);

// Takes the page's order only when its marker is 0x55 and every entry names a
// channel 0..31; otherwise the order stays as it was. Returns whether taken.
bool applyCustomOrder(BoardRecord& head, const CustomOrder& page);
// The first 33 bytes of a 64-byte ReadMemory reply as a display order page.
CustomOrder customOrderFrom(const RegisterBytes& reply);

// Single board: view range (unsigned counts as doubles), PEARSONEN from flags
// bit 5 (as 0 or 1) and PEARSONTHRES. GUIOVERD belongs to the grid, not the head.
void applyConfigViewRange(BoardRecord& head, const ConfigRecord& config);
void applyConfigPearson(BoardRecord& head, const ConfigRecord& config);
void applyConfigRecord(BoardRecord& head, const ConfigRecord& config);

// Expansion board: view range, PEARSONEN from byte 0 bit 0, PEARSONTHRES.
void applyBoardBlock(BoardRecord& head, const BoardBlock& block);

// Board number of head (row, col) in the parameter memory, one byte.
constexpr std::uint8_t boardNumber(int expandBoardCol, int row, int col) {
    return static_cast<std::uint8_t>(expandBoardCol * row + col);
}

}  // namespace veltra
