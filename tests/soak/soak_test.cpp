// The soak: the real main window with acquisition running against a simulated
// tester, while a driver thread plays a shift on the production floor: menu
// commands (the four output switches, the language, the excess indication),
// the tester pulled out and plugged back, the trigger input, a head that stalls
// so that the program restarts the tester, and replies lost on the wire now and
// then. One run per family: a multi-board tester of 8 x 8 heads and a
// single-board tester, one after the other.
//
// What must hold: the GUI thread and, while a tester is on the bus, the
// acquisition keep moving (a watchdog ends the process when either stops for
// longer than its limit); nothing crashes; and at the end the tester holds
// exactly what the program wrote: the factory image, except for the output
// switches, the language and the excess indication, which match what the
// program last stored.
//
// Environment:
//   VELTRA_SOAK_SECONDS           seconds per tester (default 30)
//   VELTRA_SOAK_SEED              seed of the driver's choices (default 20240611)
//   VELTRA_SOAK_PACE_DIVISOR      protocol pauses are divided by this (default 10)
//   VELTRA_SOAK_WATCHDOG_SECONDS  progress limit (default 30, x4 under sanitizers)

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/app_texts.h"
#include "app/gui_queue.h"
#include "app/main_window.h"
#include "app/menu_table.h"
#include "display/color_bar.h"
#include "display/status_bar_ex.h"
#include "sim/simulated_bus.h"
#include "tests/support/delay_counter_image.h"
#include "tests/support/quick_pacer.h"
#include "tests/support/recording_prompts.h"

using namespace veltra;
using veltra::testing::QuickPacer;
using veltra::testing::RecordingPrompts;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

long environmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0) ? value : fallback;
}

struct Settings {
    int seconds = 30;
    std::uint64_t seed = 20240611;
    int paceDivisor = 10;
    int watchdogSeconds = 30;

    static Settings fromEnvironment() {
        Settings s;
        s.seconds = static_cast<int>(environmentNumber("VELTRA_SOAK_SECONDS", s.seconds));
        s.seed = static_cast<std::uint64_t>(environmentNumber("VELTRA_SOAK_SEED", 20240611));
        s.paceDivisor =
            static_cast<int>(environmentNumber("VELTRA_SOAK_PACE_DIVISOR", s.paceDivisor));
        s.watchdogSeconds = static_cast<int>(
            environmentNumber("VELTRA_SOAK_WATCHDOG_SECONDS",
                              kSanitized ? 4 * s.watchdogSeconds : s.watchdogSeconds));
        return s;
    }
};

// What happened lately and what went wrong; any thread.
class Journal {
public:
    Journal() : start_(Clock::now()) {}

    void note(const std::string& text) {
        std::lock_guard lock(mutex_);
        recent_.push_back(stamp() + text);
        if (recent_.size() > 60) recent_.pop_front();
    }
    void fail(const std::string& text) {
        std::lock_guard lock(mutex_);
        const std::string line = stamp() + text;
        std::fprintf(stderr, "soak: FAILURE %s\n", line.c_str());
        failures_.push_back(line);
        recent_.push_back(line);
    }
    std::string recent() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const std::string& line : recent_) out += "  " + line + "\n";
        return out;
    }
    std::vector<std::string> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    // The window as the GUI thread last saw it, for a watchdog report.
    void setWindowState(std::string text) {
        std::lock_guard lock(mutex_);
        windowState_ = std::move(text);
    }
    std::string windowState() const {
        std::lock_guard lock(mutex_);
        return windowState_;
    }

private:
    std::string stamp() const {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
        char text[32];
        std::snprintf(text, sizeof text, "[%8.3f s] ", static_cast<double>(ms.count()) / 1000.0);
        return text;
    }

    const Clock::time_point start_;
    mutable std::mutex mutex_;
    std::deque<std::string> recent_;
    std::vector<std::string> failures_;
    std::string windowState_;
};

// The bus as the program sees it, remembering when the program last opened the
// tester: while the tester has not left the bus since, the program's handle is
// alive and every command it sends arrives.
class WatchedTransport final : public HidTransport {
public:
    WatchedTransport(sim::SimulatedBus& bus, std::size_t index)
        : bus_(bus), tester_(bus.tester(index)), path_(bus.path(index)) {}

    std::vector<HidDeviceInfo> enumerate() override { return bus_.enumerate(); }

    std::unique_ptr<HidHandle> open(const std::string& path, OpenStatus& status) override {
        // Counted before opening: a departure in between makes the handle look
        // stale, never the other way round.
        const std::uint64_t cycles = tester_->powerCycles();
        std::unique_ptr<HidHandle> handle = bus_.open(path, status);
        if (handle && path == path_) openedAt_.store(cycles);
        return handle;
    }

    bool handleCurrent() const { return openedAt_.load() == tester_->powerCycles(); }

private:
    sim::SimulatedBus& bus_;
    std::shared_ptr<sim::SimulatedTester> tester_;
    std::string path_;
    std::atomic<std::uint64_t> openedAt_{~std::uint64_t{0}};
};

// Ends the process when the GUI thread, or the acquisition while a tester is on
// the bus, stops moving for longer than the limit: a deadlock does not finish.
class Watchdog {
public:
    struct Probes {
        std::function<std::uint64_t()> guiBeats;
        std::function<std::uint64_t()> acquisitionMark;  // changes when readings reach the grid
        std::function<bool()> testerPresent;
        std::function<std::uint64_t()> testerDepartures;
    };

    Watchdog(Journal& journal, std::chrono::seconds limit, Probes probes)
        : journal_(journal), limit_(limit), probes_(std::move(probes)) {}
    ~Watchdog() { stop(); }

    void start() {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
    }
    // The driver began a new connection on purpose (plug, language switch):
    // the acquisition's time to get going starts now.
    void connectionRestarted() { restarted_.store(true); }
    // Readings that reached the grid, as seen by the watchdog's polls.
    std::uint64_t refreshes() const { return refreshes_.load(); }

private:
    void run(std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        Clock::time_point guiSince = Clock::now();
        Clock::time_point acquisitionSince = guiSince;
        std::uint64_t beats = probes_.guiBeats();
        std::uint64_t mark = probes_.acquisitionMark();
        std::uint64_t departures = probes_.testerDepartures();
        while (!stop.stop_requested()) {
            {
                std::unique_lock lock(mutex);
                wake.wait_for(lock, stop, 200ms, [] { return false; });
            }
            const Clock::time_point now = Clock::now();
            const std::uint64_t nowBeats = probes_.guiBeats();
            if (nowBeats != beats) {
                beats = nowBeats;
                guiSince = now;
            }
            const std::uint64_t nowMark = probes_.acquisitionMark();
            const std::uint64_t nowDepartures = probes_.testerDepartures();
            if (nowMark != mark) refreshes_.fetch_add(1);
            if (nowMark != mark || nowDepartures != departures || !probes_.testerPresent() ||
                restarted_.exchange(false)) {
                acquisitionSince = now;
            }
            mark = nowMark;
            departures = nowDepartures;
            if (now - guiSince > limit_) fire("the GUI thread");
            if (now - acquisitionSince > limit_) fire("the acquisition (tester on the bus)");
        }
    }

    [[noreturn]] void fire(const char* what) {
        std::fprintf(
            stderr, "soak: WATCHDOG %s made no progress for %lld s; window: %s; recent events:\n%s",
            what, static_cast<long long>(limit_.count()), journal_.windowState().c_str(),
            journal_.recent().c_str());
        std::fflush(stderr);
        std::abort();
    }

    Journal& journal_;
    const std::chrono::seconds limit_;
    Probes probes_;
    std::atomic<bool> restarted_{false};
    std::atomic<std::uint64_t> refreshes_{0};
    std::jthread thread_;
};

// Runs f on the GUI thread (through queue, which ThreadSanitizer can follow)
// and waits for its result. The GUI thread never waits for the driver; if it
// stops, the watchdog ends the run.
template <typename F>
auto onGui(GuiQueue& queue, F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    std::packaged_task<R()> task(std::move(f));
    std::future<R> done = task.get_future();
    queue.post([&task] { task(); });
    return done.get();
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char cell[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        out += cell;
    }
    return out;
}

std::string commandName(int id) {
    switch (id) {
        case ID_BUZZER_ENABLE: return "Buzzer > Enable";
        case ID_BUZZER_INVERT: return "Buzzer > Invert";
        case ID_LED_ENABLE: return "Indicator LED > Enable";
        case ID_LED_INVERT: return "Indicator LED > Invert";
        case ID_ENABLE_EXCESS: return "Enable excess indication";
        case ID_CLEAR_EXCESS: return "Clear excess indication";
        case ID_CHINESE: return "Language > Chinese";
        case ID_ENGLISH: return "Language > English";
        default: return std::to_string(id);
    }
}

int topMenuOf(int id) { return id == ID_CHINESE || id == ID_ENGLISH ? 3 : 1; }

// Register 249 bits and bytes the commands of this shift write: the output
// switches, the language and the excess indication. Everything else stays as
// the factory left it.
constexpr std::uint8_t kOwnedFlags =
    BUZZERENABLE | BUZZERINVERT | LEDENABLE | LEDINVERT | CONFIG_LANGUAGE_ENGLISH;
constexpr std::size_t kGuiOverdByte = 15;

struct Counters {
    std::atomic<int> commands{0};      // menu commands that ran
    std::atomic<int> cleanChecked{0};  // of them, checked byte for byte against the tester
    std::atomic<int> skipped{0};       // menu disabled at that moment
    std::atomic<int> unplugs{0};
    std::atomic<int> stalls{0};
    std::atomic<int> languageSwitches{0};
    std::atomic<int> triggers{0};
    std::atomic<int> dropChanges{0};
};

struct CommandResult {
    bool issued = false;
    bool clean = false;  // every reply came and the program's handle stayed alive
};

// One tester, its bus and the program's main window. Built and torn down on
// the GUI thread.
class Shift {
public:
    Shift(const char* name, sim::TesterImage image, bool multiBoard, const Settings& settings)
        : name_(name),
          multiBoard_(multiBoard),
          rows_(image.rows),
          cols_(image.cols),
          settings_(settings),
          pacer_(settings.paceDivisor),
          operatorRandom_(settings.seed ^ 0x5eedULL),
          factory_(image.store),
          tester_(std::make_shared<sim::SimulatedTester>(std::move(image))) {
        bus_.setRestartMode(sim::RestartMode::Delayed);
        bus_.setRestartDelay(400ms);
        index_ = bus_.addTester(tester_);
        transport_ = std::make_unique<WatchedTransport>(bus_, index_);
        window_ = std::make_unique<CVeltraconductPlusDlgDlg>(*transport_, bus_, pacer_, prompts_);
        playOperator();
        window_->resize(1200, 700);
        window_->show();
        state_ = &window_->grid().state();

        heartbeat_.setInterval(100);
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] {
            beats_.fetch_add(1);
            journal_.setWindowState(describeWindow());
            checkWindowAgreesWithConnection();
        });
        heartbeat_.start();
        watchdog_ = std::make_unique<Watchdog>(
            journal_, std::chrono::seconds(settings.watchdogSeconds),
            Watchdog::Probes{[this] { return beats_.load(); }, [this] { return acquisitionMark(); },
                             [this] { return bus_.present(index_); },
                             [this] { return tester_->powerCycles(); }});
    }

    ~Shift() {
        watchdog_->stop();
        window_.reset();
    }

    // The whole shift; failures go to the journal.
    void run() {
        const Clock::time_point started = Clock::now();
        watchdog_->start();
        // The operator starts the program on a tester that may already lose
        // replies, and starts clicking as soon as the menus allow it.
        std::mt19937_64 random(settings_.seed);
        setReplyDrops(random);
        window_->initialise();

        QEventLoop loop;
        std::jthread driver([this, &loop, &random] {
            drive(random, Clock::now() + std::chrono::seconds(settings_.seconds));
            // By name: a queued functor would cross threads unseen by TSan.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        driver.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

        reconcile();
        closeWindow();
        watchdog_->stop();
        printSummary(seconds);
    }

    std::vector<std::string> failures() const { return journal_.failures(); }

private:
    // The operator: reads the safe-running-mode warning for a while and closes
    // it. Any other message is unexpected in this shift. GUI thread only.
    void playOperator() {
        prompts_.autoAnswer = false;
        prompts_.onShown = [this](const RecordingPrompts::Shown& shown) {
            if (shown.kind != RecordingPrompts::Kind::AsyncMessage ||
                shown.text != texts::kSafeModeText || shown.caption != texts::kSafeModeCaption) {
                journal_.fail("unexpected message: " + shown.caption.toStdString() + ": " +
                              shown.text.toStdString());
                return;
            }
            const std::uint64_t box = prompts_.lastBox();
            const int readingMs = std::uniform_int_distribution<int>(0, 1200)(operatorRandom_);
            // A warning the program closed itself is not answered again.
            QTimer::singleShot(readingMs, window_.get(), [this, box] { prompts_.answer(box); });
        };
    }

    // ---- the driver thread ------------------------------------------------------------

    void drive(std::mt19937_64& random, Clock::time_point end) {
        auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        auto between = [&](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(random);
        };
        // Disruptions (pulling the tester, a stall, a language switch) come one
        // every few seconds, so that the acquisition also gets to run.
        Clock::time_point nextDisruption =
            Clock::now() + std::chrono::milliseconds(between(800, 4000));
        static constexpr int kBits[] = {ID_BUZZER_ENABLE, ID_BUZZER_INVERT, ID_LED_ENABLE,
                                        ID_LED_INVERT};

        while (Clock::now() < end && journal_.failures().empty()) {
            const bool disrupt = Clock::now() >= nextDisruption;
            if (disrupt) {
                nextDisruption = Clock::now() + std::chrono::milliseconds(between(800, 5000));
                switch (chance(3)) {
                    case 0: unplugAndReplug(random); break;
                    case 1: stallAHead(random); break;
                    case 2: command(chance(2) ? ID_ENGLISH : ID_CHINESE); break;
                }
            } else {
                switch (chance(10)) {
                    case 0:
                    case 1:
                    case 2:
                    case 3: command(kBits[chance(4)]); break;
                    case 4:
                    case 5: command(ID_ENABLE_EXCESS); break;
                    case 6: command(ID_CLEAR_EXCESS); break;
                    case 7: setTrigger(static_cast<std::uint8_t>(chance(2))); break;
                    case 8: setReplyDrops(random); break;
                    case 9: break;  // the operator looks at the grid
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(between(30, 400)));
        }
    }

    void command(int id) {
        const CommandResult result = onGui(guiQueue_, [this, id] { return issue(id); });
        if (!result.issued) {
            ++counters_.skipped;
            return;
        }
        if (id == ID_CHINESE || id == ID_ENGLISH) {
            ++counters_.languageSwitches;
            watchdog_->connectionRestarted();
        }
    }

    void unplugAndReplug(std::mt19937_64& random) {
        auto between = [&](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(random);
        };
        const int how = between(0, 2);
        journal_.note("tester pulled out");
        bus_.unplug(index_);
        ++counters_.unplugs;
        if (how == 1) {
            // Wait until the window shows it, look at it twice: at once and after
            // a while, when anything the ended connection had posted has run.
            const Clock::time_point giveUp =
                Clock::now() + std::chrono::seconds(settings_.watchdogSeconds);
            while (!onGui(guiQueue_, [this] { return !window_->connected(); })) {
                if (Clock::now() > giveUp) {
                    journal_.fail("the removal of the tester never reached the window");
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            onGui(guiQueue_, [this] { checkDisconnectedShown("at once"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(between(200, 1200)));
            onGui(guiQueue_, [this] { checkDisconnectedShown("a while later"); });
        } else if (how == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 300)));
        }
        journal_.note("tester plugged in");
        watchdog_->connectionRestarted();
        bus_.plug(index_);
    }

    void stallAHead(std::mt19937_64& random) {
        const int row = std::uniform_int_distribution<int>(0, rows_ - 1)(random);
        const int col = std::uniform_int_distribution<int>(0, cols_ - 1)(random);
        const sim::PanelRef panel =
            multiBoard_ ? tester_->headPanel(row, col) : sim::PanelRef::single();
        journal_.note("head (" + std::to_string(row) + ", " + std::to_string(col) + ") stalls");
        tester_->updatePanel(panel, [](sim::SimulatedPanel& p) { p.setStalled(true); });
        ++counters_.stalls;
    }

    void setTrigger(std::uint8_t value) {
        journal_.note("trigger input " + std::to_string(value));
        tester_->setTriggerInput(value);
        ++counters_.triggers;
    }

    void setReplyDrops(std::mt19937_64& random) {
        static constexpr double kShares[] = {0.0, 0.0, 0.01, 0.03, 0.08};
        const double share = kShares[std::uniform_int_distribution<int>(0, 4)(random)];
        journal_.note("reply drop share " + std::to_string(share));
        tester_->setReplyDropProbability(share, random());
        ++counters_.dropChanges;
    }

    // ---- checks on the GUI thread -------------------------------------------------------

    // The operator opens the menu and chooses the command, if it is enabled.
    CommandResult issue(int id) {
        QMenu* top = window_->topMenu(topMenuOf(id));
        QAction* act = window_->action(id);
        if (!top || !act || !top->menuAction()->isEnabled() || !act->isEnabled()) return {};
        emit top->aboutToShow();
        checkMarks();

        journal_.note(commandName(id));
        const std::uint64_t dropsBefore = tester_->droppedReplies();
        act->trigger();
        ++counters_.commands;

        CommandResult result{true, false};
        result.clean = tester_->droppedReplies() == dropsBefore && transport_->handleCurrent() &&
                       window_->connected();
        // Clear excess indication stores nothing: a store dropped earlier may
        // still keep the copy ahead of the tester.
        if (result.clean && id != ID_CLEAR_EXCESS) {
            ++counters_.cleanChecked;
            // Every reply came and every report arrived: what the program keeps
            // as the tester's settings is what the tester holds.
            const RegisterBytes reg = tester_->registerBytes(kRegConfig);
            const ConfigRecord cache = window_->device().config();
            if (!std::equal(cache.bytes.begin(), cache.bytes.end(), reg.begin())) {
                journal_.fail(
                    "after " + commandName(id) +
                    " the tester's register 249 differs from the program's copy: tester " +
                    hex(reg.data(), ConfigRecord::kSize) + ", program " +
                    hex(cache.bytes.data(), ConfigRecord::kSize));
            }
        }
        checkStore("after " + commandName(id));
        return result;
    }

    // The check marks show the program's copy of the settings.
    void checkMarks() {
        const ConfigRecord config = window_->device().config();
        const std::pair<int, bool> marks[] = {
            {ID_ENABLE_EXCESS, config.guiOverd() != 0},
            {ID_BUZZER_ENABLE, config.flag(BUZZERENABLE)},
            {ID_BUZZER_INVERT, config.flag(BUZZERINVERT)},
            {ID_LED_ENABLE, config.flag(LEDENABLE)},
            {ID_LED_INVERT, config.flag(LEDINVERT)},
            {ID_CHINESE, !config.english()},
            {ID_ENGLISH, config.english()},
        };
        for (const auto& [id, on] : marks) {
            QAction* act = window_->action(id);
            if (act && act->isChecked() != on) {
                journal_.fail("check mark of " + commandName(id) + " does not show the setting");
            }
        }
    }

    // Nothing but the fields the commands own ever changes in the tester.
    void checkStore(const std::string& when) {
        const sim::TesterStore now = tester_->store();
        for (std::uint8_t reg = sim::kFirstRegister; reg != 0; ++reg) {
            RegisterBytes expected = factory_.reg(reg);
            RegisterBytes actual = now.reg(reg);
            if (reg == kRegConfig) {
                expected[0] &= static_cast<std::uint8_t>(~kOwnedFlags);
                actual[0] &= static_cast<std::uint8_t>(~kOwnedFlags);
                expected[kGuiOverdByte] = actual[kGuiOverdByte];
                if (actual[kGuiOverdByte] > 1) {
                    journal_.fail(when + ": GUIOVERD holds " +
                                  std::to_string(actual[kGuiOverdByte]));
                }
            }
            if (expected != actual) {
                journal_.fail(when + ": register " + std::to_string(reg) + " changed: factory " +
                              hex(expected.data(), expected.size()) + ", now " +
                              hex(actual.data(), actual.size()));
            }
        }
        if (now.memory != factory_.memory) {
            std::size_t first = 0;
            while (first < now.memory.size() && now.memory[first] == factory_.memory[first])
                ++first;
            journal_.fail(when + ": parameter memory changed, first at address " +
                          std::to_string(first));
        }
    }

    // The window after the tester went away: disconnected everywhere.
    void checkDisconnectedShown(const char* when) {
        if (window_->connected()) return;  // already back (a quick arrival)
        const Language language = languageOf(window_->device().config());
        std::string wrong;
        if (window_->windowTitle() != texts::kTitleRemoved)
            wrong += " title '" + window_->windowTitle().toStdString() + "';";
        if (window_->statusBarEx().paneText(0) != texts::paneDisconnected(language)) {
            wrong += " pane 0 '" + window_->statusBarEx().paneText(0).toStdString() + "';";
        }
        for (int i = 0; i < 4; ++i) {
            if (window_->topMenu(i)->menuAction()->isEnabled())
                wrong += " menu " + std::to_string(i) + " enabled;";
        }
        if (state_->GUIROW.load() != 0 || state_->GUICOL.load() != 0) wrong += " grid not empty;";
        if (window_->session().active()) wrong += " session still active;";
        if (!wrong.empty())
            journal_.fail(std::string("disconnected window, ") + when + ":" + wrong);
    }

    // What the window shows must follow the connection: while a tester is
    // tested its menus are there for the operator; without one, nothing
    // offers commands or claims a connection. Queued updates may lag a
    // little, so only a disagreement that lasts counts.
    void checkWindowAgreesWithConnection() {
        bool menusOn = true;
        bool menusOff = true;
        for (int i = 0; i < 4; ++i) {
            const bool on = window_->topMenu(i)->menuAction()->isEnabled();
            menusOn = menusOn && on;
            menusOff = menusOff && !on;
        }
        const Language language = languageOf(window_->device().config());
        std::string wrong;
        if (window_->connected() && window_->session().acquiring() != DeviceFamily::Unknown) {
            if (!menusOn) wrong = "the menus are disabled while the tester is tested";
        } else if (!window_->connected()) {
            if (!menusOff) wrong = "menus are enabled without a tester";
            if (window_->statusBarEx().paneText(0) != texts::paneDisconnected(language)) {
                wrong = "pane 0 shows '" + window_->statusBarEx().paneText(0).toStdString() +
                        "' without a tester";
            }
        }
        if (wrong.empty() || wrong != disagreement_) {
            disagreement_ = wrong;
            disagreementSince_ = Clock::now();
            return;
        }
        const auto lasting = std::chrono::seconds(kSanitized ? 12 : 3);
        if (Clock::now() - disagreementSince_ > lasting && !disagreementReported_) {
            disagreementReported_ = true;
            journal_.fail(wrong + ": " + describeWindow());
        }
    }

    std::string describeWindow() const {
        std::string menus;
        for (int i = 0; i < 4; ++i)
            menus += window_->topMenu(i)->menuAction()->isEnabled() ? '1' : '0';
        const char* family = "none";
        switch (window_->session().acquiring()) {
            case DeviceFamily::SingleBoard: family = "single-board"; break;
            case DeviceFamily::MultiBoard: family = "multi-board"; break;
            case DeviceFamily::Unknown: break;
        }
        return "title '" + window_->windowTitle().toStdString() + "', pane 0 '" +
               window_->statusBarEx().paneText(0).toStdString() + "', " +
               (window_->connected() ? "connected" : "not connected") + ", session " +
               (window_->session().active() ? "active" : "idle") + ", acquiring " + family +
               ", grid " + std::to_string(state_->GUIROW.load()) + " x " +
               std::to_string(state_->GUICOL.load()) + ", menus " + menus + ", tester " +
               (bus_.present(index_) ? "on the bus" : "away") + ", handle " +
               (transport_->handleCurrent() ? "current" : "stale");
    }

    // Changes whenever a reading of any head in use reaches the grid (the
    // panels' noise makes every reading differ from the last).
    std::uint64_t acquisitionMark() const {
        std::uint64_t hash = 1469598103934665603ULL;
        const int rows = state_->rows();
        const int cols = state_->cols();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const BoardRecord head = state_->snapshot(r, c);
                for (std::uint16_t v : head.rawData) hash = (hash ^ v) * 1099511628211ULL;
            }
        }
        return hash;
    }

    // ---- the end of the shift (GUI thread) ------------------------------------------------

    // Connected, acquiring on a live handle, and readings coming in.
    bool waitSettled() {
        const int limitMs = settings_.watchdogSeconds * 1000;
        const auto settled = [this] {
            return bus_.present(index_) && window_->connected() &&
                   window_->session().acquiring() != DeviceFamily::Unknown &&
                   transport_->handleCurrent();
        };
        if (!QTest::qWaitFor(settled, limitMs)) {
            journal_.fail("the program did not settle on the tester: " + describeWindow());
            return false;
        }
        const std::uint64_t seen = watchdog_->refreshes();
        if (!QTest::qWaitFor([&] { return watchdog_->refreshes() >= seen + 2; }, limitMs)) {
            journal_.fail("no readings reach the grid: " + describeWindow());
            return false;
        }
        return true;
    }

    // Runs a command until it goes through cleanly (a late stall restart may
    // still cut one short).
    bool issueClean(int id) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!waitSettled()) return false;
            const CommandResult result = issue(id);
            if (result.issued && result.clean) return true;
        }
        journal_.fail(commandName(id) + " never went through cleanly with every reply answered");
        return false;
    }

    void reconcile() {
        journal_.note("reconciliation: every reply answered from now on");
        tester_->setReplyDropProbability(0.0);
        if (!bus_.present(index_)) bus_.plug(index_);  // a restart in flight comes back by itself
        if (!waitSettled()) return;
        checkStore("after the shift");

        // Each field the commands own is written once more and must land.
        static constexpr std::pair<int, std::uint8_t> kBits[] = {{ID_BUZZER_ENABLE, BUZZERENABLE},
                                                                 {ID_BUZZER_INVERT, BUZZERINVERT},
                                                                 {ID_LED_ENABLE, LEDENABLE},
                                                                 {ID_LED_INVERT, LEDINVERT}};
        for (const auto& [id, bit] : kBits) {
            const std::uint8_t before = tester_->registerBytes(kRegConfig)[0];
            if (!issueClean(id)) return;
            const std::uint8_t after = tester_->registerBytes(kRegConfig)[0];
            if ((before ^ after) != bit) {
                journal_.fail(commandName(id) + " changed the flags from " + hex(&before, 1) +
                              " to " + hex(&after, 1));
            }
        }
        {
            const std::uint8_t before = tester_->registerBytes(kRegConfig)[kGuiOverdByte];
            if (!issueClean(ID_ENABLE_EXCESS)) return;
            const std::uint8_t after = tester_->registerBytes(kRegConfig)[kGuiOverdByte];
            if (after != (before ? 0 : 1))
                journal_.fail("the excess indication did not toggle in the tester");
            if (state_->GUIOVERD.load() != after)
                journal_.fail("the grid's excess indication is not the tester's");
        }
        {
            const bool english = tester_->registerBytes(kRegConfig)[0] & CONFIG_LANGUAGE_ENGLISH;
            if (!issueClean(english ? ID_CHINESE : ID_ENGLISH)) return;
            const bool now = tester_->registerBytes(kRegConfig)[0] & CONFIG_LANGUAGE_ENGLISH;
            if (now == english) journal_.fail("the language did not switch in the tester");
            if (window_->windowTitle() !=
                texts::titleConnected(now ? Language::English : Language::Chinese))
                journal_.fail("the title is not in the new language");
        }
        const RegisterBytes written = tester_->registerBytes(kRegConfig);

        // A reload from the tester: pulled out, plugged back, everything read anew.
        journal_.note("reconciliation: reload");
        bus_.unplug(index_);
        if (!QTest::qWaitFor([this] { return !window_->connected(); },
                             settings_.watchdogSeconds * 1000)) {
            journal_.fail("the final removal never reached the window");
            return;
        }
        checkDisconnectedShown("before the final reload");
        bus_.plug(index_);
        if (!waitSettled()) return;
        const RegisterBytes reg = tester_->registerBytes(kRegConfig);
        const ConfigRecord cache = window_->device().config();
        if (reg != written) {
            journal_.fail(
                "the reload changed register 249: " + hex(written.data(), written.size()) + " -> " +
                hex(reg.data(), reg.size()));
        }
        if (!std::equal(cache.bytes.begin(), cache.bytes.end(), reg.begin())) {
            journal_.fail(
                "after the reload the program's copy of register 249 is not the tester's");
        }
        if (state_->GUIOVERD.load() != reg[kGuiOverdByte])
            journal_.fail("after the reload the grid's excess indication is not the tester's");
        emit window_->topMenu(1)->aboutToShow();
        checkMarks();
        checkStore("at the end");
        if (window_->windowTitle() != texts::titleConnected(languageOf(cache)))
            journal_.fail("the title does not match the language");
    }

    void closeWindow() {
        window_->close();
        if (window_->session().active()) journal_.fail("the session still runs after close");
        const IoBlock io = tester_->ioBlock();
        for (std::size_t byte : {IoBlock::kBuzzer, IoBlock::kFailLamp, IoBlock::kAuxOutput,
                                 IoBlock::kPassLamp, IoBlock::kSupplyA, IoBlock::kSupplyB}) {
            if (io.bytes[byte] != 0)
                journal_.fail("output byte " + std::to_string(byte) + " is on after close");
        }
    }

    void printSummary(double seconds) const {
        const bool lost = !journal_.failures().empty();
        std::printf(
            "soak %s: %.0f s, %d plug/unplug cycles, %llu restarts (%d stalls), %llu dropped "
            "replies, "
            "%d commands issued (%d checked byte for byte, %d with the menu disabled), "
            "%d language switches, %d trigger changes, %d warnings answered, %llu grid refreshes "
            "seen; %s\n",
            name_, seconds, counters_.unplugs.load(),
            static_cast<unsigned long long>(tester_->restartCommands()), counters_.stalls.load(),
            static_cast<unsigned long long>(tester_->droppedReplies()), counters_.commands.load(),
            counters_.cleanChecked.load(), counters_.skipped.load(),
            counters_.languageSwitches.load(), counters_.triggers.load(),
            prompts_.count(texts::kSafeModeText),
            static_cast<unsigned long long>(watchdog_->refreshes()),
            lost ? "FAILURES (see above)" : "nothing lost");
        std::fflush(stdout);
    }

    const char* name_;
    const bool multiBoard_;
    const int rows_;
    const int cols_;
    const Settings settings_;
    Journal journal_;
    Counters counters_;
    QuickPacer pacer_;  // the protocol's pauses shortened: a shift passes faster
    std::mt19937_64 operatorRandom_;
    RecordingPrompts prompts_;
    const sim::TesterStore factory_;
    std::shared_ptr<sim::SimulatedTester> tester_;
    sim::SimulatedBus bus_;
    std::size_t index_ = 0;
    std::unique_ptr<WatchedTransport> transport_;
    std::unique_ptr<CVeltraconductPlusDlgDlg> window_;
    ChannelState* state_ = nullptr;
    QTimer heartbeat_;
    GuiQueue guiQueue_;         // the driver's calls to the GUI thread
    std::string disagreement_;  // GUI thread
    Clock::time_point disagreementSince_;
    bool disagreementReported_ = false;
    std::atomic<std::uint64_t> beats_{0};
    std::unique_ptr<Watchdog> watchdog_;
};

// The delay counter on, holding the result back for two cycles, so that the
// trigger input matters.
sim::TesterImage withDelayCounter(sim::TesterImage image) {
    return testing::withDelayCounter(std::move(image), true, 2);
}

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void multiBoardEightByEight() {
        Shift shift("multi-board 8 x 8", withDelayCounter(sim::TesterImage::multiBoard(8, 8)), true,
                    Settings::fromEnvironment());
        shift.run();
        report(shift.failures());
    }

    void singleBoard() {
        Settings settings = Settings::fromEnvironment();
        settings.seed += 1;
        Shift shift("single-board", withDelayCounter(sim::TesterImage::singleBoard()), false,
                    settings);
        shift.run();
        report(shift.failures());
    }

private:
    static void report(const std::vector<std::string>& failures) {
        std::string text;
        for (const std::string& f : failures) text += f + "\n";
        QVERIFY2(failures.empty(), text.c_str());
    }
};

int main(int argc, char** argv) {
    // QtTest ends a test function after five minutes; a long shift runs for
    // longer, and the shift's own watchdog guards against a stuck run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        const long seconds = environmentNumber("VELTRA_SOAK_SECONDS", Settings{}.seconds);
        const long limitMs = (4 * seconds + 900) * 1000;
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(static_cast<qlonglong>(limitMs)));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "soak_test.moc"
