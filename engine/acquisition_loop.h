#pragma once
// The acquisition cycles of both tester families: read every head's 32 raw
// values into the channel state, restart a stalled tester, and drive the buzzer
// and lamps from the verdict the judgement left in failHeadCount, held back by
// the delay counter when it is on.
//
// A cycle holds no lock across its pauses, so commands from the GUI thread run
// between the cycle's commands. Pauses end early when the thread's stop is
// requested (StopScope), so stopping never waits out a 1500 ms power-up pause.

#include <atomic>
#include <cstdint>
#include <functional>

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
    // Multi-board family: moves whenever other work that selects expansion
    // boards begins or ends (RawDataHold). A reading during which it moved may
    // come from another board or from none, and is dropped.
    std::function<std::uint64_t()> holdEpoch;
};

// The output bytes as last written by a cycle.
struct OutputBytes {
    std::uint8_t buzzer = 0;
    std::uint8_t failLamp = 0;
    std::uint8_t passLamp = 0;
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

    static constexpr Millis kPowerUpPause{1500};
    static constexpr Millis kPowerDownPause{100};

private:
    // All open channels of a head read 0 while at least one is open.
    static bool stalled(const BoardRecord& head, const ChannelValues& raw);
    void restartStalledTester(std::atomic<int>& running);
    // ReadRawData; false when no reply came (values then hold a stale reply).
    bool readRawData(RawValues& values);
    // Multi-board family: switch, read and store every head of the layout.
    void visitHeads(std::atomic<int>& running);
    void finishCycle();  // I/O block, service register, delay counter, outputs
    void driveOutputs();
    void lampsOff();

    CUSBChannel& device_;
    ChannelState& state_;
    std::atomic<std::int64_t>& delayCount_;
    AcquisitionHooks hooks_;
    OutputBytes outputs_;  // written and read on the acquisition thread only
};

}  // namespace veltra
