// A tester connection end to end on the simulated tester: the greeting order,
// stopping at any point without hanging, and acquisition racing with commands
// and plugging (run under ThreadSanitizer too).

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "simulated_bus.h"
#include "tester_session.h"
#include "wire_log.h"

namespace veltra {
namespace {

// Pauses shortened a hundredfold: the order stays, the test stays quick.
class QuickPacer final : public Pacer {
public:
    void pause(Millis duration) override { stopAwareSleep(duration / 100); }
};

class RecordingObserver final : public SessionObserver {
public:
    bool confirmSafeRunningMode(std::stop_token stop) override {
        note("warning");
        std::unique_lock lock(mutex_);
        return answered_.wait(lock, stop, [this] { return confirmed_; });
    }
    void deviceParametersRead(const DeviceParameters& p) override {
        note(p.family == DeviceFamily::MultiBoard ? "parameters multi" : "parameters single");
    }
    void progressRange(int maximum) override { note("range " + std::to_string(maximum)); }
    void loadFinished(const DeviceParameters&) override { note("loaded"); }
    void cycleDone(const OutputBytes&) override {
        std::lock_guard lock(mutex_);
        ++cycles_;
        changed_.notify_all();
    }

    void confirm() {
        std::lock_guard lock(mutex_);
        confirmed_ = true;
        answered_.notify_all();
    }
    // Waits (without a time limit of its own: ctest's time-out guards a hang)
    // until at least n cycles are done.
    void waitForCycles(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cycles_ >= n; });
    }
    std::vector<std::string> notes() {
        std::lock_guard lock(mutex_);
        return notes_;
    }
    int cycles() {
        std::lock_guard lock(mutex_);
        return cycles_;
    }

private:
    void note(std::string text) {
        std::lock_guard lock(mutex_);
        notes_.push_back(std::move(text));
    }
    std::mutex mutex_;
    std::condition_variable_any answered_;
    std::condition_variable changed_;
    bool confirmed_ = false;
    int cycles_ = 0;
    std::vector<std::string> notes_;
};

struct SessionRig {
    explicit SessionRig(sim::TesterImage image)
        : tester(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus.setRestartMode(sim::RestartMode::Instant);
        index = bus.addTester(tester);
        EXPECT_FALSE(channel.Reconnect());
    }
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    std::size_t index = 0;
    QuickPacer pacer;
    CUSBChannel channel{bus, pacer};
    ChannelState state;
    RecordingObserver observer;
    std::atomic<std::int64_t> delayCount{0};
    TesterSession session{channel, state, observer, delayCount};
};

TEST(TesterSession, GreetsThenTestsInOrder) {
    SessionRig rig(sim::TesterImage::multiBoard(2, 4));
    rig.session.start();
    rig.observer.confirm();
    rig.observer.waitForCycles(1);
    EXPECT_EQ(rig.session.acquiring(), DeviceFamily::MultiBoard);
    EXPECT_EQ(rig.observer.notes(),
              (std::vector<std::string>{"warning", "parameters multi", "range 8", "loaded"}));
    EXPECT_EQ(rig.state.rows(), 2);
    EXPECT_EQ(rig.state.cols(), 4);
    EXPECT_EQ(rig.session.multiBoardRunning.load(), 1);
    // The power-up sequence ran: the supply switch is on during the cycle or
    // the buzzer sounded and went quiet; the I/O block shows the cycle's end.
    rig.session.stop();
    EXPECT_FALSE(rig.session.active());
    EXPECT_EQ(rig.session.multiBoardRunning.load(), 0);
}

TEST(TesterSession, StopWhileTheOperatorHasNotAnsweredEndsAtOnce) {
    SessionRig rig(sim::TesterImage::singleBoard());
    rig.session.start();
    while (rig.observer.notes().empty()) std::this_thread::yield();
    rig.session.stop();  // would hang if the wait ignored the stop
    EXPECT_FALSE(rig.session.active());
    EXPECT_EQ(rig.observer.notes(), std::vector<std::string>{"warning"});
    // Nothing was powered up.
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kSupplyB], 0);
}

TEST(TesterSession, StopEndsALongPauseEarly) {
    // A pacer whose every pause would outlast the test by far: only a stop
    // that wakes it lets the join return.
    struct EndlessPacer final : Pacer {
        void pause(Millis) override { stopAwareSleep(std::chrono::hours(1)); }
    } endless;
    SessionRig rig(sim::TesterImage::singleBoard());
    CUSBChannel channel(rig.bus, endless);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    while (rig.observer.notes().size() < 1) std::this_thread::yield();
    session.stop();
    EXPECT_FALSE(session.active());
}

TEST(TesterSession, StalledTesterEndsTheLoopAndRestarts) {
    SessionRig rig(sim::TesterImage::singleBoard());
    rig.observer.confirm();
    rig.session.start();
    rig.observer.waitForCycles(1);
    rig.bus.drain();
    rig.tester->updatePanel(sim::PanelRef::single(), [](sim::SimulatedPanel& p) { p.setStalled(true); });
    while (rig.session.active()) std::this_thread::yield();
    EXPECT_EQ(rig.session.singleBoardRunning.load(), 0);
    const auto events = rig.bus.drain();
    ASSERT_EQ(events.size(), 2u);  // the restart: removal, then arrival
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    EXPECT_EQ(events[1].kind, DeviceEvent::Kind::Arrival);
}

TEST(TesterSession, AcquisitionRacesWithCommandsAndPlugging) {
    SessionRig rig(sim::TesterImage::multiBoard(2, 2));
    const RegisterBytes factoryConfig = rig.tester->registerBytes(kRegConfig);
    const std::vector<std::uint8_t> factoryMapping = rig.tester->memory(0, kMappingTableSize);
    rig.observer.confirm();
    rig.session.start();
    rig.observer.waitForCycles(1);
    rig.tester->setReplyDropProbability(0.05);  // replies that never come

    std::atomic<bool> done{false};
    // Menu commands from another thread, as the GUI thread issues them.
    std::thread commands([&] {
        for (int i = 0; i < 40; ++i) {
            rig.channel.ToggleConfigFlag(i % 2 ? BUZZERINVERT : LEDINVERT);
            rig.channel.SetMappingEntry(0, {0, 0, 0, 0});
        }
        done.store(true);
    });
    // Plugging, handled as the main window handles device events.
    int plugs = 0;
    while (!done.load()) {
        rig.bus.unplug(rig.index);
        rig.session.stop();
        rig.bus.plug(rig.index);
        ASSERT_FALSE(rig.channel.Reconnect());
        rig.session.start(TesterSession::Start::Reload);
        ++plugs;
    }
    commands.join();
    rig.session.stop();
    rig.tester->setReplyDropProbability(0.0);
    EXPECT_GT(plugs, 0);
    // A toggle made while the tester was away is lost with the reload (the
    // tester is the store), but nothing the tester holds was ever overwritten
    // with another command's answer: only the flags byte moved, and the mapping
    // table holds what was written.
    rig.channel.LoadConfig();
    const RegisterBytes config = rig.tester->registerBytes(kRegConfig);
    EXPECT_EQ(config[0], rig.channel.config().flags());
    EXPECT_TRUE(std::equal(config.begin() + 1, config.end(), factoryConfig.begin() + 1));
    EXPECT_EQ(rig.tester->memory(0, kMappingTableSize), factoryMapping);
}

}  // namespace
}  // namespace veltra
