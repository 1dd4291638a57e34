#pragma once
// Progress of long device work on the console: nothing shown, and a stop asked
// for once a signal handler has stored its number (Ctrl+C, SIGTERM). The work
// looks at it between its steps, so each step ends whole.

#include <atomic>

#include "engine/work_progress.h"

namespace veltra::cli {

class SignalProgress final : public WorkProgress {
public:
    // signal may be null: never a stop then.
    explicit SignalProgress(const std::atomic<int>* signal) : signal_(signal) {}
    void progressRange(int) override {}
    void progressStep() override {}
    bool stopRequested() const override { return signal_ && signal_->load() != 0; }
    int signal() const { return signal_ ? signal_->load() : 0; }

private:
    const std::atomic<int>* signal_;
};

}  // namespace veltra::cli
