// Drives whole connections: a TesterSession greets the tester on its worker
// thread (the observer confirms the safe-running-mode warning at once), loads
// the family's channel state and runs the acquisition loop, judging the grid
// after every cycle as the headless monitor does. Removal and arrival events
// are handled between sessions as the main window handles them.
//
// A session ends by itself: the observer ends acquisition after a number of
// cycles taken from the input, or as soon as the tester has left the bus; a
// stalled head ends it by its restart. The harness waits for that before it
// stops and joins, so the worker alone reads the input while it runs and an
// input always replays the same way.
//
// Input: the tester's set-up (TesterSetup::read), one byte of session options,
// then one byte per step; the tester's answers come from the same stream. The
// one step that stops a session wherever it is ends the input's run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "device/usb_channel.h"
#include "engine/channel_state.h"
#include "engine/head_judgement.h"
#include "engine/tester_session.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_transport.h"
#include "fuzz/wire_checks.h"

namespace veltra::fuzz {
namespace {

constexpr int kMaxSteps = 12;

void checkGrid(const ChannelState& state) {
    FUZZ_CHECK(state.rows() >= 0 && state.rows() <= kMaxHeadRows, "rows() outside 0..8");
    FUZZ_CHECK(state.cols() >= 0 && state.cols() <= kMaxHeadCols, "cols() outside 0..8");
    const int failed = state.failHeadCount.load();
    FUZZ_CHECK(failed >= 0 && failed <= kMaxHeadRows * kMaxHeadCols, "failHeadCount outside 0..64");
}

class Observer final : public SessionObserver {
public:
    Observer(ChannelState& state, FuzzTester& tester, WireChecks& checks, int cycleLimit,
             bool dialogOpen)
        : state_(state),
          tester_(tester),
          checks_(checks),
          cycleLimit_(cycleLimit),
          dialogOpen_(dialogOpen) {}

    void attach(TesterSession& session) { session_ = &session; }

    bool confirmSafeRunningMode(std::stop_token) override { return true; }

    void deviceParametersRead(const DeviceParameters& p) override {
        // The family decides which loop runs and what is loaded: it must come
        // from the identity register's own reply, never from an older one.
        if (p.family == DeviceFamily::Unknown) return;
        const std::vector<WireEntry> log = checks_.log();
        const WireEntry* identity = nullptr;
        for (const WireEntry& e : log) {
            if (e.command.code == CMD_READ_REGISTER && e.command.parameters[0] == kRegIdentity) {
                identity = &e;
            }
        }
        FUZZ_CHECK(identity && identity->read && identity->read->whole(),
                   "the family was decided without a reply to the identity read");
    }

    void progressRange(int maximum) override {
        FUZZ_CHECK(maximum >= 0 && maximum <= 0xFFFF, "progress range outside 16 bits");
        progressMaximum_ = maximum;
        progressSteps_ = 0;
    }
    void progressStep() override {
        ++progressSteps_;
        FUZZ_CHECK(progressSteps_ <= progressMaximum_, "progress stepped beyond its range");
    }

    bool expandDialogOpen() override { return dialogOpen_; }

    void rawDataStored() override {
        const std::vector<HeadVerdict> verdicts = JudgeGrid(state_);
        FUZZ_CHECK(verdicts.size() == static_cast<std::size_t>(state_.rows() * state_.cols()),
                   "the judgement judged heads outside the grid in use");
        FUZZ_CHECK(CountFailedHeads(verdicts) == state_.failHeadCount.load(),
                   "failHeadCount is not the number of failing heads");
    }

    void cycleDone(const OutputBytes&) override {
        checkGrid(state_);
        checks_.clearLog();  // one cycle's reports at a time
        // The main window stops the session at the removal; the loop itself
        // would keep cycling on a dead handle until then.
        if (++cycles_ >= cycleLimit_ || !tester_.present()) {
            session_->singleBoardRunning.store(0);
            session_->multiBoardRunning.store(0);
        }
    }

    void resetCycles() { cycles_ = 0; }

private:
    ChannelState& state_;
    FuzzTester& tester_;
    WireChecks& checks_;
    TesterSession* session_ = nullptr;
    const int cycleLimit_;
    const bool dialogOpen_;
    int cycles_ = 0;  // worker thread only
    int progressMaximum_ = 0;
    int progressSteps_ = 0;
};

class Harness {
public:
    Harness(FuzzInput& input, FuzzTester& tester, WireChecks& checks, CUSBChannel& channel,
            std::uint8_t options)
        : input_(input),
          tester_(tester),
          checks_(checks),
          channel_(channel),
          observer_(state_, tester, checks, 1 + options % 6, options & 0x80),
          session_(channel, state_, observer_, delayCount_) {
        state_.GUIROW.store(0);
        state_.GUICOL.store(0);
        observer_.attach(session_);
    }

    void run() {
        connected_ = !channel_.Reconnect();
        if (connected_) runSession(TesterSession::Start::Connect);
        for (int i = 0; i < kMaxSteps && !input_.exhausted(); ++i) {
            const std::uint8_t step = input_.byte();
            if (step % 6 == 5) {
                // The operator unplugs or closes while the worker is anywhere:
                // stop must end it promptly. Where it stopped varies from run
                // to run, so nothing follows this step.
                if (connected_) {
                    session_.start(step & 0x80 ? TesterSession::Start::Reload
                                               : TesterSession::Start::Connect);
                    session_.stop();
                    FUZZ_CHECK(!session_.active(), "a stopped session is still active");
                }
                break;
            }
            switch (step % 6) {
                case 0:
                    if (connected_) runSession(TesterSession::Start::Connect);
                    break;
                case 1:
                    if (connected_) runSession(TesterSession::Start::Reload);
                    break;
                case 2:
                    // The language switch applies the parameters on the GUI thread.
                    checks_.clearLog();
                    session_.applyDeviceParameters();
                    break;
                case 3: tester_.replug(); break;
                case 4:
                    // The operator closes the window: outputs off, byte by byte.
                    if (connected_) (void)SwitchOutputsOff(channel_);
                    break;
            }
            handleEvents();
            checkGrid(state_);
        }
        session_.stop();
    }

private:
    void runSession(TesterSession::Start how) {
        checks_.clearLog();
        observer_.resetCycles();
        session_.start(how);
        // The worker ends by itself (see the observer); only then stop and join.
        while (session_.active()) std::this_thread::sleep_for(std::chrono::microseconds(20));
        session_.stop();
        checkGrid(state_);
        FUZZ_CHECK(session_.acquiring() == DeviceFamily::Unknown,
                   "a finished session still reports an acquiring family");
        handleEvents();
    }

    void handleEvents() {
        for (const DeviceEvent& event : tester_.drain()) {
            if (event.kind == DeviceEvent::Kind::Removal) {
                if (connected_ && event.node == channel_.devicePath()) {
                    session_.stop();
                    state_.GUIROW.store(0);
                    state_.GUICOL.store(0);
                    connected_ = false;
                }
            } else if (!connected_) {
                connected_ = !channel_.Reconnect();
            }
        }
    }

    FuzzInput& input_;
    FuzzTester& tester_;
    WireChecks& checks_;
    CUSBChannel& channel_;
    ChannelState state_;
    std::atomic<std::int64_t> delayCount_{0};
    Observer observer_;
    TesterSession session_;
    bool connected_ = false;
};

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltra;
    using namespace veltra::fuzz;
    FuzzInput input(data, size);
    TesterSetup setup = TesterSetup::read(input);
    const std::uint8_t options = input.byte();
    WireChecks checks;
    FuzzTester tester(input, *setup.model, checks, setup.writeFailureMask);
    InstantPacer pacer;
    CUSBChannel channel(tester, pacer);
    Harness harness(input, tester, checks, channel, options);
    harness.run();
    return 0;
}
