#include "cli/monitor.h"

#include <poll.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "cli/records_command.h"
#include "cli/terminal_text.h"
#include "engine/head_judgement.h"
#include "engine/tester_session.h"
#include "records/recorder.h"

namespace veltra::cli {

namespace {

using Clock = std::chrono::steady_clock;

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
        // A silent tester is restarted by the session until it answers; the
        // time-out ends a wait for one that never does.
        if (p.silent) return;
        const std::string type = printable(p.identity.deviceType());
        if (p.family == DeviceFamily::Unknown) {
            end(kExitNoTester,
                "device type '" + type + "' is not a known tester type: nothing to test");
            return;
        }
        std::lock_guard lock(mutex_);
        err_ << "connected: " << type;
        if (p.family == DeviceFamily::MultiBoard) {
            err_ << ", " << int(p.config.expandBoardRow()) << " x "
                 << int(p.config.expandBoardCol()) << " heads";
        }
        err_ << "\n";
    }
    void testerAnswering(bool answering) override {
        std::lock_guard lock(mutex_);
        if (answering == answering_) return;
        answering_ = answering;
        err_ << (answering
                     ? "the tester answers again\n"
                     : "the tester is not answering (it is restarted when it stays silent)\n");
    }
    void layoutRefused() override {
        end(kExitNoTester,
            "expansion layout refused (10 or more rows or columns): nothing to test");
    }

    void rawDataStored() override { verdicts_ = JudgeGrid(state_); }

    void cycleDone(const OutputBytes& outputs) override {
        if (limit_ && cycles_ >= *limit_) return;
        std::ostringstream line;
        line << "cycle " << ++cycles_ << ":";
        for (HeadVerdict v : verdicts_) line << " " << verdictText(v);
        line << "  buzzer " << int(outputs.buzzer) << " fail " << int(outputs.failLamp) << " pass "
             << int(outputs.passLamp);
        // The bytes are those last written; say when this cycle's did not go out.
        if (!outputs.complete) line << "  (not all written: the tester did not answer)";
        line << "\n";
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
    // Cycles and heads of the connection's layout load: a tester that keeps
    // answering, however slowly it loads, is not taken for a silent one.
    std::uint64_t progress() const { return completed_.load() + headsLoaded_.load(); }

    void progressStep() override { headsLoaded_.fetch_add(1); }

    // Any thread: one line on err.
    void note(const std::string& line) {
        std::lock_guard lock(mutex_);
        err_ << line << "\n";
    }

    // Non-zero once the tester turned out untestable; message says why.
    int endStatus(std::string& message) {
        std::lock_guard lock(mutex_);
        message = endMessage_;
        return endStatus_;
    }

private:
    void end(int status, std::string message) {
        std::lock_guard lock(mutex_);
        endStatus_ = status;
        endMessage_ = std::move(message);
    }

    ChannelState& state_;
    std::optional<std::uint64_t> limit_;
    std::function<void()> limitReached_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex mutex_;
    bool answering_ = true;              // guarded by mutex_
    int endStatus_ = 0;                  // guarded by mutex_
    std::string endMessage_;             // guarded by mutex_
    std::vector<HeadVerdict> verdicts_;  // acquisition thread only
    std::uint64_t cycles_ = 0;           // acquisition thread only
    std::atomic<std::uint64_t> completed_{0};
    std::atomic<std::uint64_t> headsLoaded_{0};
};

// Waits up to timeoutMs for device events. Without a source the wait still
// takes its time, so the loop never spins.
std::vector<DeviceEvent> waitForEvents(DeviceEventSource& events, int timeoutMs) {
    if (events.fd() < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return {};
    }
    pollfd p{events.fd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    return events.drain();
}

std::string durationText(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

}  // namespace

int runMonitor(CUSBChannel& channel, DeviceEventSource& events, const MonitorOptions& options,
               const std::atomic<int>& stopSignal, std::ostream& out, std::ostream& err) {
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
    // The writer outlives the session: it stores what the last cycle took.
    std::optional<RecordWriter> writer;
    std::optional<Recorder> recorder;
    if (!options.recordsPath.empty()) {
        RecordWriter::Options writing;
        // The writer's notices come from its own thread.
        writing.notice = [&observer](const RecordNotice& n) {
            observer.note("veltractl: test records: " + recordNoticeText(n));
        };
        observer.note("test records: " + options.recordsPath);
        writer.emplace(options.recordsPath, std::move(writing));
        recorder.emplace(*writer);
    }
    TesterSession session(channel, state, observer, delayCount);
    running = &session;
    if (recorder) session.setCycleObserver(&*recorder);

    bool connected = !channel.Reconnect();
    if (!connected) {
        err << "veltractl: no tester found; waiting for one (Ctrl+C ends)\n";
    } else {
        session.start();
    }
    // The poll interval bounds how late a finished cycle count, a time-out or
    // Ctrl+C is seen.
    constexpr int kPollMs = 50;
    Clock::time_point lastProgress = Clock::now();
    Clock::time_point disconnectedAt = lastProgress;
    bool testerSeen = connected;  // a restarting tester is away for a moment
    std::uint64_t seenProgress = 0;
    int status = kExitOk;
    std::string reason;
    while (true) {
        if (const int signal = stopSignal.load()) {
            status = kExitSignalBase + signal;
            break;
        }
        if (options.cycles && observer.completed() >= *options.cycles) break;
        if ((status = observer.endStatus(reason)) != kExitOk) break;

        for (const DeviceEvent& event : waitForEvents(events, kPollMs)) {
            if (event.kind == DeviceEvent::Kind::Removal && connected &&
                event.node == channel.devicePath()) {
                session.stop();
                state.GUIROW.store(0);
                state.GUICOL.store(0);
                connected = false;
                disconnectedAt = Clock::now();
                err << "disconnected\n";
            } else if (event.kind == DeviceEvent::Kind::Arrival && !connected) {
                if (!channel.Reconnect()) {
                    connected = true;
                    testerSeen = true;
                    // Without a cycle count the time away does not count (the
                    // monitor waits for a tester); the restarts of a silent
                    // tester do not hold the time-out off either way.
                    if (!options.cycles) lastProgress += Clock::now() - disconnectedAt;
                    session.start();
                }
            }
        }
        if (const std::uint64_t done = observer.progress(); done != seenProgress) {
            seenProgress = done;
            lastProgress = Clock::now();
        }
        const bool timed = options.timeout.count() > 0 && (connected || options.cycles);
        if (timed && Clock::now() - lastProgress > options.timeout) {
            const std::string limit = durationText(options.timeout);
            if (testerSeen) {
                status = kExitNoAnswer;
                reason = "no test cycle within " + limit + ": the tester is not answering";
            } else {
                status = kExitNoTester;
                reason = "no tester within " + limit;
            }
            break;
        }
    }
    session.stop();
    if (writer) {
        // Stored and joined before anything else is printed: its notices
        // share standard error.
        writer->flush();
        observer.note("test records: " + std::to_string(recorder->taken()) + " taken");
        recorder.reset();
        writer.reset();
    }
    if (connected && !SwitchOutputsOff(channel)) {
        err << "veltractl: monitor: " << kOutputsMayBeOn << "\n";
        if (status == kExitOk) status = kExitNoAnswer;
    }
    if (!reason.empty()) err << "veltractl: monitor: " << reason << "\n";
    return status;
}

}  // namespace veltra::cli
