#pragma once
// Test records from the acquisition: told of every judged cycle by the tester
// session (JudgedCycleObserver, on the acquisition thread), it applies the
// record rule and hands the records to the writer's queue. The window and
// `veltractl monitor --record` both run on it.
//
// While recording is off the rule still follows the cycles (so switching it
// on again takes no test twice) and nothing is queued.

#include <atomic>
#include <memory>

#include "engine/judged_cycle.h"
#include "records/record_rule.h"
#include "records/record_writer.h"

namespace veltra {

class Recorder final : public JudgedCycleObserver {
public:
    explicit Recorder(RecordWriter& writer) : writer_(writer) {}

    // Acquisition thread (one session at a time).
    void cycleJudged(const JudgedCycle& cycle) override;

    // Any thread.
    void setEnabled(bool on) { enabled_.store(on); }
    bool enabled() const { return enabled_.load(); }
    // Records taken while enabled (queued or dropped by a full queue).
    std::uint64_t taken() const { return taken_.load(); }

private:
    RecordWriter& writer_;
    RecordRule rule_;                                 // acquisition thread
    std::shared_ptr<const TesterIdentity> identity_;  // acquisition thread
    std::atomic<bool> enabled_{true};
    std::atomic<std::uint64_t> taken_{0};
};

}  // namespace veltra
