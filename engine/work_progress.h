#pragma once
// Where a long sequence of device operations reports how far it got, and learns
// that it should end. The desktop program's runner shows it in the status bar's
// progress control and asks for a stop when the window closes; the console
// passes its own or none.

#include "engine/expansion_layout.h"

namespace veltra {

class WorkProgress : public LayoutProgress {
public:
    // True once the work should end at its next safe point (never inside a
    // transfer, nor with a board left selected).
    virtual bool stopRequested() const { return false; }
};

// Reports nothing and never asks for a stop.
class NoWorkProgress final : public WorkProgress {
public:
    void progressRange(int) override {}
    void progressStep() override {}
};

}  // namespace veltra
