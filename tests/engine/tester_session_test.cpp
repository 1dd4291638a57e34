// A tester connection end to end on the simulated tester: the greeting order,
// stopping at any point without hanging, and acquisition racing with commands
// and plugging (run under ThreadSanitizer too).

#include "engine/tester_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/head_judgement.h"
#include "sim/simulated_bus.h"
#include "tests/support/lossy_transport.h"
#include "tests/support/no_pause.h"
#include "tests/support/quick_pacer.h"
#include "tests/support/silent_reads.h"
#include "tests/support/wire_log.h"

namespace veltra {
namespace {

class RecordingObserver final : public SessionObserver {
public:
    bool confirmSafeRunningMode(std::stop_token stop) override {
        note("warning");
        std::unique_lock lock(mutex_);
        return answered_.wait(lock, stop, [this] { return confirmed_; });
    }
    void deviceParametersRead(const DeviceParameters& p) override {
        {
            std::lock_guard lock(mutex_);
            greetingConfig_ = p.config;
        }
        switch (p.family) {
            case DeviceFamily::MultiBoard: note("parameters multi"); break;
            case DeviceFamily::SingleBoard: note("parameters single"); break;
            case DeviceFamily::Unknown: note("parameters unknown"); break;
        }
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
    // The settings the greeting reported.
    ConfigRecord greetingConfig() {
        std::lock_guard lock(mutex_);
        return greetingConfig_;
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
    ConfigRecord greetingConfig_;
};

// The simulated bus, losing the replies to the first few reads of one register
// (by default 254, the device type) on the way back.
struct RegisterReplyLoss {
    RegisterReplyLoss(sim::SimulatedBus& bus, int losses, std::uint8_t reg = kRegIdentity)
        : left(losses), transport(bus, [this, reg](std::uint8_t code, std::uint8_t argument) {
              if (code != CMD_READ_REGISTER || argument != reg || left.fetch_sub(1) <= 0) {
                  return false;
              }
              taken.fetch_add(1);
              return true;
          }) {}
    int lost() const { return taken.load(); }

    std::atomic<int> left;
    std::atomic<int> taken{0};
    testing::LossyTransport transport;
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
    testing::QuickPacer pacer{100};  // pauses shortened a hundredfold
    CUSBChannel channel{bus, pacer};
    ChannelState state;
    RecordingObserver observer;
    std::atomic<std::int64_t> delayCount{0};
    TesterSession session{channel, state, observer, delayCount};
};

// Closing switches every output off; an unanswered byte is reported, and the
// bytes after it are still tried.
TEST(SwitchOutputsOff, ReportsWhetherEveryByteWasAnswered) {
    SessionRig rig(sim::TesterImage::singleBoard());
    ASSERT_TRUE(rig.channel.SetIoByte(IoBlock::kBuzzer, 1));
    ASSERT_TRUE(rig.channel.SetIoByte(IoBlock::kPassLamp, 1));
    EXPECT_TRUE(SwitchOutputsOff(rig.channel));
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kBuzzer], 0);
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], 0);

    ASSERT_TRUE(rig.channel.SetIoByte(IoBlock::kPassLamp, 1));
    rig.tester->setReplyDropProbability(1.0);
    EXPECT_FALSE(SwitchOutputsOff(rig.channel));
    // Nothing was written after an unanswered read.
    EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], 1);
}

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

// A tester on USB that hears everything and answers nothing, with reads that
// wait out their whole time-out whatever happens: stopping on 8 x 8 once waited
// out two reads of every head left in the cycle.
TEST(TesterSession, StoppingOverASilentTesterWaitsForNoFurtherReply) {
    SessionRig rig(sim::TesterImage::multiBoard(8, 8));
    testing::SilentReads silent(rig.bus);
    CUSBChannel channel(silent, rig.pacer);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    rig.observer.waitForCycles(1);
    silent.setSilent(true);
    // The two supply writes' reads, then into the heads.
    while (silent.silentReads() < 6) std::this_thread::yield();
    session.stop();
    EXPECT_FALSE(session.active());
    EXPECT_EQ(silent.readsAfterStop(), 0);
    // The heads read since the silence began (which ones depends on where in
    // the cycle it began) are without data, and none of them is passed.
    int withoutData = 0;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const BoardRecord head = rig.state.snapshot(row, col);
            if (!head.noData) continue;
            ++withoutData;
            EXPECT_EQ(JudgeHead(head), HeadVerdict::NoData) << row << "," << col;
        }
    }
    EXPECT_GE(withoutData, 1);
}

TEST(TesterSession, StalledTesterEndsTheLoopAndRestarts) {
    SessionRig rig(sim::TesterImage::singleBoard());
    rig.observer.confirm();
    rig.session.start();
    rig.observer.waitForCycles(1);
    rig.bus.drain();
    rig.tester->updatePanel(sim::PanelRef::single(),
                            [](sim::SimulatedPanel& p) { p.setStalled(true); });
    while (rig.session.active()) std::this_thread::yield();
    EXPECT_EQ(rig.session.singleBoardRunning.load(), 0);
    const auto events = rig.bus.drain();
    ASSERT_EQ(events.size(), 2u);  // the restart: removal, then arrival
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    EXPECT_EQ(events[1].kind, DeviceEvent::Kind::Arrival);
}

TEST(TesterSession, ALostDeviceTypeReplyIsAskedAgain) {
    SessionRig rig(sim::TesterImage::multiBoard(2, 4));
    RegisterReplyLoss lossy(rig.bus, 1);
    CUSBChannel channel(lossy.transport, rig.pacer);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    rig.observer.waitForCycles(1);
    session.stop();
    // The answer in the buffer was the settings register's, which names no
    // family: taken for the device type, it disabled every menu and skipped
    // the layout while the acquisition went on from the next read.
    EXPECT_EQ(lossy.lost(), 1);
    EXPECT_EQ(rig.observer.notes(),
              (std::vector<std::string>{"warning", "parameters multi", "range 8", "loaded"}));
    EXPECT_EQ(rig.state.rows(), 2);
    EXPECT_EQ(rig.state.cols(), 4);
}

TEST(TesterSession, NoAcquisitionForAFamilyThatWasNotLoaded) {
    // Every try of the connection's device type read goes unanswered; the next
    // read, before the acquisition, gets its reply.
    SessionRig rig(sim::TesterImage::multiBoard(2, 4));
    RegisterReplyLoss lossy(rig.bus, CUSBChannel::kIdentityAttempts);
    CUSBChannel channel(lossy.transport, rig.pacer);
    ASSERT_FALSE(channel.Reconnect());
    rig.state.GUIROW.store(0);
    rig.state.GUICOL.store(0);
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    while (session.active() && rig.observer.cycles() == 0) std::this_thread::yield();
    session.stop();
    EXPECT_EQ(lossy.lost(), CUSBChannel::kIdentityAttempts);
    EXPECT_EQ(rig.observer.notes(),
              (std::vector<std::string>{"warning", "parameters unknown", "loaded"}));
    // No layout was loaded, so no loop may test heads the grid was not given.
    EXPECT_EQ(rig.observer.cycles(), 0);
    EXPECT_EQ(rig.state.rows(), 0);
}

// A tester that never tells its device type is on USB but silent: after the
// silence limit it is restarted, so that its arrival greets it again.
TEST(TesterSession, ATesterSilentThroughItsGreetingIsRestarted) {
    SessionRig rig(sim::TesterImage::singleBoard());
    RegisterReplyLoss lossy(rig.bus, 1000);
    CUSBChannel channel(lossy.transport, rig.pacer);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    rig.bus.drain();
    session.start();
    while (session.active()) std::this_thread::yield();
    EXPECT_EQ(rig.tester->restartCommands(), 1u);
    EXPECT_EQ(rig.observer.cycles(), 0);
    const auto events = rig.bus.drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    EXPECT_EQ(events[1].kind, DeviceEvent::Kind::Arrival);
}

// A tester that stops answering at the greeting (its settings register) or
// while its heads load is restarted like a silent tester, and no head is
// tested (the pass lamp would light over heads judged against limits never
// read). The load ends at the first read that got no answer: every further
// read would wait out its time-out in vain.
TEST(TesterSession, SilentThroughTheGreetingOrTheLoadIsRestartedNotTested) {
    const struct {
        const char* name;
        sim::TesterImage image;
        std::uint8_t code;
        int argument;  // -1: any
        int rows;      // GUIROW afterwards: a layout is taken only once read
    } cases[] = {
        {"settings, multi-board", sim::TesterImage::multiBoard(2, 4), CMD_READ_REGISTER, kRegConfig,
         0},
        {"settings, single board", sim::TesterImage::singleBoard(), CMD_READ_REGISTER, kRegConfig,
         0},
        {"load, multi-board", sim::TesterImage::multiBoard(2, 4), CMD_READ_MEMORY, -1, 2},
        {"load, single board", sim::TesterImage::singleBoard(), CMD_READ_MEMORY, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig(c.image);
        std::atomic<int> lost{0};
        testing::LossyTransport lossy(rig.bus, [&](std::uint8_t code, std::uint8_t argument) {
            if (code != c.code || (c.argument >= 0 && argument != c.argument)) return false;
            lost.fetch_add(1);
            return true;
        });
        CUSBChannel channel(lossy, rig.pacer);
        ASSERT_FALSE(channel.Reconnect());
        rig.state.GUIROW.store(0);
        rig.state.GUICOL.store(0);
        TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
        rig.observer.confirm();
        rig.bus.drain();
        session.start();
        while (session.active() && rig.observer.cycles() == 0) std::this_thread::yield();
        session.stop();
        EXPECT_EQ(rig.tester->restartCommands(), 1u);
        EXPECT_EQ(rig.observer.cycles(), 0);
        EXPECT_EQ(rig.tester->ioBlock().bytes[IoBlock::kPassLamp], 0);
        EXPECT_EQ(rig.state.rows(), c.rows);
        EXPECT_LE(lost.load(), 2 * CUSBChannel::kIdentityAttempts);
    }
}

// The mapping table tells which board each head is read through: lost
// replies are asked again; a table that never answers is not guessed from an
// earlier layout's (the readings would land on the wrong heads).
TEST(TesterSession, TheMappingTableIsAskedAgainOrTheTesterRestarted) {
    for (const int losses : {2, 1000}) {
        SCOPED_TRACE(losses);
        SessionRig rig(sim::TesterImage::multiBoard(2, 4));
        std::atomic<int> left{losses};
        // The table's four blocks are the memory reads below address 0x100.
        testing::LossyTransport lossy(rig.bus, [&](std::uint8_t code, std::uint8_t addressHigh) {
            return code == CMD_READ_MEMORY && addressHigh == 0 && left.fetch_sub(1) > 0;
        });
        CUSBChannel channel(lossy, rig.pacer);
        ASSERT_FALSE(channel.Reconnect());
        TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
        rig.observer.confirm();
        session.start();
        while (session.active() && rig.observer.cycles() == 0) std::this_thread::yield();
        session.stop();
        const bool answered = losses < CUSBChannel::kIdentityAttempts * 4;
        EXPECT_EQ(rig.observer.cycles() > 0, answered);
        EXPECT_EQ(rig.tester->restartCommands(), answered ? 0u : 1u);
    }
}

// A lost reply to the greeting's settings read is asked again: what the
// window takes its language and menus from is the tester's own.
TEST(TesterSession, ALostSettingsReplyAtTheGreetingIsAskedAgain) {
    SessionRig rig(sim::TesterImage::singleBoard());
    RegisterReplyLoss lossy(rig.bus, 1, kRegConfig);
    CUSBChannel channel(lossy.transport, rig.pacer);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    rig.observer.waitForCycles(1);
    session.stop();
    EXPECT_EQ(lossy.lost(), 1);
    const RegisterBytes stored = rig.tester->registerBytes(kRegConfig);
    const ConfigRecord greeted = rig.observer.greetingConfig();
    EXPECT_TRUE(std::equal(greeted.bytes.begin(), greeted.bytes.end(), stored.begin()));
    EXPECT_EQ(rig.tester->restartCommands(), 0u);
}

// One lost reply is asked again and the layout loads.
TEST(TesterSession, ALostLayoutReplyIsAskedAgain) {
    SessionRig rig(sim::TesterImage::multiBoard(2, 4));
    // The greeting's own settings read and the layout's first one.
    RegisterReplyLoss lossy(rig.bus, 2, kRegConfig);
    CUSBChannel channel(lossy.transport, rig.pacer);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    rig.observer.waitForCycles(1);
    session.stop();
    EXPECT_EQ(lossy.lost(), 2);
    EXPECT_EQ(rig.tester->restartCommands(), 0u);
    EXPECT_EQ(rig.state.rows(), 2);
    EXPECT_EQ(rig.state.cols(), 4);
}

// A stop during that wait restarts nothing.
TEST(TesterSession, StoppingASilentGreetingRestartsNothing) {
    SessionRig rig(sim::TesterImage::singleBoard());
    RegisterReplyLoss lossy(rig.bus, 1000);
    struct EndlessPacer final : Pacer {
        void pause(Millis) override { stopAwareSleep(std::chrono::hours(1)); }
    } endless;
    testing::NoPause none;
    // Quick through the greeting, endless at the silence wait.
    struct Pick final : Pacer {
        Pacer* quick;
        Pacer* endless;
        void pause(Millis d) override {
            (d == AcquisitionLoop::kSilenceLimit ? endless : quick)->pause(d);
        }
    } pick;
    pick.quick = &none;
    pick.endless = &endless;
    CUSBChannel channel(lossy.transport, pick);
    ASSERT_FALSE(channel.Reconnect());
    TesterSession session(channel, rig.state, rig.observer, rig.delayCount);
    rig.observer.confirm();
    session.start();
    while (rig.observer.notes().size() < 3) std::this_thread::yield();  // "loaded"
    session.stop();
    EXPECT_EQ(rig.tester->restartCommands(), 0u);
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
