#pragma once
// Progress that counts what long device work reports, and asks for a stop once
// a given number of steps are done (never, by default).

#include "engine/work_progress.h"

namespace veltra::testing {

class CountingProgress : public WorkProgress {
public:
    void progressRange(int maximum) override { range = maximum; }
    void progressStep() override { ++steps; }
    bool stopRequested() const override { return stopAfter >= 0 && steps >= stopAfter; }
    int range = -1;
    int steps = 0;
    int stopAfter = -1;
};

}  // namespace veltra::testing
