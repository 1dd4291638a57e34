// Test records from a running session on the simulated tester: with the delay
// counter on, each panel put in place (the trigger input back to 0) is one
// record per head; without it, one record per verdict episode.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "engine/tester_session.h"
#include "records/record_store.h"
#include "records/recorder.h"
#include "sim/simulated_bus.h"
#include "tests/records/records_fixture.h"
#include "tests/support/delay_counter_image.h"
#include "tests/support/quick_pacer.h"

namespace veltra {
namespace {

using testing::TempFolder;

// Counts finished cycles so the test thread can wait for the session to make progress. It agrees
// to the safe-running-mode question so the session goes ahead.
class CycleCounter final : public SessionObserver {
public:
    bool confirmSafeRunningMode(std::stop_token) override { return true; }
    void deviceParametersRead(const DeviceParameters&) override {}
    void cycleDone(const OutputBytes&) override {
        std::lock_guard lock(mutex_);
        ++cycles_;
        changed_.notify_all();
    }
    // Waits until n more cycles than now have ended.
    void waitForMoreCycles(int n) {
        std::unique_lock lock(mutex_);
        // The target is taken from the count at the time of the call, so cycles already finished
        // do not count. The wait has no timeout and hangs if the session stops cycling.
        const int until = cycles_ + n;
        changed_.wait(lock, [&] { return cycles_ >= until; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int cycles_ = 0;
};

// Members are built in declaration order, so path uses dir and the session uses the channel and
// the recorder. The destructor body stops the session before the recorder and writer it feeds are
// destroyed.
struct RecordsRig {
    RecordsRig(sim::TesterImage image, bool delayCounter)
        : tester(std::make_shared<sim::SimulatedTester>(
              testing::withDelayCounter(image, delayCounter))) {
        // With zero noise the readings stay fixed, so a head stays in one verdict episode until
        // the test changes its input.
        tester->setNoiseAmplitude(0);
        bus.setRestartMode(sim::RestartMode::Instant);
        bus.addTester(tester);
        EXPECT_FALSE(channel.Reconnect());
        session.setCycleObserver(&recorder);
    }
    ~RecordsRig() { session.stop(); }

    // Flushing first makes every record pushed so far readable through a separate store
    // connection.
    std::vector<TestRecord> stored() {
        writer.flush();
        std::vector<TestRecord> out;
        RecordStore::openForReading(path)->forEach({},
                                                   [&](const TestRecord& r) { out.push_back(r); });
        return out;
    }

    TempFolder dir;
    std::string path = dir.file("records.sqlite3");
    sim::SimulatedBus bus;
    std::shared_ptr<sim::SimulatedTester> tester;
    testing::QuickPacer pacer{100};
    CUSBChannel channel{bus, pacer};
    ChannelState state;
    CycleCounter observer;
    std::atomic<std::int64_t> delayCount{0};
    RecordWriter writer{path, {}};
    Recorder recorder{writer};
    TesterSession session{channel, state, observer, delayCount};
};

TEST(SessionRecords, TenPanelsPutInPlaceAreTenRecordsPerHead) {
    // Two by two heads over ten panels gives 4 × 10 = 40 records. Each panel holds the trigger at
    // 0 for three cycles and then back at 1 for three cycles.
    RecordsRig rig(sim::TesterImage::multiBoard(2, 2), true);
    rig.session.start();
    rig.observer.waitForMoreCycles(3);
    EXPECT_TRUE(rig.stored().empty());  // the trigger input is idle (1)
    for (int panel = 0; panel < 10; ++panel) {
        rig.tester->setTriggerInput(0);
        rig.observer.waitForMoreCycles(3);
        rig.tester->setTriggerInput(1);
        rig.observer.waitForMoreCycles(3);
    }
    const std::vector<TestRecord> records = rig.stored();
    ASSERT_EQ(records.size(), 40u);
    int perHead[2][2] = {};
    for (const TestRecord& r : records) {
        ++perHead[r.row][r.col];
        EXPECT_EQ(r.verdict, HeadVerdict::Pass);
        ASSERT_TRUE(r.tester);
        EXPECT_EQ(r.tester->serialNumber, "VTSIM-2023-000001");
        EXPECT_EQ(r.tester->deviceType, "VELTRACONDUCTPLU");
        EXPECT_TRUE(r.raw.has_value());
    }
    for (auto& row : perHead) {
        for (int n : row) EXPECT_EQ(n, 10);
    }
}

TEST(SessionRecords, WithoutTheDelayCounterEachEpisodeIsOneRecord) {
    RecordsRig rig(sim::TesterImage::singleBoard(), false);
    rig.session.start();
    rig.observer.waitForMoreCycles(5);
    // A channel far above its limit: FAIL, with the channel named.
    rig.tester->updatePanel(rig.tester->headPanel(0, 0),
                            [](sim::SimulatedPanel& p) { p.setOverride(7, 65000); });
    rig.observer.waitForMoreCycles(5);
    const std::vector<TestRecord> records = rig.stored();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].verdict, HeadVerdict::Pass);
    EXPECT_EQ(records[1].verdict, HeadVerdict::Fail);
    EXPECT_EQ(records[1].above, 1u << 7);
    EXPECT_EQ((*records[1].raw)[7], 65000);
    // Same set-up, same fingerprint.
    EXPECT_EQ(records[0].setup, records[1].setup);
}

TEST(SessionRecords, NothingIsQueuedWhileRecordingIsOff) {
    RecordsRig rig(sim::TesterImage::singleBoard(), false);
    // Recording is switched off before the session starts, so the first episode is never queued.
    rig.recorder.setEnabled(false);
    rig.session.start();
    rig.observer.waitForMoreCycles(5);
    EXPECT_TRUE(rig.stored().empty());
    // The episode that ran meanwhile is not taken again when it goes back on.
    rig.recorder.setEnabled(true);
    rig.observer.waitForMoreCycles(5);
    EXPECT_TRUE(rig.stored().empty());
}

}  // namespace
}  // namespace veltra
