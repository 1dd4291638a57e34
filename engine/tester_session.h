#pragma once
// One connection of a tester: the device thread that greets a freshly connected
// tester (the safe-running-mode warning, the power-up sequence, the device
// parameters and the family's load) and then runs the family's acquisition loop
// until it is told to stop, the tester stalls, or the tester goes away.
//
// The greeting and the acquisition run on one worker thread, one after the other;
// stop() clears the running flags, ends every pause early and joins it. Nothing
// here touches a window: whoever shows the connection implements the observer
// (the main window posts to its GUI thread; the console monitor prints).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "device/usb_channel.h"
#include "engine/acquisition_loop.h"
#include "engine/channel_state.h"
#include "engine/expand_dialog_registry.h"
#include "engine/expansion_layout.h"
#include "engine/judged_cycle.h"

namespace veltra {

struct DeviceParameters {
    ConfigRecord config;
    IdentityRecord identity;
    DeviceFamily family = DeviceFamily::Unknown;
    // The expansion layout had 10 or more rows or columns: nothing to test.
    bool layoutRefused = false;
    // The tester answered none of the reads of its settings or of its device
    // type (the family is then unknown for that reason alone), or of a
    // multi-board tester's layout: it is on USB but silent.
    bool silent = false;
};

class SessionObserver : public LayoutProgress {
public:
    // The safe-running-mode warning. Blocks until the operator has closed it;
    // returns false when stop was requested first.
    virtual bool confirmSafeRunningMode(std::stop_token stop) = 0;
    // The device parameters as read at this connection (or reload): language,
    // distributor, family. Called before the family's load.
    virtual void deviceParametersRead(const DeviceParameters& parameters) = 0;
    // The family's load is over (the progress control may go).
    virtual void loadFinished(const DeviceParameters& parameters) { (void)parameters; }
    // The expansion layout was refused (10 or more rows or columns).
    virtual void layoutRefused() {}
    // The expansion layout was (re)loaded: the observer has the session's open
    // expansion dialogs refreshed (expandDialogs().refresh()) on their thread.
    virtual void layoutLoaded() {}
    // Acquisition thread: raw values stay (besides an open expansion dialog).
    virtual bool expandDialogOpen() { return false; }
    // Acquisition thread: the epoch of the raw data hold (AcquisitionHooks).
    virtual std::uint64_t rawDataHoldEpoch() { return 0; }
    // Acquisition thread: raw values of every head are in (before the outputs).
    virtual void rawDataStored() {}
    // Acquisition thread: one cycle is over; the outputs as last written.
    virtual void cycleDone(const OutputBytes& outputs) { (void)outputs; }
    // Acquisition thread: the tester stopped answering its readings (false), or
    // answers again (true). Each connection starts out answering.
    virtual void testerAnswering(bool answering) { (void)answering; }

    void progressRange(int maximum) override { (void)maximum; }
    void progressStep() override {}
};

// Switches the tester's outputs off at close, one read-modify-write per byte:
// buzzer, fail lamp, auxiliary output, pass lamp, then both supply switches.
// Every byte is tried even after one went unanswered; false when any of them
// was not answered (that output may still be on).
[[nodiscard]] bool SwitchOutputsOff(CUSBChannel& device);

class TesterSession {
public:
    TesterSession(CUSBChannel& device, ChannelState& state, SessionObserver& observer,
                  std::atomic<std::int64_t>& delayCount);
    ~TesterSession();  // stops and joins
    TesterSession(const TesterSession&) = delete;
    TesterSession& operator=(const TesterSession&) = delete;

    enum class Start { Connect, Reload };
    // Connect: warning, power-up, parameters, load, acquisition. Reload: the
    // parameters, load and acquisition again (after a language switch). Stops a
    // running worker first.
    void start(Start how = Start::Connect);
    // Clears both running flags, ends pauses early and joins the worker.
    void stop();
    // True while the worker runs (greeting or acquisition).
    bool active() const;
    // The family whose acquisition runs (Unknown when none).
    DeviceFamily acquiring() const { return acquiring_.load(); }
    // The expansion board dialog registers here while it is open.
    ExpandDialogRegistry& expandDialogs() { return expandDialogs_; }

    // Who is told of every judged cycle (test records); none by default.
    // Called on the acquisition thread, after the cycle's outputs; may be set
    // or cleared at any time from any thread, and the cycle under way still
    // reports to the one it found.
    void setCycleObserver(JudgedCycleObserver* observer) { cycleObserver_.store(observer); }

    // Reads the device parameters and loads the family's channel state; the
    // worker runs this, and tests may call it directly.
    DeviceParameters applyDeviceParameters();

    // 1 while the family's loop must go on; the loop clears its own flag when
    // it restarts a stalled tester.
    std::atomic<int> singleBoardRunning{0};
    std::atomic<int> multiBoardRunning{0};

private:
    void run(std::stop_token stop, Start how);
    // A tester that stays silent through the greeting is restarted after the
    // silence limit, as the acquisition loop restarts one that falls silent:
    // the arrival that follows greets it again, until it answers.
    void restartSilentTester(std::stop_token stop);
    void stopLocked();  // caller holds workerLock_
    // Acquisition thread: the cycle just ended, judged, to the cycle observer.
    void reportJudgedCycle(const AcquisitionLoop& loop, const IdentityRecord& identity);

    CUSBChannel& device_;
    ChannelState& state_;
    SessionObserver& observer_;
    std::atomic<std::int64_t>& delayCount_;
    std::atomic<DeviceFamily> acquiring_{DeviceFamily::Unknown};
    ExpandDialogRegistry expandDialogs_;
    std::atomic<JudgedCycleObserver*> cycleObserver_{nullptr};
    std::atomic<bool> active_{false};
    std::mutex workerLock_;  // start/stop from different threads
    std::jthread worker_;
};

}  // namespace veltra
