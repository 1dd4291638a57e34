#pragma once
// A pacer for tests against the simulated tester: every protocol pause lasts
// its length divided by divisor, so the protocol's order and the stop-aware
// waiting stay as in production while the test stays quick. The divisor may
// change while a worker pauses (1: the real pace).

#include <atomic>

#include "device/pacer.h"

namespace veltra::testing {

class QuickPacer final : public Pacer {
public:
    explicit QuickPacer(int divisor) : divisor(divisor) {}
    void pause(Millis duration) override { stopAwareSleep(duration / divisor.load()); }

    std::atomic<int> divisor;
};

}  // namespace veltra::testing
