#include "cli/monitor.h"

#include <poll.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "engine/head_judgement.h"
#include "engine/tester_session.h"

namespace veltra::cli {

namespace {

const char* verdictText(HeadVerdict v) {
    switch (v) {
        case HeadVerdict::Pass: return "PASS";
        case HeadVerdict::Fail: return "FAIL";
        case HeadVerdict::Load: return "LOAD";
        case HeadVerdict::NoData: return "NODATA";  // the reading went unanswered
    }
    return "?";
}

class ConsoleObserver final : public SessionObserver {
public:
    ConsoleObserver(ChannelState& state, std::optional<std::uint64_t> limit,
                    std::function<void()> limitReached, std::ostream& out, std::ostream& err)
        : state_(state),
          limit_(limit),
          limitReached_(std::move(limitReached)),
          out_(out),
          err_(err) {}

    bool confirmSafeRunningMode(std::stop_token) override { return true; }

    void deviceParametersRead(const DeviceParameters& p) override {
        std::lock_guard lock(mutex_);
        err_ << "connected: " << p.identity.deviceType();
        if (p.family == DeviceFamily::MultiBoard) {
            err_ << ", " << int(p.config.expandBoardRow()) << " x "
                 << int(p.config.expandBoardCol()) << " heads";
        }
        if (p.family == DeviceFamily::Unknown) err_ << " (not a known tester type: no test)";
        err_ << "\n";
    }
    void layoutRefused() override {
        std::lock_guard lock(mutex_);
        err_ << "expansion layout refused: 10 or more rows or columns\n";
    }

    void rawDataStored() override { verdicts_ = JudgeGrid(state_); }

    void cycleDone(const OutputBytes& outputs) override {
        if (limit_ && cycles_ >= *limit_) return;
        std::ostringstream line;
        line << "cycle " << ++cycles_ << ":";
        for (HeadVerdict v : verdicts_) line << " " << verdictText(v);
        line << "  buzzer " << int(outputs.buzzer) << " fail " << int(outputs.failLamp) << " pass "
             << int(outputs.passLamp) << "\n";
        {
            std::lock_guard lock(mutex_);
            out_ << line.str();
            out_.flush();
        }
        completed_.store(cycles_);
        // No further cycle starts once the count is reached.
        if (limit_ && cycles_ >= *limit_) limitReached_();
    }

    std::uint64_t completed() const { return completed_.load(); }

private:
    ChannelState& state_;
    std::optional<std::uint64_t> limit_;
    std::function<void()> limitReached_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex mutex_;
    std::vector<HeadVerdict> verdicts_;  // acquisition thread only
    std::uint64_t cycles_ = 0;           // acquisition thread only
    std::atomic<std::uint64_t> completed_{0};
};

// Waits up to timeoutMs for device events.
std::vector<DeviceEvent> waitForEvents(DeviceEventSource& events, int timeoutMs) {
    if (events.fd() < 0) return {};
    pollfd p{events.fd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    return events.drain();
}

}  // namespace

int runMonitor(CUSBChannel& channel, DeviceEventSource& events, const MonitorOptions& options,
               const std::atomic<bool>& stop, std::ostream& out, std::ostream& err) {
    ChannelState state;
    state.GUIROW.store(0);
    state.GUICOL.store(0);
    std::atomic<std::int64_t> delayCount{0};
    TesterSession* running = nullptr;
    ConsoleObserver observer(
        state, options.cycles,
        [&running] {
            running->singleBoardRunning.store(0);
            running->multiBoardRunning.store(0);
        },
        out, err);
    TesterSession session(channel, state, observer, delayCount);
    running = &session;

    auto done = [&] {
        return stop.load() || (options.cycles && observer.completed() >= *options.cycles);
    };
    bool connected = !channel.Reconnect();
    if (!connected) {
        err << "veltractl: no tester found; waiting for one (Ctrl+C ends)\n";
    } else {
        session.start();
    }
    // The poll interval bounds how late a finished cycle count or Ctrl+C is seen.
    constexpr int kPollMs = 50;
    while (!done()) {
        for (const DeviceEvent& event : waitForEvents(events, kPollMs)) {
            if (event.kind == DeviceEvent::Kind::Removal && connected &&
                event.node == channel.devicePath()) {
                session.stop();
                state.GUIROW.store(0);
                state.GUICOL.store(0);
                connected = false;
                err << "disconnected\n";
            } else if (event.kind == DeviceEvent::Kind::Arrival && !connected) {
                if (!channel.Reconnect()) {
                    connected = true;
                    session.start();
                }
            }
        }
    }
    session.stop();
    if (connected) SwitchOutputsOff(channel);
    return kExitOk;
}

}  // namespace veltra::cli
