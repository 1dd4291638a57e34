#include "engine/tester_session.h"

#include "engine/head_loader.h"

namespace veltra {

bool SwitchOutputsOff(CUSBChannel& device) {
    bool answered = true;
    for (std::size_t index : {IoBlock::kBuzzer, IoBlock::kFailLamp, IoBlock::kAuxOutput,
                              IoBlock::kPassLamp, IoBlock::kSupplyA, IoBlock::kSupplyB}) {
        answered = device.SetIoByte(index, 0) && answered;
    }
    return answered;
}

TesterSession::TesterSession(CUSBChannel& device, ChannelState& state, SessionObserver& observer,
                             std::atomic<std::int64_t>& delayCount)
    : device_(device), state_(state), observer_(observer), delayCount_(delayCount) {}

TesterSession::~TesterSession() { stop(); }

void TesterSession::start(Start how) {
    std::lock_guard lock(workerLock_);
    stopLocked();
    active_.store(true);
    worker_ = std::jthread([this, how](std::stop_token stop) { run(stop, how); });
}

void TesterSession::stop() {
    std::lock_guard lock(workerLock_);
    stopLocked();
}

void TesterSession::stopLocked() {
    singleBoardRunning.store(0);
    multiBoardRunning.store(0);
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

bool TesterSession::active() const { return active_.load(); }

DeviceParameters TesterSession::applyDeviceParameters() {
    DeviceParameters p;
    // Without the settings the language, the menus and the outputs' flags
    // would come from an empty or an earlier tester's cache: a tester that
    // answers none of these reads is silent, like one that never tells its
    // device type.
    const bool configAnswered = device_.LoadConfigAskingAgain();
    p.config = device_.config();
    // Without a reply the family stays unknown: decoding whatever answer the
    // buffer held would disable the menus or load the wrong family.
    p.silent = !configAnswered || !device_.ReadIdentity(p.identity);
    p.family = familyOf(p.identity.deviceType());
    observer_.deviceParametersRead(p);

    switch (p.family) {
        case DeviceFamily::SingleBoard:
            observer_.progressRange(1);
            // A head left with limits it never read is not tested: like a
            // tester silent through its greeting, it is restarted.
            if (!LoadSingleBoardHead(device_, state_)) p.silent = true;
            observer_.progressStep();
            break;
        case DeviceFamily::MultiBoard: {
            const LayoutLoadResult layout = LoadExpansionLayout(device_, state_, &observer_);
            // Without the layout there is nothing to test: like a tester
            // silent through its greeting, it is restarted.
            if (layout.unanswered || layout.stoppedUnanswered) p.silent = true;
            p.layoutRefused = layout.refused;
            if (layout.refused) observer_.layoutRefused();
            observer_.layoutLoaded();
            break;
        }
        case DeviceFamily::Unknown: break;
    }
    device_.ReadFirmwareInfo();
    device_.LoadConfig();
    p.config = device_.config();
    return p;
}

void TesterSession::restartSilentTester(std::stop_token stop) {
    observer_.testerAnswering(false);
    device_.pacer().pause(AcquisitionLoop::kSilenceLimit);
    if (stop.stop_requested()) return;
    std::lock_guard command(device_.commandLock);
    std::lock_guard transport(device_.transportLock);
    device_.RestartDevice();
}

void TesterSession::reportJudgedCycle(const AcquisitionLoop& loop, const IdentityRecord& identity) {
    JudgedCycleObserver* observer = cycleObserver_.load();
    if (observer == nullptr) return;
    JudgedCycle cycle = JudgeCycle(state_, loop.lastCycle());
    cycle.serialNumber = identity.serialNumber();
    cycle.deviceType = identity.deviceType();
    observer->cycleJudged(cycle);
}

void TesterSession::run(std::stop_token stop, Start how) {
    StopScope scope(stop);
    struct Idle {
        TesterSession& s;
        ~Idle() {
            s.acquiring_.store(DeviceFamily::Unknown);
            s.active_.store(false);
        }
    } idle{*this};

    if (how == Start::Connect) {
        if (!observer_.confirmSafeRunningMode(stop)) return;
        device_.PowerUpSequence();
    }
    if (stop.stop_requested()) return;
    const DeviceParameters parameters = applyDeviceParameters();
    observer_.loadFinished(parameters);
    if (parameters.silent) {
        restartSilentTester(stop);
        return;
    }
    // A refused layout has no heads: testing it would drive the pass lamp over
    // the fail lamp that reports the refusal.
    if (stop.stop_requested() || parameters.layoutRefused) return;

    const AcquisitionLoop* current = nullptr;
    AcquisitionHooks hooks{
        .expandDialogOpen =
            [this] { return expandDialogs_.open() || observer_.expandDialogOpen(); },
        .cycleDone =
            [this, &current, &parameters] {
                observer_.cycleDone(current->lastOutputs());
                reportJudgedCycle(*current, parameters.identity);
            },
        .rawDataStored = [this] { observer_.rawDataStored(); },
        .answeringChanged = [this](bool answering) { observer_.testerAnswering(answering); },
        .now = {},
        .holdEpoch = [this] { return observer_.rawDataHoldEpoch(); }};
    AcquisitionLoop loop(device_, state_, delayCount_, hooks);
    current = &loop;
    // The family as the tester reports it now, as at every decision point. It
    // must be the family just loaded: a loop started for another one would
    // test heads the grid was never given, under menus that do not fit it.
    // When this read gets no reply, the family just loaded stands.
    IdentityRecord identity;
    const DeviceFamily family =
        device_.ReadIdentity(identity) ? familyOf(identity.deviceType()) : parameters.family;
    if (family != parameters.family) return;
    switch (family) {
        case DeviceFamily::SingleBoard:
            singleBoardRunning.store(1);
            acquiring_.store(DeviceFamily::SingleBoard);
            loop.runSingleBoard(singleBoardRunning);
            break;
        case DeviceFamily::MultiBoard:
            multiBoardRunning.store(1);
            acquiring_.store(DeviceFamily::MultiBoard);
            loop.runMultiBoard(multiBoardRunning);
            break;
        case DeviceFamily::Unknown: break;
    }
}

}  // namespace veltra
