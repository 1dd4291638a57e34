#include "engine/acquisition_loop.h"

#include <algorithm>

#include "engine/output_rule.h"

namespace veltra {

using Lock = std::lock_guard<std::recursive_mutex>;

AcquisitionLoop::AcquisitionLoop(CUSBChannel& device, ChannelState& state,
                                 std::atomic<std::int64_t>& delayCount, AcquisitionHooks hooks)
    : device_(device), state_(state), delayCount_(delayCount), hooks_(std::move(hooks)) {}

bool AcquisitionLoop::stalled(const BoardRecord& head, const ChannelValues& raw) {
    int openCount = 0;
    std::uint32_t sum = 0;
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
        if (head.MASK[ch] != 0) continue;
        ++openCount;
        sum += raw[ch];
    }
    return sum == 0 && openCount > 0;
}

void AcquisitionLoop::restartStalledTester(std::atomic<int>& running) {
    running.store(0);
    Lock command(device_.commandLock);
    Lock transport(device_.transportLock);
    device_.RestartDevice();
}

bool AcquisitionLoop::readRawData(RawValues& values) {
    // The transport lock keeps another thread's command from moving the
    // freshness between the read and the look at it (raw-data lock first).
    Lock raw(device_.rawDataLock);
    Lock transport(device_.transportLock);
    values = device_.ReadRawData();
    return device_.lastReplyFresh();
}

namespace {
// The stop of the thread that runs the cycle (see StopScope).
bool stopRequested() { return StopScope::current().stop_requested(); }
}  // namespace

AcquisitionLoop::Clock::time_point AcquisitionLoop::now() const {
    return hooks_.now ? hooks_.now() : Clock::now();
}

void AcquisitionLoop::cycleStarted() {
    if (!lastAnswer_) lastAnswer_ = now();
    facts_ = {};
}

void AcquisitionLoop::setSilent(bool silent) {
    if (silent_ == silent) return;
    silent_ = silent;
    if (hooks_.answeringChanged) hooks_.answeringChanged(!silent);
}

void AcquisitionLoop::readingAnswered(bool answered, std::atomic<int>& running) {
    if (answered) {
        lastAnswer_ = now();
        setSilent(false);
        return;
    }
    // A tester that hears commands but answers none is hung like a stalled
    // one; a restart brings it back as a removal and an arrival. Looked at
    // after every reading: a silent 8 x 8 cycle lasts far longer than the limit.
    // Once: after a restart the loop is on its way out and the tester away.
    if (now() - *lastAnswer_ >= kSilenceLimit && running.load() == 1) {
        setSilent(true);
        lastAnswer_ = now();
        restartStalledTester(running);
    }
}

void AcquisitionLoop::readingsDone(const Readings& readings) {
    // Some readings lost among answered ones are single heads without data;
    // none answered in a whole cycle is a tester that does not answer.
    if (readings.asked > 0 && readings.answered == 0) setSilent(true);
}

void AcquisitionLoop::singleBoardCycle(std::atomic<int>& running) {
    cycleStarted();
    // Without a reply the buffer holds some earlier answer, not a reading: the
    // head keeps its values, is marked as without data and is not judged
    // stalled.
    RawValues raw;
    const bool fresh = readRawData(raw);
    if (stopRequested()) return;  // a cut-short cycle judges nothing
    if (fresh) {
        if (stalled(state_.snapshot(0, 0), raw)) restartStalledTester(running);
        state_.setRawData(0, 0, raw);
    } else {
        state_.setNoData(0, 0);
    }
    facts_.headRead[0][0] = true;
    readingAnswered(fresh, running);
    readingsDone({1, fresh ? 1 : 0});
    if (hooks_.rawDataStored) hooks_.rawDataStored();
    finishCycle();
}

void AcquisitionLoop::multiBoardCycle(std::atomic<int>& running) {
    cycleStarted();
    device_.SetIoByte(IoBlock::kSupplyA, 1);
    if (stopRequested()) return;
    device_.SetIoByte(IoBlock::kSupplyB, 1);
    device_.pacer().pause(kPowerUpPause);
    // A stop cuts the power-up pause short: the fixture has not settled, and its
    // readings would reach the grid (or look like a stall and restart the
    // tester). A stopped cycle reads, judges and writes nothing more; whoever
    // stopped it switches the outputs and supplies off.
    if (stopRequested()) return;
    const Readings readings = visitHeads(running);
    if (stopRequested()) return;
    readingsDone(readings);

    device_.SetIoByte(IoBlock::kSupplyA, 0);
    if (stopRequested()) return;
    device_.SetIoByte(IoBlock::kSupplyB, 0);
    device_.pacer().pause(kPowerDownPause);
    if (stopRequested()) return;
    if (hooks_.rawDataStored) hooks_.rawDataStored();
    finishCycle();
}

AcquisitionLoop::Readings AcquisitionLoop::visitHeads(std::atomic<int>& running) {
    Readings readings;
    const ConfigRecord config = device_.config();
    const MappingTable mapping = device_.mappingTable();
    const int layoutRows = config.expandBoardRow();
    const int layoutCols = config.expandBoardCol();
    // The mapping table has 64 entries; a layout beyond 8 x 8 visits no more.
    const int count = std::min(layoutRows * layoutCols, static_cast<int>(kMappingEntries));
    for (int i = 0; i < count && !stopRequested(); ++i) {
        const MappingEntry entry = mapping.entry(static_cast<std::size_t>(i));
        // ADDRESS indexes the eight expansion-board addresses; anything else
        // names no board, and switching some other byte of the settings onto
        // the bus would select a random group.
        if (entry.ADDRESS >= 8) continue;
        const std::uint8_t address = config.expandBoardAddress(entry.ADDRESS);
        const auto group =
            static_cast<std::uint8_t>(entry.CHANNEL < 8 ? (1u << entry.CHANNEL) : 0u);
        const std::uint64_t epoch = hooks_.holdEpoch ? hooks_.holdEpoch() : 0;
        {
            Lock command(device_.commandLock);
            Lock transport(device_.transportLock);
            device_.SelectBoard(address, group);
        }
        device_.ReadRawData();  // the first reading after switching is discarded
        RawValues raw;
        // A stop between the two reads leaves the head as it was: a reading
        // that was never asked for is no silence of the tester. A reading
        // during which other work selected boards may be another board's or
        // none; it is dropped and counts for nothing.
        if (!stopRequested()) {
            const bool fresh = readRawData(raw);
            const bool undisturbed = !hooks_.holdEpoch || hooks_.holdEpoch() == epoch;
            if (!stopRequested() && undisturbed) {
                ++readings.asked;
                if (fresh) ++readings.answered;
                readingAnswered(fresh, running);
                storeReading(entry, layoutRows, layoutCols, fresh, raw, running);
            }
        }
        {
            Lock command(device_.commandLock);
            Lock transport(device_.transportLock);
            device_.SelectBoard(address, 0);
        }
    }
    return readings;
}

void AcquisitionLoop::storeReading(const MappingEntry& entry, int layoutRows, int layoutCols,
                                   bool fresh, const RawValues& raw, std::atomic<int>& running) {
    const bool inLayout = entry.ROW < layoutRows && entry.COL < layoutCols &&
                          ChannelState::inRange(entry.ROW, entry.COL);
    if (!inLayout || (hooks_.expandDialogOpen && hooks_.expandDialogOpen())) return;
    // A reading without a reply decodes some earlier answer (after a restart in
    // this cycle: the stalled head's zeros again). It is not this head's, so it
    // stays out of the grid and out of the stall check, and the head shows that
    // it has no data.
    facts_.headRead[entry.ROW][entry.COL] = true;
    if (!fresh) {
        state_.setNoData(entry.ROW, entry.COL);
        return;
    }
    if (stalled(state_.snapshot(entry.ROW, entry.COL), raw)) restartStalledTester(running);
    state_.setRawData(entry.ROW, entry.COL, raw);
}

void AcquisitionLoop::finishCycle() {
    IoBlock io;
    bool ioFresh = false;
    {
        Lock command(device_.commandLock);
        Lock transport(device_.transportLock);
        device_.pacer().pause(CUSBChannel::kIoPause);
        if (stopRequested()) return;  // the pause was cut short
        io = device_.ReadIoBlock();
        ioFresh = device_.lastReplyFresh();
    }
    if (stopRequested()) return;
    ServiceRecord service;
    bool serviceFresh = false;
    {
        Lock command(device_.commandLock);
        Lock transport(device_.transportLock);
        service.bytes = device_.ReadRegister(kRegService);
        serviceFresh = device_.lastReplyFresh();
    }
    if (stopRequested()) return;
    // Without both replies the trigger input and the delay counter's setting are
    // unknown (the buffers hold some earlier answer): the count and the outputs
    // stay as they are until the next cycle.
    outputs_.complete = ioFresh && serviceFresh;
    if (!outputs_.complete) {
        if (hooks_.cycleDone) hooks_.cycleDone();
        return;
    }
    facts_.delayKnown = true;
    facts_.delayCounterOn = service.delayCounterOn();
    facts_.triggerActive = io.triggerActive();
    if (service.delayCounterOn()) {
        if (io.triggerActive()) {
            const std::int64_t count = delayCount_.fetch_add(1) + 1;
            if (count > static_cast<std::int64_t>(service.delayCount())) {
                facts_.outputsDriven = true;
                driveOutputs();
            } else {
                lampsOff();
            }
        } else {
            delayCount_.store(0);
            lampsOff();
        }
    } else {
        facts_.outputsDriven = true;
        driveOutputs();
    }
    if (stopRequested()) return;
    if (hooks_.cycleDone) hooks_.cycleDone();
}

void AcquisitionLoop::driveOutputs() {
    // The flags come from the cache at every write, so menu toggles take effect
    // at once; failHeadCount is read anew for each output.
    write(&CUSBChannel::SetBuzzerOutput, outputs_.buzzer,
          buzzerOutput(device_.config().flags(), state_.failHeadCount.load()));
    if (stopRequested()) return;
    write(&CUSBChannel::SetFailLamp, outputs_.failLamp,
          failLampOutput(device_.config().flags(), state_.failHeadCount.load()));
    if (stopRequested()) return;
    write(&CUSBChannel::SetPassLamp, outputs_.passLamp,
          passLampOutput(device_.config().flags(), state_.failHeadCount.load()));
}

void AcquisitionLoop::lampsOff() {
    write(&CUSBChannel::SetFailLamp, outputs_.failLamp, 0);
    if (stopRequested()) return;
    write(&CUSBChannel::SetPassLamp, outputs_.passLamp, 0);
}

void AcquisitionLoop::write(bool (CUSBChannel::*set)(std::uint8_t), std::uint8_t& written,
                            std::uint8_t value) {
    if ((device_.*set)(value)) {
        written = value;
    } else {
        outputs_.complete = false;
    }
}

namespace {
bool keepRunning(const std::atomic<int>& running) {
    return running.load() == 1 && !stopRequested();
}
}  // namespace

void AcquisitionLoop::runSingleBoard(std::atomic<int>& running) {
    while (keepRunning(running)) singleBoardCycle(running);
}

void AcquisitionLoop::runMultiBoard(std::atomic<int>& running) {
    while (keepRunning(running)) multiBoardCycle(running);
}

}  // namespace veltra
