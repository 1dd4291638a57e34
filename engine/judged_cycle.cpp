/*
 * Builds a JudgedCycle by copying the cycle facts' delay and output flags, then judging a snapshot
 * of each head the facts mark as read, rows outer and columns inner.
 */
#include "engine/judged_cycle.h"

namespace veltra {

JudgedCycle JudgeCycle(const ChannelState& state, const CycleFacts& facts) {
    JudgedCycle cycle;
    cycle.time = std::chrono::system_clock::now();
    cycle.delayKnown = facts.delayKnown;
    cycle.delayCounterOn = facts.delayCounterOn;
    cycle.triggerActive = facts.triggerActive;
    cycle.outputsDriven = facts.outputsDriven;
    const int rows = state.rows();
    const int cols = state.cols();
    cycle.heads.reserve(static_cast<std::size_t>(rows * cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!facts.headRead[r][c]) continue;
            JudgedHead head{r, c, HeadVerdict::NoData, state.snapshot(r, c)};
            // The coefficient is stored in the snapshot before JudgeHead sees the record, so the
            // channel state itself is never written.
            if (head.record.PEARSONEN != 0) head.record.pearsonR = PearsonCoefficient(head.record);
            head.verdict = JudgeHead(head.record);
            cycle.heads.push_back(std::move(head));
        }
    }
    return cycle;
}

}  // namespace veltra
