#pragma once
// The pass/fail judgement of test heads, as plain functions over BoardRecords.
// The bar grid calls them while it paints; the headless monitor calls the same
// ones after each acquisition cycle.

#include <cstdint>
#include <vector>

#include "channel_state.h"

namespace veltra {

enum class HeadVerdict : std::uint8_t { Pass = 0, Fail = 1, Load = 2 };

// Pearson coefficient of raw values against the reference over all 32 channels
// (closed channels count as a pair of zeros, n stays 32); 0 when the denominator
// is exactly 0.
double PearsonCoefficient(const BoardRecord& head);

// Sets excessMark for every open channel above its upper limit. Returns true when
// a mark was newly set.
bool MarkExcess(BoardRecord& head);

// Verdict of one head from its limits, mask and Pearson result (pearsonR must be
// current when PEARSONEN is set). LOAD when no channel is open; a NaN coefficient
// never fails.
HeadVerdict JudgeHead(const BoardRecord& head);

// Judges every head in use, rows outer and columns inner: updates pearsonR (for
// heads with PEARSONEN), the excess marks and failHeadCount, and applies the
// automatic clearing of the marks. Returns the verdicts at index r * cols + c.
// This is what one paint of the grid does to the state, without the drawing.
std::vector<HeadVerdict> JudgeGrid(ChannelState& state);

// Whether the marks are due for automatic clearing: every open channel of the
// heads in use is marked, no head fails, and the grid is not empty.
bool ExcessMarksDueForClearing(const ChannelState& state);

// Clears the 32 excessMark bytes of every head in use.
void ClearExcessMarks(ChannelState& state);

}  // namespace veltra
