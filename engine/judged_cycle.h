#pragma once
// One acquisition cycle as judged for whoever keeps records of the tests: every
// head in use whose reading reached the grid in that cycle, with its verdict
// and the copy of its record it was judged from, and what the cycle learnt of
// the delay counter.
//
// The session builds it at the end of each cycle on the acquisition thread,
// from copies only: judging here changes nothing in the channel state (the
// grid's paint keeps its own judgement, marks and failHeadCount).

#include <chrono>
#include <string>
#include <vector>

#include "engine/acquisition_loop.h"
#include "engine/channel_state.h"
#include "engine/head_judgement.h"

namespace veltra {

struct JudgedHead {
    int row = 0;
    int col = 0;
    HeadVerdict verdict = HeadVerdict::NoData;
    // The head as judged: its values, settings and (with PEARSONEN) pearsonR.
    BoardRecord record;
};

struct JudgedCycle {
    std::chrono::system_clock::time_point time;
    // The tester's identity from register 254 as read at this connection.
    std::string serialNumber;
    std::string deviceType;
    bool delayKnown = false;  // see CycleFacts
    bool delayCounterOn = false;
    bool triggerActive = false;
    bool outputsDriven = false;
    // Heads in use read in this cycle, rows outer, columns inner.
    std::vector<JudgedHead> heads;
};

// Judges the heads in use that facts names as read, from snapshots of state.
JudgedCycle JudgeCycle(const ChannelState& state, const CycleFacts& facts);

class JudgedCycleObserver {
public:
    virtual ~JudgedCycleObserver() = default;
    // Acquisition thread, at the end of every cycle that ran to its end (a
    // stopped cycle is not reported). Must not wait on anything slow: the
    // next cycle waits for it.
    virtual void cycleJudged(const JudgedCycle& cycle) = 0;
};

}  // namespace veltra
