// A cycle judged for the test records: only the heads read in it, judged as
// the grid judges them, from copies that leave the channel state untouched.

#include "engine/judged_cycle.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

BoardRecord passingHead() {
    BoardRecord h;
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
        h.rawData[ch] = static_cast<std::uint16_t>(1000 + ch);
        h.REFERENCE[ch] = h.rawData[ch];
        h.THRESHOLD_HIGH[ch] = 2000;
        h.THRESHOLD_LOW[ch] = 500;
    }
    return h;
}

TEST(JudgedCycle, JudgesTheHeadsReadFromCopies) {
    ChannelState state;
    state.GUIROW.store(2);
    state.GUICOL.store(2);
    BoardRecord failing = passingHead();
    failing.rawData[5] = 2500;
    BoardRecord pearson = passingHead();
    pearson.PEARSONEN = 1;
    pearson.PEARSONTHRES = 0.5;
    pearson.pearsonR = -7.0;  // stale: the cycle's own coefficient counts
    state.update(0, 0, [](BoardRecord& r) { r = passingHead(); });
    state.update(0, 1, [&](BoardRecord& r) { r = failing; });
    state.update(1, 0, [&](BoardRecord& r) { r = pearson; });
    state.update(1, 1, [](BoardRecord& r) { r = passingHead(); });
    state.setNoData(1, 1);

    CycleFacts facts;
    facts.delayKnown = true;
    facts.delayCounterOn = true;
    facts.triggerActive = true;
    facts.outputsDriven = true;
    facts.headRead[0][1] = facts.headRead[1][0] = facts.headRead[1][1] = true;
    facts.headRead[5][5] = true;  // outside the grid in use: never judged

    const JudgedCycle cycle = JudgeCycle(state, facts);
    EXPECT_TRUE(cycle.delayKnown && cycle.delayCounterOn && cycle.triggerActive &&
                cycle.outputsDriven);
    ASSERT_EQ(cycle.heads.size(), 3u);
    EXPECT_EQ(cycle.heads[0].col, 1);
    EXPECT_EQ(cycle.heads[0].verdict, HeadVerdict::Fail);
    EXPECT_EQ(cycle.heads[1].row, 1);
    EXPECT_EQ(cycle.heads[1].verdict, HeadVerdict::Pass);
    EXPECT_DOUBLE_EQ(cycle.heads[1].record.pearsonR, 1.0);
    EXPECT_EQ(cycle.heads[2].verdict, HeadVerdict::NoData);
    // The grid's own judgement is left alone: no marks, no coefficient.
    EXPECT_EQ(state.snapshot(0, 1).excessMark[5], 0);
    EXPECT_EQ(state.snapshot(1, 0).pearsonR, -7.0);
}

}  // namespace
}  // namespace veltra
