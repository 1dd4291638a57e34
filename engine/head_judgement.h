#pragma once
// The pass/fail judgement of test heads, as plain functions over BoardRecords.
// The bar grid calls them while it paints; the headless monitor calls the same
// ones after each acquisition cycle.
//
// Order of one paint: for every head in use, draw with the marks as they were,
// then MarkExcess and (with PEARSONEN) PearsonCoefficient -> setPearsonR; then
// JudgeHead for every head and failHeadCount; then ClearExcessMarksIfDue.
// JudgeGrid runs exactly that without the drawing.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/channel_state.h"

namespace veltra {

// NoData: the head's latest reading went unanswered, so there is nothing to
// judge. It is never a pass: it counts with the failures for the outputs.
enum class HeadVerdict : std::uint8_t { Pass = 0, Fail = 1, Load = 2, NoData = 3 };

// Whether a verdict counts in failHeadCount (drives the buzzer and the fail
// lamp, keeps the pass lamp and the PASS overlay off): Fail and NoData.
constexpr bool CountsAsFailing(HeadVerdict verdict) {
    return verdict == HeadVerdict::Fail || verdict == HeadVerdict::NoData;
}

// Pearson coefficient of raw values against the reference over all 32 channels
// (closed channels count as a pair of zeros, n stays 32); 0 when the denominator
// is exactly 0.
double PearsonCoefficient(const BoardRecord& head);

// Sets excessMark for every open channel above its upper limit. Returns true when
// a mark was newly set.
bool MarkExcess(BoardRecord& head);
// The same on the head (row, col) of the state, under its lock; the head's
// version moves only when a mark was newly set. False for a head out of range.
bool MarkExcess(ChannelState& state, int row, int col);

// Verdict of one head from its limits, mask and Pearson result (pearsonR must be
// current when PEARSONEN is set). NoData when its latest reading went unanswered
// (before everything else); LOAD when no channel is open; a NaN coefficient
// never fails.
HeadVerdict JudgeHead(const BoardRecord& head);

// Number of entries that count as failing: Fail and NoData (Load and Pass count 0).
int CountFailedHeads(std::span<const HeadVerdict> verdicts);

// Judges every head in use, rows outer and columns inner: updates pearsonR (for
// heads with PEARSONEN), the excess marks and failHeadCount, and applies the
// automatic clearing of the marks. Returns the verdicts at index r * cols + c.
// This is what one paint of the grid does to the state, without the drawing.
std::vector<HeadVerdict> JudgeGrid(ChannelState& state);

// Whether the marks are due for automatic clearing: the number of open channels
// equals the number of marked channels (closed ones included) over the heads in
// use, no head fails, and the grid is not empty.
bool ExcessMarksDueForClearing(const ChannelState& state);

// Clears the 32 excessMark bytes of every head in use.
void ClearExcessMarks(ChannelState& state);

// The automatic clearing at the end of a paint; returns whether it cleared.
bool ClearExcessMarksIfDue(ChannelState& state);

}  // namespace veltra
