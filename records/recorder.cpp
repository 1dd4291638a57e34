/*
 * Turns each judged cycle into test records. The record rule picks which heads to take, and each
 * picked head becomes one queued record. All records from one tester share a single cached
 * identity object.
 */
#include "records/recorder.h"

namespace veltra {

void Recorder::cycleJudged(const JudgedCycle& cycle) {
    const std::vector<std::size_t> heads = rule_.take(cycle);
    if (heads.empty() || !enabled_.load()) return;
    // The identity is rebuilt only when the serial number or device type changes, so consecutive
    // records point at the same object.
    if (!identity_ || identity_->serialNumber != cycle.serialNumber ||
        identity_->deviceType != cycle.deviceType) {
        identity_ = std::make_shared<const TesterIdentity>(
            TesterIdentity{cycle.serialNumber, cycle.deviceType});
    }
    const std::int64_t timeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(cycle.time.time_since_epoch())
            .count();
    for (std::size_t i : heads) {
        writer_.push(MakeTestRecord(cycle.heads[i], timeMs, identity_));
        taken_.fetch_add(1);
    }
}

}  // namespace veltra
