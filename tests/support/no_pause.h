#pragma once
// A pacer for tests that look at the wire, not at the clock: every protocol
// pause returns at once.

#include "device/pacer.h"

namespace veltra::testing {

class NoPause final : public Pacer {
public:
    void pause(Millis) override {}
};

}  // namespace veltra::testing
