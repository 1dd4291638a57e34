/*
 * Decides which heads of each judged cycle get a test record. It uses one of two rules, chosen by
 * the last known delay-counter switch: a trigger-armed rule that records every head at once, or
 * per-head verdict episodes.
 */
#include "records/record_rule.h"

namespace veltra {

std::vector<std::size_t> RecordRule::take(const JudgedCycle& cycle) {
    // Switching on disarms, so a panel already in place is not taken; switching off from a known
    // on resets every episode.
    if (cycle.delayKnown && delayCounterOn_ != cycle.delayCounterOn) {
        // A panel already in place was not put there now; episodes start afresh.
        if (cycle.delayCounterOn) {
            armed_ = false;
        } else if (delayCounterOn_.has_value()) {
            episodes_ = {};
        }
        delayCounterOn_ = cycle.delayCounterOn;
    }
    if (delayCounterOn_.value_or(false)) return takeDelayed(cycle);
    return takeEpisodes(cycle);
}

std::vector<std::size_t> RecordRule::takeDelayed(const JudgedCycle& cycle) {
    if (!cycle.delayKnown) return {};
    // Arms on a cycle that reads the trigger inactive; the next cycle with driven outputs then
    // records every head once.
    if (!cycle.triggerActive) armed_ = true;
    if (!cycle.outputsDriven || !armed_) return {};
    armed_ = false;
    std::vector<std::size_t> taken(cycle.heads.size());
    for (std::size_t i = 0; i < taken.size(); ++i) taken[i] = i;
    return taken;
}

std::vector<std::size_t> RecordRule::takeEpisodes(const JudgedCycle& cycle) {
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < cycle.heads.size(); ++i) {
        const JudgedHead& head = cycle.heads[i];
        if (!ChannelState::inRange(head.row, head.col)) continue;
        Episode& e = episodes_[head.row][head.col];
        if (e.cycles > 0 && e.candidate == head.verdict) {
            ++e.cycles;
        } else {
            e.candidate = head.verdict;
            e.cycles = 1;
        }
        // Example: FAIL, FAIL, FAIL records on the third cycle; a fourth FAIL pushes the count
        // past 3 and records nothing.
        if (e.cycles == kEpisodeCycles && e.recorded != e.candidate) {
            e.recorded = e.candidate;
            taken.push_back(i);
        }
    }
    return taken;
}

}  // namespace veltra
