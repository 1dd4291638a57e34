#pragma once
// When a test record is taken, from the judged cycles one after the other.
//
// With the delay counter on, a test is the first cycle whose outputs are
// driven after a cycle that read the trigger input not 0: every head read in
// that cycle gets one record. A panel already in place when the program starts
// or the delay counter is switched on is not taken until the trigger input has
// been not 0 once.
//
// Without the delay counter, each head has verdict episodes: a record is taken
// when a verdict (PASS, FAIL, LOAD or NODATA) differs from the one last
// recorded for the head and has been the head's verdict for kEpisodeCycles
// consecutive cycles in which the head was read; the record holds the last of
// those cycles. A verdict that comes back before it has lasted that long
// takes nothing. Switching the delay counter off starts every head afresh.
//
// Cycles whose I/O block or service register went unanswered: with the
// delay counter on they count for nothing; without it the episodes go on
// (the counter's switch is taken as last known, off before anything is known).
//
// One thread at a time (the acquisition thread).

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/judged_cycle.h"

namespace veltra {

class RecordRule {
public:
    static constexpr int kEpisodeCycles = 3;

    // Indices into cycle.heads of the heads to record for this cycle.
    std::vector<std::size_t> take(const JudgedCycle& cycle);

private:
    struct Episode {
        std::optional<HeadVerdict> recorded;
        HeadVerdict candidate = HeadVerdict::NoData;
        int cycles = 0;
    };
    std::vector<std::size_t> takeDelayed(const JudgedCycle& cycle);
    std::vector<std::size_t> takeEpisodes(const JudgedCycle& cycle);

    std::optional<bool> delayCounterOn_;  // as last known
    bool armed_ = false;
    std::array<std::array<Episode, kMaxHeadCols>, kMaxHeadRows> episodes_{};
};

}  // namespace veltra
