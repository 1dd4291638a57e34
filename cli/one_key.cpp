/*
 * Runs the one-key setting from the shell. A TesterSession runs only until its first acquisition
 * cycle stores raw values, then stops, and RunOneKeySetting teaches from the ChannelState that
 * cycle filled. FirstCycleObserver answers the session without asking anyone and records, under a
 * mutex and in atomics, whether values arrived, the layout was refused or the tester fell silent.
 * The result is then printed head by head, the outputs are switched off, and the exit status tells
 * done, no answer or no known tester.
 */
#include "cli/one_key.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>

#include "cli/commands.h"
#include "dialogs/one_key_setting.h"
#include "engine/tester_session.h"

namespace veltra::cli {

namespace {

// Greets without asking anyone and tells when the first cycle's values are in.
class FirstCycleObserver final : public SessionObserver {
public:
    // Returns true so the session goes on without an operator's confirmation.
    bool confirmSafeRunningMode(std::stop_token) override { return true; }
    void deviceParametersRead(const DeviceParameters&) override {}
    void layoutRefused() override { refused_ = true; }
    void testerAnswering(bool answering) override {
        // silent_ only ever turns true: a tester that answers again later does not clear it, so
        // one silence picks the no-answer report.
        if (!answering) silent_ = true;
    }
    void rawDataStored() override {
        {
            std::lock_guard lock(mutex_);
            stored_ = true;
        }
        changed_.notify_all();
    }

    // True once a cycle stored its values; false when the session ended first.
    bool waitForValues(const TesterSession& session) {
        std::unique_lock lock(mutex_);
        // The session's worker ends by itself for a tester of no known family.
        while (!stored_ && session.active()) changed_.wait_for(lock, std::chrono::milliseconds(50));
        // Values stored just before the session ended still count as measured.
        return stored_;
    }
    bool refused() const { return refused_; }
    bool silent() const { return silent_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stored_ = false;
    // Written on the session's thread and read by runOneKey after stop, hence atomic.
    std::atomic<bool> refused_{false};
    std::atomic<bool> silent_{false};
};

void printValues(std::ostream& out, const char* label, const ChannelValues& values) {
    out << "  " << label;
    for (std::uint16_t v : values) out << " " << v;
    out << "\n";
}

const char* skipReason(OneKeyHead::Outcome outcome) {
    switch (outcome) {
        case OneKeyHead::Outcome::OutsideLayout: return "outside the layout, nothing written";
        case OneKeyHead::Outcome::NotAddressable: return "names no head or board, nothing sent";
        case OneKeyHead::Outcome::Written: break;
    }
    return "";
}

}  // namespace

int runOneKey(CUSBChannel& channel, std::ostream& out, std::ostream& err) {
    ChannelState state;
    std::atomic<std::int64_t> delayCount{0};
    FirstCycleObserver observer;
    bool measured;
    {
        TesterSession session(channel, state, observer, delayCount);
        session.start();
        measured = observer.waitForValues(session);
        session.stop();
    }
    if (!measured) {
        // Silence is checked before refusal; with neither, the session ended without values.
        const char* why = observer.silent() ? "the tester did not answer"
                          : observer.refused()
                              ? "expansion layout refused: 10 or more rows or columns"
                              : "no raw values came from the tester (unknown device type?)";
        err << "veltractl: " << why << "; nothing written\n";
        // A silent tester gets no outputs line when the switch-off fails: its silence was already
        // reported.
        if (!SwitchOutputsOff(channel) && !observer.silent()) {
            err << "veltractl: " << kOutputsMayBeOn << "\n";
        }
        return observer.silent() ? kExitNoAnswer : kExitNoTester;
    }

    NoWorkProgress progress;
    const OneKeyResult result = RunOneKeySetting(channel, state, progress);
    // answered is false when the device type read failed; no head was written.
    if (!result.answered) {
        err << "veltractl: one-key (device type, register 254): the tester did not answer; "
               "nothing written\n";
        // The session powered the fixture; a tester that answers again switches it off.
        (void)SwitchOutputsOff(channel);
        return kExitNoAnswer;
    }
    for (const OneKeyHead& head : result.heads) {
        const MappingEntry& e = head.mapping;
        // The first unsent head ends the listing; e.g. entry 3 unsent means entries 0..2 were
        // written and listed, 3 may be in part, and none after it were tried.
        if (!head.sent) {
            if (result.family == DeviceFamily::SingleBoard) {
                err << "veltractl: one-key: the writes of head row 0 col 0 (registers 250..252) "
                       "did not reach the tester; it may hold them in part\n";
            } else {
                err << "veltractl: one-key stopped at entry " << head.entry << " (head row "
                    << int(e.ROW) << " col " << int(e.COL)
                    << "): its writes did not reach the tester; entries 0.." << head.entry - 1
                    << " were written (listed above), entry " << head.entry
                    << " may be in part, the rest were not written\n";
            }
            break;
        }
        if (result.family == DeviceFamily::SingleBoard) {
            out << "head row 0 col 0 (registers 250..252)\n";
        } else {
            out << "entry " << head.entry << ": head row " << int(e.ROW) << " col " << int(e.COL)
                << ", board address index " << int(e.ADDRESS) << " group " << int(e.CHANNEL);
            // A head outside the layout or with no addressable board prints its reason and no
            // values.
            if (head.outcome != OneKeyHead::Outcome::Written) {
                out << ": " << skipReason(head.outcome) << "\n";
                continue;
            }
            out << " (board " << head.entry << ")\n";
        }
        printValues(out, "REFERENCE     ", head.reference);
        printValues(out, "THRESHOLD_HIGH", head.limits.high);
        printValues(out, "THRESHOLD_LOW ", head.limits.low);
    }
    // The outputs are switched off before the status is chosen, so every path from here tries it
    // once.
    const bool outputsOff = SwitchOutputsOff(channel);
    // An unsent head returns without the outputs line: its stop line was already printed.
    if (result.unsent()) return kExitNoAnswer;
    if (!outputsOff) err << "veltractl: " << kOutputsMayBeOn << "\n";
    // Every head answered but the result is incomplete: the device type named no known family.
    if (!result.completed()) {
        err << "veltractl: the tester's device type names no known family; nothing written\n";
        return kExitNoTester;
    }
    out << kOneKeyCompleted.english << "\n";
    // A completed setting whose outputs may still be on exits kExitNoAnswer.
    return outputsOff ? kExitOk : kExitNoAnswer;
}

}  // namespace veltra::cli
