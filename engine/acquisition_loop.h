#pragma once
// The acquisition cycles of both tester families: read every head's 32 raw
// values into the channel state, restart a stalled tester, and drive the buzzer
// and lamps from the verdict the judgement left in failHeadCount, held back by
// the delay counter when it is on.
//
// A cycle holds no lock across its pauses, so commands from the GUI thread run
// between the cycle's commands. Pauses end early when the thread's stop is
// requested (StopScope), so stopping never waits out a 1500 ms power-up pause.
// A stop also ends the cycle between heads and between reads: a stopped cycle
// judges nothing and writes no outputs (switching them off is the closer's).
//
// A head whose reading goes unanswered is marked as without data; after
// kSilenceLimit without any answered reading the tester is restarted as a
// stalled one is.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "device/usb_channel.h"
#include "engine/channel_state.h"

namespace veltra {

struct AcquisitionHooks {
    // Multi-board family: while the expansion-board dialog is open the grid
    // keeps its values and the stall check is off.
    std::function<bool()> expandDialogOpen;
    // Runs at the end of every cycle, on the acquisition thread.
    std::function<void()> cycleDone;
    // Runs once the raw values of every head are in, before the outputs.
    std::function<void()> rawDataStored;
    // The tester stopped answering readings (false) or answers again (true);
    // called when that changes, on the acquisition thread.
    std::function<void(bool answering)> answeringChanged;
    // The clock the silence is measured on (steady_clock when empty).
    std::function<std::chrono::steady_clock::time_point()> now;
    // Multi-board family: moves whenever other work that selects expansion
    // boards begins or ends (RawDataHold). A reading during which it moved may
    // come from another board or from none, and is dropped.
    std::function<std::uint64_t()> holdEpoch;
};

// The output bytes as last written by a cycle. A write whose read went
// unanswered writes nothing and leaves its byte here as it was.
struct OutputBytes {
    std::uint8_t buzzer = 0;
    std::uint8_t failLamp = 0;
    std::uint8_t passLamp = 0;
    // False when the last cycle did not write every output it meant to (a read
    // went unanswered).
    bool complete = true;
};

// What a cycle learnt beside the raw values, for whoever keeps records of it.
struct CycleFacts {
    // The I/O block and the service register were both answered, so the fields
    // below are known; otherwise they say nothing.
    bool delayKnown = false;
    bool delayCounterOn = false;
    // The trigger input read 0 (a panel in place, by the fixture's wiring).
    bool triggerActive = false;
    // The outputs were driven from the verdict (not held back by the delay
    // counter). Without the delay counter every known cycle drives them.
    bool outputsDriven = false;
    // Heads whose reading of this cycle reached the grid (values or the
    // no-data mark), at index [row][col]. Heads held back by the expansion
    // dialog or a raw data hold keep older values and are not set.
    std::array<std::array<bool, kMaxHeadCols>, kMaxHeadRows> headRead{};
};

class AcquisitionLoop {
public:
    AcquisitionLoop(CUSBChannel& device, ChannelState& state, std::atomic<std::int64_t>& delayCount,
                    AcquisitionHooks hooks = {});

    // One cycle. A stalled head clears running and restarts the tester; the
    // cycle still runs to its end.
    void singleBoardCycle(std::atomic<int>& running);
    void multiBoardCycle(std::atomic<int>& running);

    // Cycle while running is 1 (and the thread's stop was not requested).
    void runSingleBoard(std::atomic<int>& running);
    void runMultiBoard(std::atomic<int>& running);

    OutputBytes lastOutputs() const { return outputs_; }
    // The facts of the cycle that called cycleDone (acquisition thread).
    const CycleFacts& lastCycle() const { return facts_; }

    static constexpr Millis kPowerUpPause{1500};
    static constexpr Millis kPowerDownPause{100};
    // No answered reading for this long: the tester is restarted.
    static constexpr Millis kSilenceLimit{3000};

private:
    using Clock = std::chrono::steady_clock;
    struct Readings {
        int asked = 0;     // readings whose reply was waited for
        int answered = 0;  // of those, answered
    };
    Clock::time_point now() const;
    // Starts the silence clock at the first cycle.
    void cycleStarted();
    // After each reading: restarts a tester that has been silent too long.
    void readingAnswered(bool answered, std::atomic<int>& running);
    // After a cycle's readings: reports a tester that answered none of them.
    void readingsDone(const Readings& readings);
    void setSilent(bool silent);  // reports a change through the hook
    // All open channels of a head read 0 while at least one is open.
    static bool stalled(const BoardRecord& head, const ChannelValues& raw);
    void restartStalledTester(std::atomic<int>& running);
    // ReadRawData; false when no reply came (values then hold a stale reply).
    bool readRawData(RawValues& values);
    // Multi-board family: switch, read and store every head of the layout.
    Readings visitHeads(std::atomic<int>& running);
    // One head's second reading: into the grid, or the head marked without data.
    void storeReading(const MappingEntry& entry, int layoutRows, int layoutCols, bool fresh,
                      const RawValues& raw, std::atomic<int>& running);
    void finishCycle();  // I/O block, service register, delay counter, outputs
    void driveOutputs();
    void lampsOff();
    // One output by its read-modify-write; written follows only a write that happened.
    void write(bool (CUSBChannel::*set)(std::uint8_t), std::uint8_t& written, std::uint8_t value);

    CUSBChannel& device_;
    ChannelState& state_;
    std::atomic<std::int64_t>& delayCount_;
    AcquisitionHooks hooks_;
    OutputBytes outputs_;  // written and read on the acquisition thread only
    CycleFacts facts_;     // likewise
    // Acquisition thread only: when a reading was last answered, and whether
    // the tester was last reported silent.
    std::optional<Clock::time_point> lastAnswer_;
    bool silent_ = false;
};

}  // namespace veltra
