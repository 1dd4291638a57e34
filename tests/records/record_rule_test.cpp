// The record rule over scripted cycles: tests taken at the trigger's edges with
// the delay counter on, verdict episodes without it, and the no-data state.

#include "records/record_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra {
namespace {

// Short aliases keep the case tables readable, with one verdict per head column.
constexpr HeadVerdict P = HeadVerdict::Pass;
constexpr HeadVerdict F = HeadVerdict::Fail;
constexpr HeadVerdict L = HeadVerdict::Load;
constexpr HeadVerdict N = HeadVerdict::NoData;

// One scripted cycle: the delay counter's facts, and the verdicts of heads
// (0,0), (0,1), ... in order; a head left out was not read in that cycle.
struct Step {
    // Copied into delayKnown; false marks a cycle in which the delay counter's state was not
    // learned.
    bool known = true;
    bool counterOn = false;
    bool triggerActive = true;
    bool driven = true;
    std::vector<HeadVerdict> verdicts;
    std::vector<int> skip;  // head indices not read this cycle
};

// Counter known and off, with the trigger active and the outputs driven; only the verdicts and the
// skipped heads vary.
Step off(std::vector<HeadVerdict> v, std::vector<int> skip = {}) {
    return {true, false, true, true, std::move(v), std::move(skip)};
}
// Delay counter on: trigger input 0 (active) or not, outputs driven or held.
Step on(bool triggerActive, bool driven, std::vector<HeadVerdict> v = {P, P}) {
    // For example, on(false, false) is the trigger back at rest, and on(true, true) is the trigger
    // active with the delay count reached.
    return {true, true, triggerActive, driven, std::move(v), {}};
}
// Not known, and outputs not driven; in the cases below such a cycle neither starts nor ends a
// test.
Step unknown(std::vector<HeadVerdict> v = {P, P}) { return {false, false, true, false, v, {}}; }

// Each head gets row 0 and a col equal to its index in verdicts. Skipped indices are left out, so
// heads can be shorter than verdicts and its indices then differ from the cols.
JudgedCycle cycleOf(const Step& s) {
    JudgedCycle c;
    c.delayKnown = s.known;
    c.delayCounterOn = s.counterOn;
    c.triggerActive = s.triggerActive;
    c.outputsDriven = s.driven;
    for (int i = 0; i < static_cast<int>(s.verdicts.size()); ++i) {
        if (std::find(s.skip.begin(), s.skip.end(), i) != s.skip.end()) continue;
        JudgedHead h;
        h.row = 0;
        h.col = i;
        h.verdict = s.verdicts[static_cast<std::size_t>(i)];
        c.heads.push_back(h);
    }
    return c;
}

// name becomes the test name suffix through the lambda at the end of the instantiation, so it must
// be a valid identifier.
struct Case {
    std::string name;
    std::vector<Step> steps;
    // Per step: the columns of the heads recorded.
    std::vector<std::vector<int>> recorded;
};

class RecordRuleTable : public ::testing::TestWithParam<Case> {};

TEST_P(RecordRuleTable, TakesTheRecordsOfEachCycle) {
    const Case& c = GetParam();
    // Stops before recorded could be indexed past its end.
    ASSERT_EQ(c.steps.size(), c.recorded.size());
    // One rule serves all the steps because it carries state from cycle to cycle, such as the
    // previous trigger state and the length of each head's episode.
    RecordRule rule;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const JudgedCycle cycle = cycleOf(c.steps[i]);
        std::vector<int> cols;
        // take returns indices into cycle.heads, and these are mapped back to cols because skipped
        // heads shift the indices.
        for (std::size_t index : rule.take(cycle)) cols.push_back(cycle.heads[index].col);
        EXPECT_EQ(cols, c.recorded[i]) << "cycle " << i + 1;
    }
}

// Trace of "AVerdictHeldThreeCyclesIsOneRecord": Pass for five cycles records head 0 only in the
// third cycle, and nothing in the fourth or fifth while the verdict stays. In
// "TakenWhenTheDelayCountIsReachedNotBefore" the trigger is active from cycle 2, but the heads are
// taken only in cycle 4, when the outputs are driven.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRuleTable,
    ::testing::Values(
        // ---- delay counter on ----
        Case{"PanelInPlaceAtStartIsNotATest",
             {on(true, true), on(true, true), on(true, true)},
             {{}, {}, {}}},
        Case{"EachReturnOfTheTriggerToZeroIsOneTestPerHead",
             {on(false, false), on(true, true), on(true, true), on(false, false), on(true, true)},
             {{}, {0, 1}, {}, {}, {0, 1}}},
        Case{"TakenWhenTheDelayCountIsReachedNotBefore",
             {on(false, false), on(true, false), on(true, false), on(true, true), on(true, true)},
             {{}, {}, {}, {0, 1}, {}}},
        Case{"TriggerBackBeforeTheCountIsReachedTakesNothingUntilDriven",
             {on(false, false), on(true, false), on(false, false), on(true, false), on(true, true)},
             {{}, {}, {}, {}, {0, 1}}},
        Case{"EveryHeadReadIsTakenWhateverItsVerdict",
             {on(false, false), on(true, true, {F, L, N, P})},
             {{}, {0, 1, 2, 3}}},
        Case{"CyclesWithoutTheTriggerOrServiceReplyCountForNothing",
             {on(false, false), unknown(), on(true, true), unknown(), on(true, true)},
             {{}, {}, {0, 1}, {}, {}}},
        Case{"SwitchingTheCounterOnWaitsForTheTrigger",
             {off({P}), off({P}), off({P}), on(true, true, {P}), on(false, false, {P}),
              on(true, true, {P})},
             {{}, {}, {0}, {}, {}, {0}}},
        // ---- delay counter off: episodes ----
        Case{"AVerdictHeldThreeCyclesIsOneRecord",
             {off({P}), off({P}), off({P}), off({P}), off({P})},
             {{}, {}, {0}, {}, {}}},
        Case{"AChangeHeldThreeCyclesIsTheNextRecord",
             {off({P}), off({P}), off({P}), off({F}), off({F}), off({F}), off({P}), off({P}),
              off({P})},
             {{}, {}, {0}, {}, {}, {0}, {}, {}, {0}}},
        Case{"AFlickerShorterThanThreeCyclesTakesNothing",
             {off({P}), off({P}), off({P}), off({F}), off({F}), off({P}), off({P}), off({P})},
             {{}, {}, {0}, {}, {}, {}, {}, {}}},
        Case{"TheNoDataStateIsAnEpisodeOfItsOwn",
             {off({P}), off({P}), off({P}), off({N}), off({N}), off({N}), off({P}), off({P}),
              off({P})},
             {{}, {}, {0}, {}, {}, {0}, {}, {}, {0}}},
        Case{"ABriefLossOfDataDoesNotSplitAnEpisode",
             {off({P}), off({P}), off({P}), off({N}), off({P}), off({P}), off({P})},
             {{}, {}, {0}, {}, {}, {}, {}}},
        Case{"HeadsHaveEpisodesOfTheirOwn",
             {off({P, F}), off({P, F}), off({P, L}), off({P, L}), off({F, L})},
             {{}, {}, {0}, {}, {1}}},
        Case{"ACycleWithoutTheHeadsReadingNeitherCountsNorBreaks",
             {off({P}), off({P}, {0}), off({P}), off({P})},
             {{}, {}, {}, {0}}},
        Case{"UnknownCyclesKeepTheEpisodesGoing",
             {off({P}), unknown({P}), unknown({P})},
             {{}, {}, {0}}},
        Case{"SwitchingTheCounterOffStartsEpisodesAfresh",
             {off({P}), off({P}), off({P}), on(true, true, {P}), off({P}), off({P}), off({P})},
             {{}, {}, {0}, {}, {}, {}, {0}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace veltra
